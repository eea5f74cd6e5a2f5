// BackupFileSystem: before a run first changes a file, a copy of it as it
// was goes to the run's backup folder, listed in a checked manifest.
// File-system layer: uses the standard library and the platform layer (console, host calls).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "vfs/file_system.h"
#include "vfs/overlay_file_system.h"

namespace kvtocvl::vfs {

// One file of a backup: where it lives, whether it existed before the run,
// and the saved copy (relative to the backup folder) with its size and
// SHA-256 (lower-case hex). A file that did not exist has no copy.
struct BackupEntry {
    std::string copy;  // "files/0001-AREAS.DAT", empty when it did not exist
    bool existed = false;
    std::uint64_t size = 0;
    std::string sha256;
    std::filesystem::path host_path;
    std::string dos_name;
};

// The manifest of a backup folder, "manifest.tsv": two comment lines, one
// tab-separated line per file (copy, existed yes/no, size, SHA-256, host
// path, DOS name; "-" for an empty field) and a last line
// "# end sha256 HEX" over every byte before it. Beside it, "SHA256SUMS" is
// in the form `sha256sum -c` checks.
inline constexpr const char* kManifestName = "manifest.tsv";
inline constexpr const char* kChecksumsName = "SHA256SUMS";
// One line, the host path of the board's main directory, whose board lock a
// restore takes; a folder without it is restored unlocked.
inline constexpr const char* kBoardDirectoryName = "board";

std::string manifest_text(const std::vector<BackupEntry>& entries);
// nullopt, with the reason in `error`, when the text is not a whole, intact
// manifest.
std::optional<std::vector<BackupEntry>> parse_manifest(const std::string& text, std::string& error);

// The SHA-256 of a file's bytes as lower-case hex and its size; nullopt when
// it cannot be read.
struct Digest {
    std::string sha256;
    std::uint64_t size = 0;
};
std::optional<Digest> digest_of_host_file(const std::filesystem::path& path);
std::string sha256_hex(const std::string& bytes);

// Writes `text` to `path` through a temporary file in the same directory,
// synced and renamed into place. False on any failure.
bool write_host_file_atomically(const std::filesystem::path& path, const std::string& text);

// Changes go to the file system below; before the first change of each host
// path (a replacement, an open to write, append or update, either side of a
// rename), the file as it was is copied to DIR/STAMP/ (STAMP-1, -2 ... when
// that folder exists; made at the first change) and the manifest is
// rewritten. A file that does not exist yet is listed as new once an open
// or replacement has created it (a failed open lists nothing). When the copy
// cannot be made, a line on the console says why and the open fails, so
// that the file stays as it was.
class BackupFileSystem : public FileSystem {
  public:
    BackupFileSystem(FileSystem& lower, Resolver resolve, std::filesystem::path directory,
                     std::string stamp, platform::Console& console,
                     std::filesystem::path board_directory = {});

    Result<std::unique_ptr<File>> open(const std::string& dos_name, OpenMode mode) override;
    Result<std::unique_ptr<File>> replace(const std::string& dos_name,
                                          const ReplaceOptions& options = {}) override;
    Status rename(const std::string& from, const std::string& to) override;
    // A file that is there is saved first.
    Status remove(const std::string& dos_name) override;
    // What the file system below says.
    Result<Presence> presence(const std::string& dos_name) override {
        return lower_.presence(dos_name);
    }
    Result<std::uint64_t> free_space(const std::string& dos_name) override {
        return lower_.free_space(dos_name);
    }
    void sync_directories() override { lower_.sync_directories(); }

    // The run's backup folder, once a file has been saved.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    std::size_t saved_files() const { return entries_.size(); }

  private:
    // done: saved now or before (or nothing to save); missing: no file yet.
    // A failure when a copy could not be made.
    enum class Saved { done, missing };
    Result<Saved> save(const std::string& dos_name);
    Status note_created(const std::string& dos_name);
    Status record(BackupEntry entry, const std::string& dos_name);
    std::optional<std::filesystem::path> host_path_of(const std::string& dos_name);
    bool make_folder(std::string& error);
    bool copy_file(const std::string& dos_name, BackupEntry& entry, std::string& error);
    bool write_manifest(std::string& error);

    FileSystem& lower_;
    Resolver resolve_;
    std::filesystem::path directory_;
    std::string stamp_;
    platform::Console& console_;
    std::filesystem::path board_directory_;
    std::optional<std::filesystem::path> folder_;
    std::set<std::string> saved_;  // host paths
    std::vector<BackupEntry> entries_;
};

}  // namespace kvtocvl::vfs
