// The host calls that differ between POSIX and Windows: files on host paths,
// temporary files, flushing, replacement, names as their folder stores them
// (stored_name), directory times and syncs, the board's lock file, sizes,
// reasons, SHA-256, arguments and home as UTF-8. Only these (and signals_*.cpp) call the host.
// Platform layer: one implementation per host (native_file_posix.cpp, native_file_windows.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/result.h"

namespace kvtocvl::platform::native {

// The program keeps host names as UTF-8 strings; these convert between them
// and host paths (wide on Windows, the bytes as they are on POSIX).
std::filesystem::path path_from_utf8(const std::string& text);
std::string utf8_of(const std::filesystem::path& path);

// Failures of the calls below that return a bool, a descriptor or nullptr
// leave their reason in errno, as the C library's calls do; those that take a
// std::error_code leave it there.

// The system's text for a failure, as strerror gives it for errno values.
std::string reason_of(const std::error_code& error);

// std::fopen on a host path; nullptr on failure.
std::FILE* open_stream(const std::filesystem::path& path, const char* mode);

// Opens an existing regular file for binary reading, never waiting: a FIFO
// without a writer, a device or a folder in its place is not opened, and
// `not_regular` says what it is ("a directory", "a FIFO", "a device", ...).
// nullptr otherwise too, with the reason in errno and `not_regular` empty.
std::FILE* open_regular_file(const std::filesystem::path& path, std::string& not_regular);

// fopen for the files of a file system: only a regular file is opened
// (also for writing: a new one is created as fopen would), never waiting on
// a FIFO or a device; without `follow_links` a symbolic link in the last
// place is refused. The stream, or why not ("cannot open PATH: REASON").
Result<std::FILE*> open_file(const std::filesystem::path& path, const char* mode,
                             bool follow_links = true);

// The names of a directory's entries (without "." and ".."), as UTF-8; a
// failure with its reason, "out of memory" included.
Result<std::vector<std::string>> list_directory(const std::filesystem::path& directory);

// Raw descriptors, in binary mode. create_exclusive makes a new file, which
// must not exist yet, for writing by its owner alone.
int create_exclusive(const std::filesystem::path& path);
int open_for_reading(const std::filesystem::path& path);
// Bytes read (0 at the end) or -1; write_some the bytes written (some of
// `count`) or -1; write_all writes every byte or fails.
long long read_some(int descriptor, void* destination, std::size_t count);
long long write_some(int descriptor, const void* source, std::size_t count);
bool write_all(int descriptor, const void* source, std::size_t count);
bool sync_descriptor(int descriptor);
bool close_descriptor(int descriptor);

// Creates a new file exclusively, its name the UTF-8 `pattern` with the
// trailing "XXXXXX" replaced (in place) by random characters; the open
// descriptor, or -1.
int make_temporary(char* pattern);
std::FILE* open_descriptor(int descriptor, const char* mode);

// What is at a host path: nothing, a regular file, a directory or something
// else (a device, a FIFO, a socket), with its size, permission bits, owner,
// group and modification time where the host keeps them. Without
// `follow_links` a symbolic link is itself what is there (`other`, with
// `symbolic_link` set). A name that does not exist (or lies below one that
// is no directory) is `absent`; any other failure of the query is a failure
// ("cannot tell whether PATH exists: REASON"), never taken for absent.
struct FileFacts {
    enum class Kind { absent, regular, directory, other };
    Kind kind = Kind::absent;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;   // the permission bits (07777); 0 on Windows
    std::int64_t owner = -1;  // user and group ids; -1 on Windows
    std::int64_t group = -1;
    std::int64_t modified = 0;  // nanoseconds since 1970
    bool symbolic_link = false;
};
Result<FileFacts> file_facts(const std::filesystem::path& path, bool follow_links = true);

// Makes the directory `path` (its parent must exist); with `owner_only` it
// is readable, writable and searchable by its owner alone. The error, or
// std::errc::file_exists when something is there already.
std::error_code make_directory(const std::filesystem::path& path, bool owner_only);

// Removes a file, quietly, so that it may run in destructors (the UTF-8 form
// may leave the file where the name cannot be converted for want of memory).
void remove_file(const std::filesystem::path& path) noexcept;
void remove_file(const char* utf8_name) noexcept;

// Gives the new file behind `descriptor`, which is to replace `target`, the
// permission bits, owner and group of `target` when it exists, else those of
// `model` when one is given and exists, else the bits a new file gets under
// the umask; `owner_only` gives read and write to the owner alone instead.
// Owner and group are set where the process may set them. False (errno)
// when the bits cannot be set. Nothing to do on Windows, where a new file
// takes its folder's inherited access rights.
bool set_replacement_permissions(int descriptor, const std::filesystem::path& target,
                                 const std::filesystem::path& model, bool owner_only);

// Gives the file behind `descriptor` the permission bits `mode`, and the
// owner and group where the process may set them (a plain user's files stay
// theirs). False (errno) when the bits cannot be set. Nothing to do on
// Windows.
bool set_ownership(int descriptor, std::uint32_t mode, std::int64_t owner, std::int64_t group);

// Sets the file's modification time (nanoseconds since 1970); its access
// time stays. False (errno) on failure.
bool set_modified_time(const std::filesystem::path& path, std::int64_t modified);

// The last component of the existing entry `path` as its folder stores it.
// Where the host folds case (Windows) a name in another case opens the same
// file, so the stored spelling is what identifies it; elsewhere the name is
// already exact.
std::filesystem::path stored_name(const std::filesystem::path& path);

// When a directory last changed, to tell whether a listing of it kept since is
// still current: its modification and status change times on POSIX, its last
// write time on Windows (which has no change time for a folder's entries).
struct DirectoryTimes {
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const DirectoryTimes&) const = default;
};
std::optional<DirectoryTimes> directory_times(const std::filesystem::path& directory);

// Makes the renames and removals done in `directory` last through a power
// cut, quietly. POSIX syncs the directory; on Windows this does nothing:
// replace_file already writes its rename through (MOVEFILE_WRITE_THROUGH) and
// NTFS logs a folder's changes itself, and Windows cannot open a folder for
// flushing without backup rights.
void sync_directory(const std::filesystem::path& directory) noexcept;

// The lock on a board's lock file, taken without waiting and held by this
// process alone until unlock_file. With `create` the file is made when
// missing (readable and writable by its owner alone) and removed when the
// lock is let go; without, only a file that is there is opened (for reading)
// and none there is `absent`. A symbolic link in the file's place is never
// followed (`link`), nor is anything but a regular file opened as the lock
// (`not_regular`).
enum class LockOutcome { held, busy, absent, link, not_regular, failed };
// The descriptor that holds the lock, or -1 with the outcome (and for
// `failed`, the reason in `error`).
int lock_file(const std::filesystem::path& path, bool create, LockOutcome& outcome,
              std::error_code& error);
// Lets the lock go; with `remove` the file goes first, while still locked,
// so that no run locks it in between. The reason when it could not be
// removed (the lock goes all the same).
std::error_code unlock_file(int descriptor, const std::filesystem::path& path,
                            bool remove) noexcept;

// The user id this process acts as; -1 where the host has none (Windows).
std::int64_t effective_user();

// Whether this process may write to `path` (a file or a folder).
bool is_writable(const std::filesystem::path& path);

// Writes the stream's buffers and the file's data through to the disk.
bool flush_to_disk(std::FILE* stream);
// Has the host start putting the file's written data on the disk without
// waiting for it, so that a flush_to_disk later has less left to wait for.
// Only a hint (Linux starts the writeback; elsewhere it does nothing).
void start_writeback(std::FILE* stream) noexcept;

// Moves `from` over `to` in one step: `to` is either the old or the new file.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::error_code& error);

// The size of the open file behind `stream` (flushed first by the caller);
// the offsets beyond what the host's calls take fail with EOVERFLOW.
std::optional<std::uint64_t> stream_size(std::FILE* stream);
bool truncate(std::FILE* stream, std::uint64_t size);
bool seek(std::FILE* stream, std::uint64_t offset);

// The bytes this user may still write on the disk that holds `path`.
std::optional<std::uint64_t> free_space(const std::filesystem::path& path);

// SHA-256 from the host's library (Nettle on POSIX, CNG on
// Windows). A failure of the library makes ok() false and hex() empty.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    bool ok() const { return context_ != nullptr; }
    void add(const void* bytes, std::size_t count);
    // The digest in lower-case hexadecimal; once only.
    std::optional<std::string> hex();

  private:
    static constexpr std::size_t kDigestBytes = 32;
    // Finishes the digest into `digest`; false when the library could not.
    bool finish_into(unsigned char (&digest)[kDigestBytes]);
    void release();

    // The library's handles: the digest context, and on Windows the
    // algorithm provider it came from.
#ifdef _WIN32
    void* provider_ = nullptr;
#endif
    void* context_ = nullptr;
};

// The root of real drive `letter` (an upper-case letter) where the host has
// drive letters (Windows); nullopt elsewhere.
std::optional<std::filesystem::path> real_drive_root(char letter);

// The local time of `moment`, thread-safe.
void local_time(std::time_t moment, std::tm& local);

// The user's home directory (HOME, or USERPROFILE on Windows); empty if unknown.
std::filesystem::path home_directory();

// The program's arguments without its name, as UTF-8 (on Windows taken from
// the wide command line, so that any folder name survives).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kvtocvl::platform::native
