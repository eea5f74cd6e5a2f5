// The Windows host calls behind native_file.h: wide names throughout,
// CreateFileW for exclusive temporary files, MoveFileExW for replacement,
// GetDiskFreeSpaceExW for free space, CNG for SHA-256.
// Platform layer: uses the standard library, the C runtime and the Win32 API.
#include "platform/native_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bcrypt.h>  // after windows.h, which they need
#include <shellapi.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <random>

namespace kvtocvl::platform::native {

namespace fs = std::filesystem;

namespace {

// The program's names are UTF-8. A name that is not (one read from a DOS
// file, in the DOS code page) is taken in the OEM code page, as the DOS
// programs' names are on Windows.
std::wstring wide_of(const std::string& text) {
    // MultiByteToWideChar treats a length of 0 as an error, so an empty text is answered before
    // any call.
    if (text.empty()) {
        return {};
    }
    UINT code_page = CP_UTF8;
    // Makes the conversion fail on bytes that are not UTF-8 instead of replacing them. That
    // failure is what leads to the second code page.
    DWORD flags = MB_ERR_INVALID_CHARS;
    int size = static_cast<int>(text.size());
    // The first call only measures; the text is converted further down with the same code page and
    // flags, so the length found here fits exactly.
    int length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
    if (length <= 0) {
        code_page = CP_OEMCP;
        flags = 0;
        length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
    }
    return wide;
}

// Measures first, then converts. With flags of 0 a lone surrogate, which a Windows file name may
// contain, does not make the call fail but comes out as the replacement character, so such a name
// does not convert back to itself.
std::string utf8_of_wide(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                            length, nullptr, nullptr);
    }
    return text;
}

// The handle still belongs to the stream: it must not be closed by itself and is good only until
// fclose.
HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// The same rule as on POSIX, with the signed 64-bit type that _chsize_s and _fseeki64 take: a
// value above 9223372036854775807 is refused with EOVERFLOW before the cast could make it
// negative.
bool fits_offset(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
        errno = EOVERFLOW;
        return false;
    }
    return true;
}

// A Win32 call's failure in errno, for the callers that report errno.
bool win32_succeeded(BOOL result) {
    if (!result) {
        // Only a full disk keeps its own meaning; the other Win32 errors become EIO. GetLastError
        // has to be read straight after the call that failed, so nothing may come between the two.
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    }
    return result != 0;
}

// _read and _write do not take a count above INT_MAX. A request for 3000000000 bytes is cut to
// 2147483647, and the caller sees a short count and goes on with the rest.
unsigned int chunk_of(std::size_t count) {
    return static_cast<unsigned int>(count < INT_MAX ? count : INT_MAX);
}

}  // namespace

fs::path path_from_utf8(const std::string& text) {
    return fs::path(wide_of(text));
}

std::string utf8_of(const fs::path& path) {
    return utf8_of_wide(path.native());
}

std::string reason_of(const std::error_code& error) {
    // Two kinds of number arrive here: errno values in the generic category and Win32 codes in the
    // system category. The same number means different things in each, so the category decides
    // which table is asked.
    if (error.category() != std::system_category()) {
        return std::strerror(error.value());
    }
    LPWSTR buffer = nullptr;
    // With ALLOCATE_BUFFER the system makes the buffer and stores its address through the
    // argument, hence the cast of a pointer to a pointer. IGNORE_INSERTS leaves placeholders such
    // as %1 as they are, since no arguments are passed for them.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<LPWSTR>(&buffer), 0,
        nullptr);
    if (length == 0 || buffer == nullptr) {
        return "system error " + std::to_string(error.value());
    }
    std::wstring text(buffer, length);
    // The text has been copied by now, and the buffer came from the system's allocator, so
    // LocalFree is what gives it back.
    LocalFree(buffer);
    // The system's sentence without its full stop and line end, to go inside one.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    return utf8_of_wide(text);
}

std::FILE* open_stream(const fs::path& path, const char* mode) {
    return _wfopen(path.c_str(), wide_of(mode).c_str());
}

// Only a file on a disk is opened: a folder, a device name (NUL, CON, COM1)
// or a pipe is refused, looked at before the open and again after it.
std::FILE* open_regular_file(const fs::path& path, std::string& not_regular) {
    // As on POSIX, a null result with this string filled says what the entry is, and with it empty
    // leaves the reason in errno.
    not_regular.clear();
    struct _stat64 named {};
    if (_wstat64(path.c_str(), &named) != 0) {
        return nullptr;
    }
    // The type is a field of several bits, not one flag each, so it is masked out and compared
    // whole.
    if ((named.st_mode & _S_IFMT) != _S_IFREG) {
        not_regular = (named.st_mode & _S_IFMT) == _S_IFDIR ? "a directory" : "a device";
        return nullptr;
    }
    std::FILE* stream = _wfopen(path.c_str(), L"rb");
    if (stream == nullptr) {
        return nullptr;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // The stat went by name; this asks the handle that was really opened, and turns away what is
    // not on a disk.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(stream);
        not_regular = "a device";
        return nullptr;
    }
    return stream;
}

Result<std::FILE*> open_file(const fs::path& path, const char* mode, bool follow_links) {
    auto cannot_open = [&](const std::string& reason) {
        return fail("cannot open " + utf8_of(path) + ": " + reason);
    };
    if (!follow_links) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        // A failed query is not reported here, since the file may not exist yet and the open below
        // may create it. The attributes are those of the entry itself, not of what a link points
        // to.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return cannot_open("it is a symbolic link");
        }
    }
    // Windows refuses to open a folder with "Permission denied": say what it is.
    struct _stat64 named {};
    if (_wstat64(path.c_str(), &named) == 0 && (named.st_mode & _S_IFMT) == _S_IFDIR) {
        return cannot_open(std::strerror(EISDIR));
    }
    std::FILE* stream = _wfopen(path.c_str(), wide_of(mode).c_str());
    if (stream == nullptr) {
        return cannot_open(std::strerror(errno));
    }
    struct _stat64 info {};
    if (_fstat64(_fileno(stream), &info) != 0) {
        // fclose may change errno, so the reason is kept before the stream is closed.
        int failure = errno;
        std::fclose(stream);
        return cannot_open(std::strerror(failure));
    }
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    // Both tests are made on the open stream, so they hold for the file that will be used,
    // whatever the name leads to by now.
    if ((info.st_mode & _S_IFMT) != _S_IFREG || GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(stream);
        return cannot_open((info.st_mode & _S_IFMT) == _S_IFDIR
                               ? std::strerror(EISDIR)
                               : "it is not a regular file (a device or a pipe)");
    }
    return stream;
}

Result<std::vector<std::string>> list_directory(const fs::path& directory) {
    WIN32_FIND_DATAW found{};
    // The search takes a pattern, not a folder, so "*" is added: "data" becomes "data\*". An empty
    // path leaves just "*", which lists the current folder.
    HANDLE search = FindFirstFileW((directory / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return fail(
            "cannot list " + utf8_of(directory) + ": " +
            reason_of(std::error_code(static_cast<int>(GetLastError()), std::system_category())));
    }
    std::vector<std::string> names;
    try {
        // FindFirstFileW has already filled in the first entry, so the body runs once before
        // FindNextFileW is asked for another.
        do {
            std::wstring name(found.cFileName);
            if (name != L"." && name != L"..") {
                names.push_back(utf8_of_wide(name));
            }
        } while (FindNextFileW(search, &found));
    } catch (const std::bad_alloc&) {
        // The search handle has no owner that would close it when storing a name throws, so it is
        // closed on this path too.
        FindClose(search);
        return fail("cannot list " + utf8_of(directory) + ": out of memory");
    }
    // Read before FindClose, which may change it. FindNextFileW ends the loop both at the end and
    // on an error, and only ERROR_NO_MORE_FILES means that the list is complete.
    DWORD failure = GetLastError();
    FindClose(search);
    if (failure != ERROR_NO_MORE_FILES) {
        return fail("cannot list " + utf8_of(directory) + ": " +
                    reason_of(std::error_code(static_cast<int>(failure), std::system_category())));
    }
    return names;
}

int create_exclusive(const fs::path& path) {
    // _O_EXCL with _O_CREAT fails if the name is taken. _O_BINARY keeps the C runtime from turning
    // each line feed into two characters, and _O_NOINHERIT keeps the descriptor from child
    // processes.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int open_for_reading(const fs::path& path) {
    // Without _O_BINARY, text mode would change line ends and take a Ctrl-Z byte for the end of
    // the file.
    return _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long read_some(int descriptor, void* destination, std::size_t count) {
    return _read(descriptor, destination, chunk_of(count));
}

long long write_some(int descriptor, const void* source, std::size_t count) {
    return _write(descriptor, source, chunk_of(count));
}

bool sync_descriptor(int descriptor) {
    return win32_succeeded(FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))));
}

bool close_descriptor(int descriptor) {
    return _close(descriptor) == 0;
}

// Does the work of mkstemp: the last six characters of pattern are overwritten in place, whatever
// they were, and on success the buffer holds the name of the file made. The descriptor returned is
// open for reading and writing.
int make_temporary(char* pattern) {
    std::size_t length = std::strlen(pattern);
    const std::size_t random_length = 6;
    if (length < random_length) {
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    // sizeof counts the closing zero, so the array of 36 characters has size 37 and the last index
    // is 35. The range includes both ends, hence the 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - random_length; i < length; ++i) {
            pattern[i] = letters[pick(seed)];
        }
        // CREATE_NEW makes the check and the creation one step, so two processes that pick the
        // same name cannot both get it. Sharing for delete lets the file be renamed or removed
        // while it is open.
        HANDLE handle = CreateFileW(wide_of(pattern).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            // Only a name already taken is worth another draw. Other errors, such as a missing
            // folder, would come back for each name, so they end the search at once.
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return -1;
        }
        // On success the descriptor owns the handle, and _close closes both.
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
        // The file exists by now but no descriptor leads to it, so the handle is closed and the
        // file removed before the failure is returned.
        if (descriptor < 0) {
            CloseHandle(handle);
            DeleteFileW(wide_of(pattern).c_str());
        }
        return descriptor;
    }
    return -1;
}

std::FILE* open_descriptor(int descriptor, const char* mode) {
    return _fdopen(descriptor, mode);
}

Result<FileFacts> file_facts(const fs::path& path, bool follow_links) {
    // Without following, a reparse point (a symbolic link or a junction)
    // is itself what is there.
    if (!follow_links) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            FileFacts facts;
            facts.kind = FileFacts::Kind::other;
            facts.symbolic_link = true;
            return facts;
        }
    }
    struct _stat64 info {};
    if (_wstat64(path.c_str(), &info) != 0) {
        // As on POSIX, nothing being there is an answer with default facts, while other errors are
        // reported as failures.
        if (errno == ENOENT || errno == ENOTDIR) {
            return FileFacts{};
        }
        return fail("cannot tell whether " + utf8_of(path) + " exists: " + std::strerror(errno));
    }
    FileFacts facts;
    facts.kind = (info.st_mode & _S_IFMT) == _S_IFREG   ? FileFacts::Kind::regular
                 : (info.st_mode & _S_IFMT) == _S_IFDIR ? FileFacts::Kind::directory
                                                        : FileFacts::Kind::other;
    facts.size = static_cast<std::uint64_t>(info.st_size);
    // st_mtime holds whole seconds, so the result is a multiple of 1000000000: 5 s gives
    // 5000000000. Mode, owner and group are not set here and keep their defaults.
    facts.modified = static_cast<std::int64_t>(info.st_mtime) * 1000000000;
    return facts;
}

// The second argument, which asks for access by the owner only, has no effect here.
std::error_code make_directory(const fs::path& path, bool) {
    // A new folder takes its parent's inherited access rights.
    if (_wmkdir(path.c_str()) != 0) {
        return std::error_code(errno, std::generic_category());
    }
    return {};
}

void remove_file(const fs::path& path) noexcept {
    _wunlink(path.c_str());
}

void remove_file(const char* utf8_name) noexcept {
    // Converting the name allocates memory and may throw, and an exception leaving a noexcept
    // function would end the program.
    try {
        _wunlink(wide_of(utf8_name).c_str());
    } catch (const std::bad_alloc&) {
        // The temporary file stays; nothing else can be done without memory.
    }
}

bool set_ownership(int, std::uint32_t, std::int64_t, std::int64_t) {
    return true;  // a file takes its folder's inherited access rights
}

bool set_modified_time(const fs::path& path, std::int64_t modified) {
    // FILETIME counts 100 ns from 1601.
    constexpr std::int64_t kFrom1601 = 116444736000000000;
    // Nanoseconds become units of 100 ns, dropping the last two digits, and the start moves from
    // 1970 to 1601. One second, 1000000000, gives 10000000 units and so 116444736010000000.
    const std::int64_t ticks = modified / 100 + kFrom1601;
    // Asks only for the right to change attributes and shares everything, so a file that others
    // have open for reading or writing can still be dated.
    HANDLE handle = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Callers look at errno, which CreateFileW does not set. The same value stands for
        // whatever reason the open failed.
        errno = EACCES;
        return false;
    }
    FILETIME written{};
    // FILETIME is two 32-bit halves, so the count is split: the low 32 bits here, the rest in the
    // line after.
    written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // The two null arguments leave the creation and last access times unchanged.
    bool set = win32_succeeded(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    return set;
}

bool set_replacement_permissions(int, const fs::path&, const fs::path&, bool) {
    // A new file takes the folder's inherited access rights; there are no
    // permission bits to carry over.
    return true;
}

// Names match here without regard to case, so the folder is asked how it spells the entry: given
// "README.TXT" the result may be "ReadMe.txt". When nothing is found, the name comes back as
// given.
fs::path stored_name(const fs::path& path) {
    fs::path given = path.filename();
    if (given.native().find_first_of(L"*?") != std::wstring::npos) {
        return given;  // a pattern to FindFirstFileW, not a name
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return given;
    }
    // Only the first match is needed, and its name is already in found, so the search can be
    // closed before it is used.
    FindClose(search);
    return fs::path(found.cFileName);
}

std::optional<DirectoryTimes> directory_times(const fs::path& directory) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(directory.c_str(), GetFileExInfoStandard, &info)) {
        return std::nullopt;
    }
    ULARGE_INTEGER written{};
    written.LowPart = info.ftLastWriteTime.dwLowDateTime;
    written.HighPart = info.ftLastWriteTime.dwHighDateTime;
    // These are units of 100 ns from 1601, not the nanoseconds from 1970 used on POSIX, so they
    // are fit for comparing with one another and not with FileFacts::modified. The second value is
    // a constant 0.
    return DirectoryTimes{static_cast<std::int64_t>(written.QuadPart), 0};
}

void sync_directory(const fs::path&) noexcept {
    // replace_file writes its rename through; NTFS logs a folder's changes.
}

// A file opened with no sharing at all: a second opener, in this process or
// another, fails with a sharing violation until the handle is closed. The
// file made (or taken) with `create` is marked delete-on-close, so the
// system removes it when the lock goes, also when the process is killed. A
// reparse point (a symbolic link or a junction) in its place is refused, and
// the open itself never follows one: were a link put there in between, the
// link, not its target, would be what goes on close.
int lock_file(const fs::path& path, bool create, LockOutcome& outcome, std::error_code& error) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            outcome = LockOutcome::link;
            return -1;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            outcome = LockOutcome::not_regular;
            return -1;
        }
    }
    // Delete-on-close needs the DELETE right on the handle, so it is asked for only with create.
    // Without create the file is opened for reading and stays when the handle closes.
    const DWORD access = GENERIC_READ | (create ? DELETE : 0);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT |
                        (create ? FILE_FLAG_DELETE_ON_CLOSE : 0);
    // The sharing argument of 0 is the lock itself. OPEN_ALWAYS takes a file left behind as
    // readily as it makes a new one; OPEN_EXISTING never makes one.
    HANDLE handle = CreateFileW(path.c_str(), access, 0, nullptr,
                                create ? OPEN_ALWAYS : OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        // Either error means that someone else has the file open, which is an expected outcome and
        // not a failure. The Win32 code is still passed on in error.
        if (failure == ERROR_SHARING_VIOLATION || failure == ERROR_LOCK_VIOLATION) {
            outcome = LockOutcome::busy;
        } else if (!create && (failure == ERROR_FILE_NOT_FOUND)) {
            outcome = LockOutcome::absent;
        } else {
            outcome = LockOutcome::failed;
        }
        error = std::error_code(static_cast<int>(failure), std::system_category());
        return -1;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        outcome = LockOutcome::not_regular;
        return -1;
    }
    // From here the descriptor owns the handle, so the lock lasts until unlock_file closes the
    // descriptor.
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (descriptor < 0) {
        // errno is read before CloseHandle can disturb it. With create, closing the handle also
        // removes the file.
        error = std::error_code(errno, std::generic_category());
        CloseHandle(handle);
        outcome = LockOutcome::failed;
        return -1;
    }
    outcome = LockOutcome::held;
    return descriptor;
}

// Path and remove are not needed: whether the file goes was settled when lock_file opened it.
std::error_code unlock_file(int descriptor, const fs::path&, bool) noexcept {
    _close(descriptor);  // a file locked with `create` goes with its handle
    return {};
}

std::int64_t effective_user() {
    // There is no numeric user id to give here, so the value is one that no real id has.
    return -1;
}

bool is_writable(const fs::path& path) {
    return _waccess(path.c_str(), 2) == 0;  // 2: write permission
}

bool flush_to_disk(std::FILE* stream) {
    // The stream's own buffer goes to the system first, since FlushFileBuffers knows nothing of
    // it. The second step's failure is put into errno by win32_succeeded.
    return std::fflush(stream) == 0 && win32_succeeded(FlushFileBuffers(handle_of(stream)));
}

void start_writeback(std::FILE*) noexcept {}  // FlushFileBuffers would wait

void replace_file(const fs::path& from, const fs::path& to, std::error_code& error) {
    // WRITE_THROUGH returns only once the move is on the disk, which is why sync_directory has
    // nothing to do. Copying is not allowed by the flags, so a move to another volume fails.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error.clear();
    } else {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    }
}

std::optional<std::uint64_t> stream_size(std::FILE* stream) {
    struct _stat64 info {};
    // Bytes still in the stream's buffer are not part of this size.
    if (_fstat64(_fileno(stream), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool truncate(std::FILE* stream, std::uint64_t size) {
    if (!fits_offset(size)) {
        return false;
    }
    errno_t failure = _chsize_s(_fileno(stream), static_cast<__int64>(size));
    // _chsize_s returns its error code, which is put into errno so that a failure reads the same
    // as on POSIX.
    if (failure != 0) {
        errno = failure;
        return false;
    }
    return true;
}

bool seek(std::FILE* stream, std::uint64_t offset) {
    return fits_offset(offset) && _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::optional<std::uint64_t> free_space(const fs::path& path) {
    // The call takes a folder; a file stands for the folder that holds it.
    std::error_code error;
    // The path need not exist: "out\a.txt" asks about "out", and a bare "a.txt" has an empty
    // parent, which becomes "." below. An error from is_directory counts as "not a folder".
    fs::path folder = fs::is_directory(path, error) ? path : path.parent_path();
    if (folder.empty()) {
        folder = L".";
    }
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may still use, so a disk quota lowers it. The
    // totals are not asked for.
    if (!win32_succeeded(GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
}

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return;
    }
    // Stored before the hash is made, so that release can close the provider if the next step
    // fails.
    provider_ = provider;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
        release();
        return;
    }
    context_ = hash;
}

// The hash is destroyed before the provider it was made from. Each pointer is cleared once freed,
// so release can follow a half-finished constructor or a failed add, and can be called twice.
void Sha256::release() {
    if (context_ != nullptr) {
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(context_));
        context_ = nullptr;
    }
    if (provider_ != nullptr) {
        BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(provider_), 0);
        provider_ = nullptr;
    }
}

void Sha256::add(const void* bytes, std::size_t count) {
    // The CNG call takes a pointer to non-const bytes although it only reads them, hence the
    // const_cast.
    auto* data = static_cast<PUCHAR>(const_cast<void*>(bytes));
    while (context_ != nullptr && count > 0) {
        // The call counts in 32 bits, so larger input goes in pieces: 5000000000 bytes are hashed
        // as 4294967295 and then 705032705.
        ULONG chunk = static_cast<ULONG>(count < ULONG_MAX ? count : ULONG_MAX);
        if (!BCRYPT_SUCCESS(
                BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context_), data, chunk, 0))) {
            // Clears context_, which ends the loop and makes finish_into return false. A digest
            // that lacks some of the bytes is thus never handed out.
            release();
        }
        data += chunk;
        count -= chunk;
    }
}

bool Sha256::finish_into(unsigned char (&digest)[kDigestBytes]) {
    // The size passed has to match the digest length of the algorithm exactly. A finished hash
    // takes no more data, so this is the last call on the object.
    return context_ != nullptr &&
           BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context_), digest,
                                           sizeof digest, 0));
}

std::optional<fs::path> real_drive_root(char letter) {
    // The letter is not checked and the drive need not exist: 'C' gives "C:\". The backslash
    // matters, because "C:" alone means the current folder on that drive.
    return fs::path(std::wstring{static_cast<wchar_t>(letter), L':', L'\\'});
}

void local_time(std::time_t moment, std::tm& local) {
    // The Microsoft function takes the result first and the time second, the reverse of
    // localtime_r.
    localtime_s(&local, &moment);
}

fs::path home_directory() {
    // With no buffer the call returns the size needed, including the closing zero; 0 means that
    // the variable is not set.
    DWORD length = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring home(length, L'\0');
    DWORD written = GetEnvironmentVariableW(L"USERPROFILE", home.data(), length);
    // A successful second call returns the length without the closing zero: a value of 10
    // characters gives length 11 and written 10, and the resize drops the zero. If the variable
    // grew in between, written is not below length and the result is an empty path.
    home.resize(written < length ? written : 0);
    return fs::path(home);
}

// argv is passed over because its text is in the process's code page and may have lost characters.
// The wide command line is split anew and turned into UTF-8.
std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        return arguments;
    }
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_of_wide(wide[i]));
    }
    // The array and its strings are one block, so one call frees them all.
    LocalFree(wide);
    return arguments;
}

}  // namespace kvtocvl::platform::native
