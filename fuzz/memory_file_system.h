// MemoryFileSystem: a board held in memory for the fuzz targets, its files
// named by DOS names as the host file system names them, and the packed
// form in which a fuzz input carries a whole board.
// Fuzz targets: may use every layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vfs/file_system.h"

namespace kvtocvl::fuzzing {

// Files by DOS name, in memory. Names are matched as the host matches them
// on a board: `\` and `/` separate components, ASCII case does not count,
// `.` and `..` keep their meaning (never above a drive's root), a name
// without a drive letter is relative to the current directory and one that
// begins with a separator lies on its drive. Directories are not kept: a
// file may be made anywhere, but never under a name ending in a separator.
class MemoryFileSystem : public vfs::FileSystem {
  public:
    using Content = std::shared_ptr<std::string>;

    // `current_directory` is a DOS name with a drive letter, e.g. "C:\CVL".
    explicit MemoryFileSystem(std::string current_directory);

    void add(const std::string& dos_name, std::string bytes);
    // Another file system with copies of these files, nothing changed yet.
    MemoryFileSystem copy() const;
    // The file's bytes; nullopt when there is none.
    std::optional<std::string> bytes_of(const std::string& dos_name) const;
    // The key a DOS name is kept under ("C:\CVL\USERS"); empty when it names
    // no file.
    std::string key_of(const std::string& dos_name) const;
    // Every file by key, and the keys of the files written, truncated,
    // renamed or removed so far.
    const std::map<std::string, Content>& files() const { return files_; }
    const std::set<std::string>& changed() const { return changed_; }
    void forget_changes() { changed_.clear(); }
    // Files still open (replacements included).
    std::size_t open_files() const { return *open_; }

    Result<std::unique_ptr<vfs::File>> open(const std::string& dos_name,
                                            vfs::OpenMode mode) override;
    Result<std::unique_ptr<vfs::File>> replace(const std::string& dos_name,
                                               const vfs::ReplaceOptions& options = {}) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status remove(const std::string& dos_name) override;
    Result<vfs::Presence> presence(const std::string& dos_name) override;
    Result<std::uint64_t> free_space(const std::string&) override { return std::uint64_t{1} << 40; }

  private:
    std::string drive_;                   // "C:"
    std::vector<std::string> directory_;  // the current directory's components
    std::map<std::string, Content> files_;
    std::set<std::string> changed_;
    std::shared_ptr<std::size_t> open_ = std::make_shared<std::size_t>(0);
};

// A board packed into one fuzz input: entries of a name length byte, the
// DOS name, a 32-bit little-endian size and that many bytes. An entry cut
// short by the end of the input takes what is there.
struct PackedFile {
    std::string dos_name;
    std::string bytes;
};
std::vector<PackedFile> unpack_board(std::string_view input);
std::string pack_board(const std::vector<PackedFile>& files);

}  // namespace kvtocvl::fuzzing
