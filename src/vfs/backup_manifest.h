// The manifest of a backup folder: the run it belongs to (its directory and
// drives) and every file the run changed, as it was before and as the run
// left it; its text form and its parser.
// File-system layer: uses the standard library and the platform layer (host calls, Result).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"
#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// What a file was or is: there, with its size and SHA-256 (lower-case hex),
// or not there.
struct FileContent {
    bool exists = false;
    std::uint64_t size = 0;
    std::string sha256;
    bool operator==(const FileContent&) const = default;
};

// One file of a backup: where it lives, whether it existed before the run,
// and the saved copy (relative to the backup folder) with its size and
// SHA-256; a file that did not exist has no copy. `ownership` as the file
// had it (unknown on a host without modes, and in an older backup); `after`
// the file as the run left it (unknown when the run did not finish, and in
// an older backup).
struct BackupEntry {
    std::string copy;  // "files/0001-AREAS.DAT", empty when it did not exist
    bool existed = false;
    std::uint64_t size = 0;
    std::string sha256;
    std::optional<FileOwnership> ownership;
    std::optional<FileContent> after;
    std::filesystem::path host_path;
    std::string dos_name;
};

// The run a backup belongs to: the directory it ran in and the host
// directory of each drive it mounted, from which a restore finds every
// file again by its DOS name. An older backup (version 1) records neither.
struct BackupManifest {
    int version = 2;
    std::filesystem::path directory;
    std::map<char, std::filesystem::path> mounts;  // upper-case letter
    std::vector<BackupEntry> entries;
};

// "manifest.tsv": two comment lines, "directory\tPATH", one
// "drive\tLETTER\tPATH" per drive, one tab-separated line per file (copy,
// existed yes/no, size, SHA-256, mode, owner, group, modification time, the
// file after the run, host path, DOS name; "-" for an unknown or empty
// field; "after" is "SIZE:SHA256", "gone" or "-"), and a last line
// "# end sha256 HEX" over every byte before it. Beside it, "SHA256SUMS" is
// in the form `sha256sum -c` checks. Version 1 held the file lines alone,
// with six fields (copy, existed, size, SHA-256, host path, DOS name).
inline constexpr const char* kManifestName = "manifest.tsv";
inline constexpr const char* kChecksumsName = "SHA256SUMS";
// A version 1 backup's one line: the host path of the board's main
// directory, whose board lock a restore takes.
inline constexpr const char* kBoardDirectoryName = "board";

std::string manifest_text(const BackupManifest& manifest);
// The manifest, or why the text is not a whole, intact manifest (naming the
// line at fault).
Result<BackupManifest> parse_manifest(const std::string& text);

std::string sha256_hex(const std::string& bytes);

}  // namespace kvtocvl::vfs
