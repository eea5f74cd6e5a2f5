// The host calls that differ between POSIX and Windows: streams on host paths,
// exclusive temporary files, flushing and atomic replacement, sizes, and the
// program's arguments and home directory as UTF-8.
// Platform layer: one implementation per host (native_file_posix.cpp, native_file_windows.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kvtocvl::platform::native {

// The program keeps host names as UTF-8 strings; these convert between them
// and host paths (wide on Windows, the bytes as they are on POSIX).
std::filesystem::path path_from_utf8(const std::string& text);
std::string utf8_of(const std::filesystem::path& path);

// std::fopen on a host path; nullptr on failure.
std::FILE* open_stream(const std::filesystem::path& path, const char* mode);

// Creates a new file exclusively, its name the UTF-8 `pattern` with the
// trailing "XXXXXX" replaced (in place) by random characters; the open
// descriptor, or -1.
int make_temporary(char* pattern);
std::FILE* open_descriptor(int descriptor, const char* mode);
void close_descriptor(int descriptor);

// Gives the new file behind `descriptor` the permission bits of `target`, or
// those of a new file when there is no target. Nothing to do on Windows.
void copy_replacement_mode(int descriptor, const std::filesystem::path& target);

// Writes the stream's buffers and the file's data through to the disk.
bool flush_to_disk(std::FILE* stream);

// Moves `from` over `to` in one step: `to` is either the old or the new file.
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::error_code& error);

// The size of the open file behind `stream` (flushed first by the caller).
bool stream_size(std::FILE* stream, std::uint64_t& size);
bool truncate(std::FILE* stream, std::uint64_t size);
bool seek(std::FILE* stream, std::uint64_t offset);

// The root of real drive `letter` (an upper-case letter) where the host has
// drive letters (Windows); nullopt elsewhere.
std::optional<std::filesystem::path> real_drive_root(char letter);

// The user's home directory (HOME, or USERPROFILE on Windows); empty if unknown.
std::filesystem::path home_directory();

// The program's arguments without its name, as UTF-8 (on Windows taken from
// the wide command line, so that any folder name survives).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace kvtocvl::platform::native
