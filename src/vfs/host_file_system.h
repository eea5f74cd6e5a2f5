// HostFileSystem: DOS names (drive mounts, either separator, any case)
// mapped to host files.
// File-system layer: uses the standard library and the platform layer (console, native_file.h).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/console.h"
#include "platform/native_calls.h"
#include "platform/native_file.h"
#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// DOS names on the host:
// - '\' and '/' both separate components; empty components are skipped;
// - "X:rest" lies under the directory mounted for drive X (rest from the root
//   of the mount); an unmounted drive makes every open fail;
// - ".." at the root of a drive stays there, as on DOS: the root is the
//   mount of the drive, or for a name without a drive letter the deepest
//   mount holding the current directory (the host root when none does);
// - a name that starts with a separator lies under the deepest mount holding
//   the current directory, or under the host root when no drive is mounted;
// - any other name is relative to the current directory;
// - with drives mounted and the current directory outside all of them, a
//   name without a drive letter is refused unless it names a file of the
//   current directory itself (CORVALE.DAT): it has no place on any drive;
// - each component is matched exactly first, then ASCII case-insensitively;
//   a created file takes the name as given unless an entry matches it.
// Each directory is listed once for the case-insensitive match and the listing
// kept: a file created or renamed through here is added to it, and a directory
// whose times have moved (native::directory_times) is listed again. The sweep
// of a table's stale replacements before it is replaced takes them from that
// listing too, and so does the sweep before a removal, though the directory
// changed since (by this run: only a run cut short leaves them). The
// current directory and the mounts are found once, when the file system is
// made; a query the host cannot answer on the way fails the name, never
// taken for a file that is not there.
// Every call on a file, and each stat, rename, directory sync and canonical
// path, goes through `calls`: a test gives its own to fail them.
class HostFileSystem : public FileSystem {
  public:
    using Mounts = std::map<char, std::filesystem::path>;  // upper-case letter

    HostFileSystem(std::filesystem::path current_directory, Mounts mounts,
                   platform::Console* hints = nullptr,
                   platform::native::HostCalls& calls = platform::native::host_calls());

    // A file system whose names are host paths (UTF-8) taken as they stand,
    // a relative one from `current_directory`: no drives, no case folding.
    // The tool's own files outside the board go through it (a backup
    // folder's), with the same replacement and failures as the board's.
    // Without `follow_links`, a file whose name is a symbolic link is not
    // opened (the copies of a backup folder).
    static HostFileSystem of_host_paths(
        std::filesystem::path current_directory = {},
        platform::native::HostCalls& calls = platform::native::host_calls(),
        bool follow_links = true);

    // Whether the current directory and every mount were found: when not, no
    // name without a drive letter resolves, and a run stops before it reads
    // anything.
    Status places_found() const;

    Result<std::unique_ptr<File>> open(const std::string& dos_name, OpenMode mode) override;
    Result<std::unique_ptr<File>> replace(const std::string& dos_name,
                                          const ReplaceOptions& options = {}) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status remove(const std::string& dos_name) override;
    Result<Presence> presence(const std::string& dos_name) override;
    Result<std::uint64_t> free_space(const std::string& dos_name) override;

    // A finished replacement is renamed into place at once; its directory
    // goes to the disk here, once for all the replacements in it, or when
    // the file system goes.
    void sync_directories() override;
    ~HostFileSystem() override;
    HostFileSystem(const HostFileSystem&) = delete;
    HostFileSystem& operator=(const HostFileSystem&) = delete;

    // The host path a DOS name stands for; nullopt for an unmounted drive,
    // and for a name that cannot be resolved (see locate()).
    std::optional<std::filesystem::path> resolve(const std::string& dos_name);

    // of_host_paths() in place (in an optional or a container).
    struct HostPaths {};
    HostFileSystem(HostPaths, std::filesystem::path current_directory,
                   platform::native::HostCalls& calls, bool follow_links);

  private:
    // A directory's entries by their names in capitals; the first entry of a
    // spelling wins. Apart, every name that may be a replacement a run cut
    // short left there, for the sweep before a new replacement.
    struct Listing {
        platform::native::DirectoryTimes times;
        std::unordered_map<std::string, std::string> entries;
        std::vector<std::string> leftovers;
    };

    void find_places();
    Result<std::filesystem::path> match_component(const std::filesystem::path& directory,
                                                  const std::string& name);
    Result<const Listing*> listing_of(const std::filesystem::path& directory);
    void note_created(const std::filesystem::path& path);
    void note_removed(const std::filesystem::path& path);
    void remove_leftovers_of(const std::filesystem::path& target);
    std::size_t remove_leftovers_listed_in(const Listing& listing,
                                           const std::filesystem::path& target);
    std::size_t remove_leftovers_before_removing(const std::filesystem::path& target);

    // Where a name's walk begins: the root it never leaves, the directories
    // below that root it starts in, and whether a mount holds it.
    struct Start {
        std::filesystem::path root;
        std::vector<std::string> below;
        bool in_mount = false;
    };
    // nullopt for an unmounted drive.
    Result<std::optional<Start>> start_for(const std::string& dos_name, std::string& rest);
    Start start_of_current_directory() const;
    Status check_outside_mounts(const std::string& dos_name) const;
    void hint_unmounted(char letter);
    // The host path of a name; nullopt for an unmounted drive; a failure
    // when the host cannot tell what a component on the way is.
    Result<std::optional<std::filesystem::path>> locate(const std::string& dos_name);
    // The host path of a name to `what` ("open", "remove" ...), or why there
    // is none.
    Result<std::filesystem::path> resolve_for(const char* what, const std::string& dos_name);

    std::filesystem::path current_directory_;
    Mounts mounts_;
    bool host_paths_ = false;   // names are host paths, not DOS names
    bool follow_links_ = true;  // an open follows a symbolic link
    platform::Console* hints_;
    platform::native::HostCalls& calls_;
    Status places_;                                       // whether find_places() found them
    std::filesystem::path here_;                          // the current directory, canonical
    std::map<char, std::filesystem::path> mount_places_;  // each mount, canonical
    std::set<char> hinted_;
    // By the directory's host path.
    std::unordered_map<std::filesystem::path::string_type, Listing> listings_;
    // The entries that names matched without their case, by the directory's
    // host path and the name in capitals.
    std::map<std::pair<std::filesystem::path::string_type, std::string>, std::string> matched_;
    // The directories of finished replacements not yet synced. Owned here
    // alone: a replacement finished after the file system went finds it gone.
    std::shared_ptr<std::set<std::filesystem::path>> unsynced_directories_ =
        std::make_shared<std::set<std::filesystem::path>>();
};

// A replacement is written as ".NAME.kvtocvl-XXXXXX" beside NAME and renamed
// over it when finished; a run cut short leaves it behind, and the next
// replacement of NAME removes it (replace() does so itself: the board lock
// keeps any other run from writing there meanwhile).
std::string replacement_prefix(const std::string& file_name);

// Removes the replacements of `target` that a run cut short left beside it;
// the number removed.
std::size_t remove_stale_replacements(const std::filesystem::path& target);

}  // namespace kvtocvl::vfs
