#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvtocvl::platform {

enum class OpenMode {
    read,    // existing file, from the start
    write,   // create or truncate
    append,  // create if missing; every write goes to the end
    update,  // existing file, read and write anywhere
};

// One open file. Reads past the end deliver fewer bytes; the caller decides
// what the missing bytes mean. Write failures are remembered and reported by
// finish().
class File {
  public:
    virtual ~File() = default;

    virtual std::size_t read(void* destination, std::size_t count) = 0;
    virtual void write(const void* source, std::size_t count) = 0;
    virtual void seek(std::uint64_t offset) = 0;
    virtual std::uint64_t length() = 0;
    // Cuts the file to `size` bytes (never extends it).
    virtual bool truncate(std::uint64_t size) = 0;
    // Closes the file; a replacement is put in place of the old file only
    // here. False when a write failed, in which case an old file stays as it
    // was. A file destroyed without finish() is closed, and a replacement is
    // discarded.
    virtual bool finish() = 0;
};

// Every file the tool touches is named by a DOS name and opened through here.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // nullptr when the file cannot be opened in that mode.
    virtual std::unique_ptr<File> open(const std::string& dos_name, OpenMode mode) = 0;
    // A new file that replaces `dos_name` atomically when finished; nullptr
    // when it cannot be created.
    virtual std::unique_ptr<File> replace(const std::string& dos_name) = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;
    // True when the file is gone afterwards (also when there was none).
    virtual bool remove(const std::string& dos_name) = 0;
};

}  // namespace kvtocvl::platform
