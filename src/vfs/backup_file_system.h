// BackupFileSystem: before a run first changes a file, a copy of it as it
// was goes to the run's backup folder, listed in a checked manifest.
// File-system layer: uses the standard library and the platform layer (host calls, Result).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/result.h"
#include "vfs/backup_manifest.h"
#include "vfs/file_system.h"
#include "vfs/overlay_file_system.h"

namespace kvtocvl::vfs {

// The SHA-256 of a file's bytes as lower-case hex and its size.
struct Digest {
    std::string sha256;
    std::uint64_t size = 0;
};
// The digest of the file `name` of `file_system`, or why it cannot be read.
Result<Digest> digest_of(FileSystem& file_system, const std::string& name);

// The bytes of the file `name` of `file_system`, or why they cannot be had;
// a file longer than `limit` bytes is refused unread.
inline constexpr std::uint64_t kManifestLimit = std::uint64_t{1} << 20;
Result<std::string> read_whole_file(FileSystem& file_system, const std::string& name,
                                    std::uint64_t limit = kManifestLimit);

// Puts `text` in place of the file `name` of `file_system` by a replacement
// (whole or not at all), or says why it could not.
Status write_whole_file(FileSystem& file_system, const std::string& name, const std::string& text);

// Copies every byte of `from_name` in `from` to a replacement of `to_name` in
// `to`, put in place when whole; the digest of what was copied. `options`
// as for the replacement.
Result<Digest> copy_whole_file(FileSystem& from, const std::string& from_name, FileSystem& to,
                               const std::string& to_name, const ReplaceOptions& options = {});

// The run a backup belongs to: its current directory (the board's main
// directory, whose lock a restore takes) and its drives.
struct BackupRun {
    std::filesystem::path directory;
    std::map<char, std::filesystem::path> mounts;
};

// Changes go to the file system below; before the first change of each host
// path (a replacement, an open to write, append or update, either side of a
// rename), the file as it was is copied to DIR/STAMP/ (STAMP-1, -2 ... when
// that folder exists; made at the first change, readable by its owner
// alone) and the manifest is rewritten, both through `store`, a file system
// of host paths. A file that does not exist yet is listed as new before an
// open or replacement creates it (an update of it, which fails, lists
// nothing), so that a restore knows of it however the run ends. When
// the copy cannot be made, or it cannot be told whether the file exists,
// the call fails with the reason, so that the file stays as it was.
class BackupFileSystem : public FileSystem {
  public:
    BackupFileSystem(FileSystem& lower, Resolver resolve, FileSystem& store,
                     std::filesystem::path directory, std::string stamp, BackupRun run);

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

    // Records every saved file as the run left it (its size and SHA-256, or
    // that it is gone), so that a restore can tell what changed since: once
    // the run has made its last change. A file that cannot be read is left
    // unknown, and the failure says so.
    Status record_the_end();

    // The run's backup folder, once a file has been saved.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    std::size_t saved_files() const { return manifest_.entries.size(); }

  private:
    // done: saved now or before (or nothing to save); missing: no file yet.
    // A failure when a copy could not be made.
    enum class Saved { done, missing };
    Result<Saved> save(const std::string& dos_name);
    Status note_created(const std::string& dos_name);
    Status record(BackupEntry entry, const std::string& dos_name);
    std::optional<std::filesystem::path> host_path_of(const std::string& dos_name);
    Failure unplaced(const std::string& dos_name);
    Status make_folder();
    Status copy_file(const std::string& dos_name, BackupEntry& entry);
    Status write_manifest();
    // The host path of a file of the run's folder, as `store` names it.
    std::string in_folder(const std::string& relative) const;

    FileSystem& lower_;
    Resolver resolve_;
    FileSystem& store_;
    std::filesystem::path directory_;
    std::string stamp_;
    std::optional<std::filesystem::path> folder_;
    std::set<std::string> saved_;  // host paths
    BackupManifest manifest_;
};

}  // namespace kvtocvl::vfs
