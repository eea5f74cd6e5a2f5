// The POSIX host calls behind native_file.h.
// Platform layer: uses the standard library, POSIX file calls and Nettle's SHA-256.
#include "platform/native_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace kvtocvl::platform::native {

namespace fs = std::filesystem;

namespace {
// Offsets arrive unsigned but off_t is signed, so a value above its maximum would turn negative in
// the cast. It is refused here with EOVERFLOW in errno, and truncate and seek fail before they
// make any call. With a 64-bit off_t the largest value let through is 9223372036854775807.
bool fits_offset(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EOVERFLOW;
        return false;
    }
    return true;
}
}  // namespace

fs::path path_from_utf8(const std::string& text) {
    return fs::path(text);
}

std::string utf8_of(const fs::path& path) {
    return path.string();
}

// Only the number is read, not the category, so the value has to be an errno code. The functions
// here that return a std::error_code fill it from errno.
std::string reason_of(const std::error_code& error) {
    return std::strerror(error.value());
}

std::FILE* open_stream(const fs::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

namespace {

// Gives the words that open_regular_file hands back in not_regular. The mode has to come from a
// successful stat to name a precise kind; whatever matches no test falls to the last, general
// wording.
std::string kind_of_entry(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

// Turns an fopen mode into the flags for open, since open_file needs a descriptor before it has a
// stream. Only the start of the text is looked at, so a trailing b changes nothing: "r+b" gives
// O_RDWR and "rb" falls through to O_RDONLY.
int open_flags(const char* mode) {
    const std::string_view text(mode);
    // This test has to come before the fallback at the end, which would otherwise open an update
    // mode for reading only.
    if (text.rfind("r+", 0) == 0) {
        return O_RDWR;
    }
    if (text[0] == 'w') {
        return O_WRONLY | O_CREAT | O_TRUNC;
    }
    if (text[0] == 'a') {
        return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_RDONLY;
}

Failure cannot_open(const fs::path& path, const std::string& reason) {
    return fail("cannot open " + utf8_of(path) + ": " + reason);
}

}  // namespace

// The entry is looked at before it is opened, so that no device is opened at
// all, and again once open (O_NONBLOCK: an entry swapped for a FIFO meanwhile
// does not make the open wait), so that what is read is what was looked at.
std::FILE* open_regular_file(const fs::path& path, std::string& not_regular) {
    // A null result has two meanings, told apart by this string: filled, it says what the entry
    // is; empty, the reason is in errno. Clearing it first keeps a text from an earlier call from
    // being taken for this one.
    not_regular.clear();
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        not_regular = kind_of_entry(named.st_mode);
        return nullptr;
    }
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat opened {};
    // Checked on the descriptor, not the name, so the answer holds for the very file that will be
    // read even if the name has been given to another since.
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        not_regular = kind_of_entry(opened.st_mode);
        ::close(descriptor);
        return nullptr;
    }
    int flags = fcntl(descriptor, F_GETFL);
    // O_NONBLOCK was only wanted for the open itself and is taken off before the stream is made.
    // If either fcntl fails, no stream is made and the branch below cleans up.
    std::FILE* stream = flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
                            ? nullptr
                            : fdopen(descriptor, "rb");
    if (stream == nullptr) {
        // close may overwrite errno, and the caller reads errno to learn why it got null. The
        // descriptor is closed by hand because fdopen takes it over only when it succeeds.
        int failure = errno;
        ::close(descriptor);
        errno = failure;
    }
    return stream;
}

// Opened without waiting (a FIFO without a writer would block a plain open),
// checked to be a regular file, then made to wait as a plain open does.
Result<std::FILE*> open_file(const fs::path& path, const char* mode, bool follow_links) {
    // Looked at first, so that no device is opened at all.
    struct stat named {};
    // With follow_links the target of a link is judged, without it the link itself. A failed look
    // is not reported here: a file that does not exist yet must still reach open, which may create
    // it in a "w" or "a" mode.
    if ((follow_links ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 &&
        !S_ISREG(named.st_mode)) {
        return cannot_open(path, S_ISLNK(named.st_mode)   ? "it is a symbolic link"
                                 : S_ISDIR(named.st_mode) ? std::strerror(EISDIR)
                                                          : "it is not a regular file (a FIFO, a "
                                                            "device or a socket)");
    }
    int flags = open_flags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!follow_links) {
        flags |= O_NOFOLLOW;
    }
    // 0666 only matters when the open creates the file, and the process's umask then narrows it:
    // with a umask of 022 the file gets 0644.
    int descriptor = ::open(path.c_str(), flags, 0666);
    if (descriptor < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the name is a link, which
        // catches one put there after the lstat above.
        if (errno == ELOOP && !follow_links) {
            return cannot_open(path, "it is a symbolic link");
        }
        // A non-blocking open for writing of a FIFO that has no reader fails with ENXIO instead of
        // waiting, so the entry is named for what it is.
        if (errno == ENXIO) {
            return cannot_open(path, "it is not a regular file (a FIFO, a device or a socket)");
        }
        return cannot_open(path, std::strerror(errno));
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0) {
        int failure = errno;
        ::close(descriptor);
        return cannot_open(path, std::strerror(failure));
    }
    // Repeated on the open descriptor, because the entry may have changed between the first look
    // and the open.
    if (!S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return cannot_open(path, S_ISDIR(info.st_mode)
                                     ? std::strerror(EISDIR)
                                     : "it is not a regular file (a FIFO, a device or a socket)");
    }
    int status = fcntl(descriptor, F_GETFL);
    std::FILE* stream = nullptr;
    // The other status flags, O_APPEND among them, are kept by changing only the one bit. If a
    // call fails, stream stays null and errno gives the reason.
    if (status != -1 && fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK) != -1) {
        stream = fdopen(descriptor, mode);
    }
    if (stream == nullptr) {
        int failure = errno;
        ::close(descriptor);
        return cannot_open(path, std::strerror(failure));
    }
    // From here the descriptor belongs to the stream, and fclose closes both.
    return stream;
}

// Returns bare names without the directory and in the order the system gives them, which is not
// sorted. An empty path stands for the current directory.
Result<std::vector<std::string>> list_directory(const fs::path& directory) {
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr) {
        return fail("cannot list " + utf8_of(directory) + ": " + std::strerror(errno));
    }
    std::vector<std::string> names;
    try {
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart. It is cleared before each call because storing the previous name may have
            // changed it.
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (entry == nullptr) {
                break;
            }
            std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                names.emplace_back(name);
            }
        }
    } catch (const std::bad_alloc&) {
        ::closedir(stream);
        return fail("cannot list " + utf8_of(directory) + ": out of memory");
    }
    // Taken before closedir, which may set errno itself. Zero means the end was reached; anything
    // else fails the whole listing, so a partial one is never returned.
    int failure = errno;
    ::closedir(stream);
    if (failure != 0) {
        return fail("cannot list " + utf8_of(directory) + ": " + std::strerror(failure));
    }
    return names;
}

int create_exclusive(const fs::path& path) {
    // O_EXCL makes the open fail with EEXIST if anything has the name already, a symbolic link
    // included, so a descriptor from here is for a file this call made. Only the owner gets
    // access, until the permissions are set otherwise.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

int open_for_reading(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Goes round again only when a signal interrupted the call before any data moved. Otherwise the
// result is read's own: the bytes read, which may be fewer than count, 0 at the end of the file,
// or -1 with errno set.
long long read_some(int descriptor, void* destination, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(descriptor, destination, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got;
    }
}

// May write fewer bytes than asked, so the caller has to go on with the rest: a result of 4096 for
// a count of 10000 leaves 5904 to write.
long long write_some(int descriptor, const void* source, std::size_t count) {
    for (;;) {
        ssize_t written = ::write(descriptor, source, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written;
    }
}

bool sync_descriptor(int descriptor) {
    return fsync(descriptor) == 0;
}

bool close_descriptor(int descriptor) {
    return close(descriptor) == 0;
}

int make_temporary(char* pattern) {
    // mkstemp needs the pattern to end in six X characters and overwrites them in place, so the
    // buffer must be writable and afterwards holds the name of the file made.
    return mkstemp(pattern);
}

// On success the stream owns the descriptor, which must then not be closed on its own. On null it
// still belongs to the caller.
std::FILE* open_descriptor(int descriptor, const char* mode) {
    return fdopen(descriptor, mode);
}

Result<FileFacts> file_facts(const fs::path& path, bool follow_links) {
    struct stat info {};
    int result = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        // A missing entry, or a path that runs through something that is not a directory, is an
        // answer and not a failure: default facts are returned. Other errors, such as a directory
        // that may not be searched, are reported.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileFacts{};
        }
        return fail("cannot tell whether " + utf8_of(path) + " exists: " + std::strerror(errno));
    }
    FileFacts facts;
    facts.kind = S_ISREG(info.st_mode)   ? FileFacts::Kind::regular
                 : S_ISDIR(info.st_mode) ? FileFacts::Kind::directory
                                         : FileFacts::Kind::other;
    facts.symbolic_link = S_ISLNK(info.st_mode);
    facts.size = static_cast<std::uint64_t>(info.st_size);
    // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
    // type: 0100644 becomes 0644.
    facts.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    constexpr std::int64_t kNanoseconds = 1000000000;
    // Seconds and nanoseconds are joined into one count from 1970, so 5 s and 7 ns become
    // 5000000007. The seconds are widened first, so the product is worked out in 64 bits.
    // set_modified_time takes the same unit.
    facts.modified = std::int64_t{info.st_mtim.tv_sec} * kNanoseconds + info.st_mtim.tv_nsec;
    return facts;
}

std::error_code make_directory(const fs::path& path, bool owner_only) {
    // The umask narrows the bits of mkdir; chmod then gives exactly 0700.
    if (::mkdir(path.c_str(), owner_only ? 0700 : 0777) != 0 ||
        (owner_only && ::chmod(path.c_str(), 0700) != 0)) {
        return std::error_code(errno, std::generic_category());
    }
    return {};
}

void remove_file(const fs::path& path) noexcept {
    unlink(path.c_str());
}

void remove_file(const char* utf8_name) noexcept {
    unlink(utf8_name);
}

namespace {

// Owner and group first: a change of owner clears the set-user-ID bits
// that the mode then sets again. Only the owner, or a privileged process,
// may give a file away; a plain user's files stay theirs.
bool take_permissions_of(int descriptor, const struct stat& source) {
    struct stat own {};
    if (fstat(descriptor, &own) != 0) {
        return false;
    }
    // fchown is skipped when nothing would change. EPERM is let pass and the mode is still copied;
    // another error ends the call before the mode is touched.
    if ((own.st_uid != source.st_uid || own.st_gid != source.st_gid) &&
        fchown(descriptor, source.st_uid, source.st_gid) != 0 && errno != EPERM) {
        return false;
    }
    return fchmod(descriptor, source.st_mode & 07777) == 0;
}

}  // namespace

// Packs the numbers into a struct stat so that take_permissions_of does the work for both callers.
// An owner or group of -1 becomes the value that tells fchown to leave that id alone.
bool set_ownership(int descriptor, std::uint32_t mode, std::int64_t owner, std::int64_t group) {
    struct stat source {};
    source.st_mode = static_cast<mode_t>(mode & 07777);
    source.st_uid = static_cast<uid_t>(owner);
    source.st_gid = static_cast<gid_t>(group);
    return take_permissions_of(descriptor, source);
}

bool set_modified_time(const fs::path& path, std::int64_t modified) {
    constexpr std::int64_t kNanoseconds = 1000000000;
    struct timespec times[2] = {};
    // UTIME_OMIT leaves the access time as it is; only the second entry, the modification time, is
    // written. For 5000000007 that entry gets 5 s and 7 ns.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(modified / kNanoseconds);
    times[1].tv_nsec = static_cast<long>(modified % kNanoseconds);
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool set_replacement_permissions(int descriptor, const fs::path& target, const fs::path& model,
                                 bool owner_only) {
    // Takes precedence over target and model, so a private file stays private even when it
    // replaces one that others could read.
    if (owner_only) {
        return fchmod(descriptor, 0600) == 0;
    }
    struct stat info {};
    // The file being replaced is asked first; the model counts only when there is no target to
    // ask, and only if it is a regular file. Both are looked up through links.
    if (stat(target.c_str(), &info) == 0 ||
        (!model.empty() && stat(model.c_str(), &info) == 0 && S_ISREG(info.st_mode))) {
        return take_permissions_of(descriptor, info);
    }
    // The mask can only be read by setting it, so it is put back at once. The file then gets what
    // a plain creation would give: 0666 with a mask of 022 makes 0644.
    mode_t mask = umask(0);
    umask(mask);
    return fchmod(descriptor, 0666 & ~mask) == 0;
}

fs::path stored_name(const fs::path& path) {
    return path.filename();
}

std::optional<DirectoryTimes> directory_times(const fs::path& directory) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        return std::nullopt;
    }
    constexpr std::int64_t kNanoseconds = 1000000000;
    return DirectoryTimes{std::int64_t{info.st_mtim.tv_sec} * kNanoseconds + info.st_mtim.tv_nsec,
                          std::int64_t{info.st_ctim.tv_sec} * kNanoseconds + info.st_ctim.tv_nsec};
}

// A rename or a new name is lasting only once the directory that holds it has been synced too. It
// is a best effort: a failure to open or sync is not reported.
void sync_directory(const fs::path& directory) noexcept {
    int descriptor =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)fsync(descriptor);
        close(descriptor);
    }
}

namespace {

// True when `descriptor` is still the file that `path` names (not a link to it).
bool still_named(int descriptor, const fs::path& path) {
    // Device and inode number together identify a file. lstat is used so that a link put in the
    // file's place compares as itself and not as its target.
    struct stat opened {};
    struct stat named {};
    return fstat(descriptor, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The outcome of an open of the lock file that failed with `failure`: a
// symbolic link in its place fails O_NOFOLLOW's open (ELOOP, or EMLINK on
// some BSDs) and is told apart from other failures by lstat.
LockOutcome failed_lock_open(const fs::path& path, bool create, int failure) {
    struct stat named {};
    if ((failure == ELOOP || failure == EMLINK) && lstat(path.c_str(), &named) == 0 &&
        S_ISLNK(named.st_mode)) {
        return LockOutcome::link;
    }
    // Without create a missing file is an expected answer; with create, ENOENT means that a
    // directory on the way is missing, which is a failure.
    return !create && failure == ENOENT ? LockOutcome::absent : LockOutcome::failed;
}

bool is_regular(int descriptor) {
    struct stat opened {};
    return fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode);
}

}  // namespace

// flock on the file; a run that locked a file that the run before had just
// removed notices it and tries again. The open never follows a symbolic link
// and never waits (a FIFO in the file's place is refused, not waited on).
int lock_file(const fs::path& path, bool create, LockOutcome& outcome, std::error_code& error) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // A turn is repeated only when the locked file has lost its name, so the bound is reached only
    // if that happens a hundred times running. The caller then gets a "try again" error.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // flock needs no write access, so without `create` it opens for reading only.
        int descriptor = create ? ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0600)
                                : ::open(path.c_str(), O_RDONLY | kFlags);
        if (descriptor < 0) {
            int failure = errno;
            outcome = failed_lock_open(path, create, failure);
            error = std::error_code(failure, std::generic_category());
            return -1;
        }
        if (!is_regular(descriptor)) {
            ::close(descriptor);
            outcome = LockOutcome::not_regular;
            return -1;
        }
        // LOCK_NB returns at once when another holder has the file, which is reported as busy and
        // not waited for. The lock belongs to the open file and ends when its last descriptor is
        // closed.
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            int failure = errno;
            ::close(descriptor);
            outcome = failure == EWOULDBLOCK ? LockOutcome::busy : LockOutcome::failed;
            error = std::error_code(failure, std::generic_category());
            return -1;
        }
        // Checked after the lock is taken, since the holder before may have unlinked the file
        // between this open and this flock. A lock on a file without a name would keep nobody out:
        // the next run would create and lock a new one.
        if (still_named(descriptor, path)) {
            outcome = LockOutcome::held;
            return descriptor;
        }
        ::close(descriptor);  // the run before removed it meanwhile
    }
    outcome = LockOutcome::failed;
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return -1;
}

std::error_code unlock_file(int descriptor, const fs::path& path, bool remove) noexcept {
    std::error_code error;
    // The name goes while the lock is still held. Were the descriptor closed first, another run
    // could lock the file in between and have its name removed. A name that is already gone counts
    // as removed.
    if (remove && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = std::error_code(errno, std::generic_category());
    }
    ::close(descriptor);
    return error;
}

std::int64_t effective_user() {
    return geteuid();
}

bool is_writable(const fs::path& path) {
    // access judges by the real user and group, not by the effective user that effective_user
    // returns.
    return access(path.c_str(), W_OK) == 0;
}

bool flush_to_disk(std::FILE* stream) {
    // fflush first hands the buffered bytes to the system; fsync alone would miss them. If it
    // fails, fsync is not tried.
    return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

// On Linux this starts writing the file's dirty pages, a length of 0 meaning up to the end, and
// does not wait for it to finish. Bytes still in the stream's buffer are not included, and nothing
// is guaranteed to be on the disk: flush_to_disk is for that.
void start_writeback(std::FILE* stream) noexcept {
#ifdef __linux__
    (void)sync_file_range(fileno(stream), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)stream;
#endif
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& error) {
    // An existing target is replaced in one step, so its name always leads to the old file or the
    // new one. Both paths must be on the same file system; otherwise the rename fails and error
    // says so.
    fs::rename(from, to, error);
}

// This is the size the system knows; bytes written to the stream but not yet flushed are not
// counted.
std::optional<std::uint64_t> stream_size(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool truncate(std::FILE* stream, std::uint64_t size) {
    return fits_offset(size) && ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

bool seek(std::FILE* stream, std::uint64_t offset) {
    return fits_offset(offset) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> free_space(const fs::path& path) {
    struct statvfs info {};
    if (statvfs(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // f_bavail leaves out the blocks kept for privileged users and is counted in units of
    // f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes. Both are widened before the product.
    return std::uint64_t{info.f_bavail} * std::uint64_t{info.f_frsize};
}

Sha256::Sha256() {
    // The constructor does not throw when memory runs out. A null context_ makes add do nothing
    // and finish_into return false, so the failure shows up at the end.
    auto* context = new (std::nothrow) sha256_ctx;
    context_ = context;
    if (context != nullptr) {
        sha256_init(context);
    }
}

// Deleting null does nothing and the pointer is cleared, so release may be called again.
void Sha256::release() {
    delete static_cast<sha256_ctx*>(context_);
    context_ = nullptr;
}

void Sha256::add(const void* bytes, std::size_t count) {
    if (context_ != nullptr) {
        sha256_update(static_cast<sha256_ctx*>(context_), count,
                      static_cast<const std::uint8_t*>(bytes));
    }
}

bool Sha256::finish_into(unsigned char (&digest)[kDigestBytes]) {
    static_assert(kDigestBytes == SHA256_DIGEST_SIZE);
    if (context_ == nullptr) {
        return false;
    }
    // Nettle also resets the context here, so bytes added afterwards start a new digest.
    sha256_digest(static_cast<sha256_ctx*>(context_), sizeof digest, digest);
    return true;
}

std::optional<fs::path> real_drive_root(char) {
    return std::nullopt;
}

void local_time(std::time_t moment, std::tm& local) {
    localtime_r(&moment, &local);
}

fs::path home_directory() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? fs::path(home) : fs::path();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    if (argc < 1) {
        // With argc at 0 the range below would begin after its end. Otherwise the program's own
        // name, argv[0], is left out.
        return {};
    }
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kvtocvl::platform::native
