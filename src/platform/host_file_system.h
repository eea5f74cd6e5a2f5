// HostFileSystem: DOS names (drive mounts, either separator, any case)
// mapped to host files.
// Platform layer: uses the standard library only.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"

namespace kvtocvl::platform {

// DOS names on the host:
// - '\' and '/' both separate components; empty components are skipped;
// - "X:rest" lies under the directory mounted for drive X (rest from the root
//   of the mount); an unmounted drive makes every open fail;
// - ".." at the root of a drive stays there, as on DOS: the root is the
//   mount of the drive, or for a name without a drive letter the deepest
//   mount holding the current directory (the host root when none does);
// - a name that starts with a separator lies under the deepest mount holding
//   the current directory, or under the host root;
// - any other name is relative to the current directory;
// - each component is matched exactly first, then ASCII case-insensitively;
//   a created file takes the name as given unless an entry matches it.
class HostFileSystem : public FileSystem {
  public:
    using Mounts = std::map<char, std::filesystem::path>;  // upper-case letter

    HostFileSystem(std::filesystem::path current_directory, Mounts mounts,
                   Console* hints = nullptr);

    std::unique_ptr<File> open(const std::string& dos_name, OpenMode mode) override;
    std::unique_ptr<File> replace(const std::string& dos_name) override;
    bool rename(const std::string& from, const std::string& to) override;
    std::optional<std::uint64_t> free_space(const std::string& dos_name) override;

    // The host path a DOS name stands for; nullopt for an unmounted drive.
    std::optional<std::filesystem::path> resolve(const std::string& dos_name);

  private:
    // Where a name's walk begins: the root it never leaves, and the
    // directories below that root it starts in.
    struct Start {
        std::filesystem::path root;
        std::vector<std::string> below;
    };
    std::optional<Start> start_for(const std::string& dos_name, std::string& rest);
    Start start_of_current_directory() const;
    void hint_unmounted(char letter);

    std::filesystem::path current_directory_;
    Mounts mounts_;
    Console* hints_;
    std::set<char> hinted_;
};

}  // namespace kvtocvl::platform
