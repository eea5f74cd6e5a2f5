// File and FileSystem: the interfaces every file is opened through,
// by its DOS name.
// File-system layer: uses the standard library and the platform layer (result.h).
#pragma once

// The file interface every layer above reads and writes through: one open
// file, and the file system that opens files by their DOS names.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/result.h"

namespace kvtocvl::vfs {

enum class OpenMode {
    read,    // existing file, from the start
    write,   // create or truncate
    append,  // create if missing; every write goes to the end
    update,  // existing file, read and write anywhere
};

// One open file. A read that reaches the end of the file delivers fewer
// bytes and the caller decides what the missing bytes mean; a read, seek or
// size query that fails (an I/O error) gives a failure, which is never
// taken for the end. A failure's reason is the system's own ("Input/output
// error"): the caller names the file, by the name it opened it by, as every
// line the tool prints about a file does. Writes are buffered: a failed
// write is remembered and reported, with its reason, by finish().
class File {
  public:
    virtual ~File() = default;

    // The bytes delivered, fewer than `count` only at the end of the file.
    [[nodiscard]] virtual Result<std::size_t> read(void* destination, std::size_t count) = 0;
    // A failure when the write failed (also remembered for finish()).
    virtual Status write(const void* source, std::size_t count) = 0;
    [[nodiscard]] virtual Status seek(std::uint64_t offset) = 0;
    [[nodiscard]] virtual Result<std::uint64_t> length() = 0;
    // Cuts the file to `size` bytes (never extends it).
    [[nodiscard]] virtual Status truncate(std::uint64_t size) = 0;
    // Closes the file; a replacement is put in place of the old file only
    // here. A failure when a write failed (with the first failed write's
    // reason), in which case an old file stays as it was, or when the file
    // could not be put on the disk and closed. A file destroyed without
    // finish() is closed, and a replacement is discarded.
    [[nodiscard]] virtual Status finish() = 0;
    // Says, before any other call, that the file will be read from its start
    // to its end without a seek; a host file then reads it in larger pieces.
    // Only a hint: a file may ignore it.
    virtual void expect_sequential_reads() {}
};

// What a DOS name stands for: nothing, a regular file of `size` bytes, or
// something else (a directory, a device, a FIFO).
struct Presence {
    enum class Kind { absent, regular_file, other };
    Kind kind = Kind::absent;
    std::uint64_t size = 0;  // of a regular file

    bool exists() const { return kind != Kind::absent; }
};

// Who may use a file and when it last changed, where the host keeps it.
struct FileOwnership {
    std::uint32_t mode = 0;  // the permission bits (07777)
    std::int64_t owner = -1;
    std::int64_t group = -1;
    std::int64_t modified = 0;  // nanoseconds since 1970
};

// Who may use a new file that replaces another: the file it replaces keeps
// its mode, owner and group (owner and group where the process may set
// them); with none to replace, the file named `permissions_of` (a DOS name)
// lends its own when given, else the user's umask decides. `owner_only`
// makes it readable and writable by its owner alone, whatever it replaces;
// `ownership` gives it that mode, owner, group and modification time (a
// file put back as it was).
struct ReplaceOptions {
    std::string permissions_of;
    bool owner_only = false;
    std::optional<FileOwnership> ownership = {};
};

// Every file the tool touches is named by a DOS name and opened through here.
// A call that fails says why in one line: what was tried on which host path,
// and the system's reason ("cannot open /srv/bbs/KAVRIN/KTRANS.DAT: No such
// file or directory").
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The file opened in that mode, or why it cannot be.
    virtual Result<std::unique_ptr<File>> open(const std::string& dos_name, OpenMode mode) = 0;
    // A new file that replaces `dos_name` atomically when finished, or why it
    // cannot be created.
    virtual Result<std::unique_ptr<File>> replace(const std::string& dos_name,
                                                  const ReplaceOptions& options = {}) = 0;
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Good when the file is gone afterwards (also when there was none),
    // with any replacement of it that a run cut short left behind.
    virtual Status remove(const std::string& dos_name) = 0;
    // Whether the file is there and how long it is; a failure when that
    // cannot be told, which is never to be taken for "not there".
    virtual Result<Presence> presence(const std::string& dos_name) = 0;
    // The bytes free for an unprivileged writer on the file system that holds
    // `dos_name` (an existing file or directory), or why they are unknown.
    virtual Result<std::uint64_t> free_space(const std::string& dos_name) = 0;

    // Puts the directory entries of the replacements finished so far on the
    // disk, for a file system that leaves them to one sync per directory
    // (before a step that counts on them, and at the end of the run).
    virtual void sync_directories() {}
};

}  // namespace kvtocvl::vfs
