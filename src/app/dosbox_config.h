// The drive mounts of a DOSBox configuration file: the `mount` commands of its
// [autoexec] section (and the directory its drive change and `cd` lines
// leave DOSBox in), read from the file's text (pure, for tests) or from the
// host. Uses only the standard library.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvtocvl {

// What a configuration file says about one drive letter: the host directory
// it mounts, or nothing when the file leaves the drive unmounted (a disk
// image, a directory that does not exist, `mount -u`).
using DriveOutcome = std::optional<std::filesystem::path>;

struct DosboxConfig {
    std::map<char, DriveOutcome> drives;  // upper-case letter
    // Where DOSBox stands once [autoexec] has run, as a DOS name ("C:\BBS\CVL"):
    // the drive its last drive change (`c:`) chose, in the directory its `cd`
    // lines left on that drive. Empty when it changes to no drive.
    std::string start_directory;
    // Lines for standard error (without the "kvtocvl: " prefix), in file order.
    std::vector<std::string> messages;
};

struct DosboxHost {
    std::filesystem::path home;               // for `~`; empty when unknown
    std::filesystem::path current_directory;  // for relative directories
    std::function<bool(const std::filesystem::path&)> is_directory;
};

// Reads the [autoexec] section(s) of `text` (any line ends, sections in any
// order). `file_name` only names the file in messages. Within one file the
// first mount of a letter holds, as in DOSBox; `mount -u X` frees it again.
DosboxConfig parse_dosbox_config(const std::string& text, const std::string& file_name,
                                 const DosboxHost& host);

// The later configuration wins per letter.
void merge_dosbox_config(std::map<char, DriveOutcome>& drives, const DosboxConfig& later);

// The whole text of a host file; nullopt (and `error` set) when it cannot be read.
std::optional<std::string> read_host_text(const std::filesystem::path& file, std::string& error);

}  // namespace kvtocvl
