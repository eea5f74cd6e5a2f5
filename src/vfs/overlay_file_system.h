// OverlayFileSystem: a run that changes nothing on disk. Every file the run
// writes or changes is kept in memory over the host file it stands for.
// File-system layer: uses the standard library only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// The host path a DOS name stands for; nullopt when it cannot stand for one.
using Resolver = std::function<std::optional<std::filesystem::path>(const std::string&)>;

// A file's bytes as a run sees them: the first `base` bytes of the host file
// (read through the file system below) under pages written in this run. Only
// pages that were written are held in memory.
class OverlayContent {
  public:
    static constexpr std::uint64_t kPageSize = 4096;
    // Reads host bytes at an offset, or says why it could not.
    using HostRead = std::function<Result<std::size_t>(std::uint64_t, void*, std::size_t)>;

    OverlayContent() = default;
    explicit OverlayContent(std::uint64_t host_length) : length_(host_length), base_(host_length) {}

    std::uint64_t length() const { return length_; }
    // A failure when a host read under the range failed.
    Result<std::size_t> read(std::uint64_t offset, void* destination, std::size_t count,
                             const HostRead& host) const;
    // A failure when a page under the range could not be read from the host.
    Status write(std::uint64_t offset, const void* source, std::size_t count, const HostRead& host);
    // Cuts the content to `size` bytes (never extends it).
    Status truncate(std::uint64_t size);
    // Drops every host byte and page: an empty file.
    void clear();
    std::size_t bytes_held() const { return pages_.size() * kPageSize; }
    const std::map<std::uint64_t, std::vector<std::uint8_t>>& pages() const { return pages_; }

  private:
    // The page, or why the host bytes under a new one cannot be read.
    Result<std::vector<std::uint8_t>*> page(std::uint64_t index, const HostRead& host);

    std::uint64_t length_ = 0;
    std::uint64_t base_ = 0;  // host bytes below this that no page covers show through
    std::map<std::uint64_t, std::vector<std::uint8_t>> pages_;  // page index -> bytes
};

// What a run changed in one file, as it would be on disk.
struct OverlayChange {
    std::string dos_name;  // the name it was first changed by
    std::filesystem::path host_path;
    bool replaced = false;  // written whole (a replacement or a truncating open)
    bool existed_before = false;
    bool exists_after = true;
    std::uint64_t size_before = 0;
    std::uint64_t size_after = 0;
};

// Reads of files the run has not changed go to the file system below; every
// change (replacements, appends, updates, truncations, renames) stays in
// memory, per resolved host path. Nothing on disk is created, changed or
// touched. Files are found by their host path, or for files this run
// created, by the same path in another ASCII case.
class OverlayFileSystem : public FileSystem {
  public:
    OverlayFileSystem(FileSystem& lower, Resolver resolve);
    ~OverlayFileSystem() override;

    Result<std::unique_ptr<File>> open(const std::string& dos_name, OpenMode mode) override;
    Result<std::unique_ptr<File>> replace(const std::string& dos_name,
                                          const ReplaceOptions& options = {}) override;
    Status rename(const std::string& from, const std::string& to) override;
    // The file is gone for the rest of the run; the host file stays.
    Status remove(const std::string& dos_name) override;
    // As the run sees it: the files it changed as they would be.
    Result<Presence> presence(const std::string& dos_name) override;
    // What the file system below says.
    Result<std::uint64_t> free_space(const std::string& dos_name) override {
        return lower_.free_space(dos_name);
    }

    // Every file whose content or existence the run changed, in the order of
    // their first change.
    std::vector<OverlayChange> changes() const;
    // How many records of `record_size` bytes after `header` bytes differ
    // between the host file and the run's version, among those both hold whole.
    std::uint64_t differing_records(const OverlayChange& change, std::size_t header,
                                    std::size_t record_size);
    // Bytes of file content held in memory.
    std::size_t bytes_held() const;

    struct Entry;

  private:
    Entry* find(const std::filesystem::path& path) const;
    Entry* entry_for_change(const std::string& dos_name, const std::filesystem::path& path,
                            bool create);
    bool can_create(const std::string& dos_name, const std::filesystem::path& path) const;

    FileSystem& lower_;
    Resolver resolve_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;  // by host path
    std::size_t next_order_ = 0;
};

}  // namespace kvtocvl::vfs
