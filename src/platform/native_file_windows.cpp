// The Windows host calls behind native_file.h: wide names throughout,
// CreateFileW for exclusive temporary files, MoveFileExW for replacement.
// Platform layer: uses the standard library, the C runtime and the Win32 API.
#include "platform/native_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>
#include <limits>
#include <random>

namespace kvtocvl::platform::native {

namespace fs = std::filesystem;

namespace {

std::wstring wide_of(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                            length);
    }
    return wide;
}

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

HANDLE handle_of(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool fits_offset(std::uint64_t value) {
    return value <= static_cast<std::uint64_t>(std::numeric_limits<__int64>::max());
}

}  // namespace

fs::path path_from_utf8(const std::string& text) {
    return fs::path(wide_of(text));
}

std::string utf8_of(const fs::path& path) {
    return utf8_of_wide(path.native());
}

std::FILE* open_stream(const fs::path& path, const char* mode) {
    return _wfopen(path.c_str(), wide_of(mode).c_str());
}

int make_temporary(char* pattern) {
    std::size_t length = std::strlen(pattern);
    const std::size_t random_length = 6;
    if (length < random_length) {
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = length - random_length; i < length; ++i) {
            pattern[i] = letters[pick(seed)];
        }
        HANDLE handle = CreateFileW(wide_of(pattern).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return -1;
        }
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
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

void close_descriptor(int descriptor) {
    _close(descriptor);
}

void copy_replacement_mode(int, const fs::path&) {
    // A new file takes the folder's inherited access rights; there are no
    // permission bits to carry over.
}

bool flush_to_disk(std::FILE* stream) {
    return std::fflush(stream) == 0 && FlushFileBuffers(handle_of(stream)) != 0;
}

void replace_file(const fs::path& from, const fs::path& to, std::error_code& error) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error.clear();
    } else {
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    }
}

bool stream_size(std::FILE* stream, std::uint64_t& size) {
    struct _stat64 info {};
    if (_fstat64(_fileno(stream), &info) != 0 || info.st_size < 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool truncate(std::FILE* stream, std::uint64_t size) {
    return fits_offset(size) && _chsize_s(_fileno(stream), static_cast<__int64>(size)) == 0;
}

bool seek(std::FILE* stream, std::uint64_t offset) {
    return fits_offset(offset) && _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

std::optional<fs::path> real_drive_root(char letter) {
    return fs::path(std::wstring{static_cast<wchar_t>(letter), L':', L'\\'});
}

fs::path home_directory() {
    DWORD length = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (length == 0) {
        return {};
    }
    std::wstring home(length, L'\0');
    DWORD written = GetEnvironmentVariableW(L"USERPROFILE", home.data(), length);
    home.resize(written < length ? written : 0);
    return fs::path(home);
}

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_of_wide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

}  // namespace kvtocvl::platform::native
