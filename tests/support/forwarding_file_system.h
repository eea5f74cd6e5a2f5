// ForwardingFileSystem and ForwardingFile: a file system and a file that hand
// every call to the ones below, for test wrappers to override what they change.
// Test support: may use platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace kvtocvl::testing {

class ForwardingFileSystem : public platform::FileSystem {
  public:
    explicit ForwardingFileSystem(platform::FileSystem& host) : host_(host) {}

    std::unique_ptr<platform::File> open(const std::string& dos_name,
                                         platform::OpenMode mode) override {
        return host_.open(dos_name, mode);
    }
    std::unique_ptr<platform::File> replace(const std::string& dos_name) override {
        return host_.replace(dos_name);
    }
    bool rename(const std::string& from, const std::string& to) override {
        return host_.rename(from, to);
    }
    bool remove(const std::string& dos_name) override { return host_.remove(dos_name); }
    std::optional<std::uint64_t> free_space(const std::string& dos_name) override {
        return host_.free_space(dos_name);
    }

  protected:
    platform::FileSystem& host_;
};

class ForwardingFile : public platform::File {
  public:
    explicit ForwardingFile(std::unique_ptr<platform::File> inner) : inner_(std::move(inner)) {}

    std::optional<std::size_t> read(void* destination, std::size_t count) override {
        return inner_->read(destination, count);
    }
    bool write(const void* source, std::size_t count) override {
        return inner_->write(source, count);
    }
    bool seek(std::uint64_t offset) override { return inner_->seek(offset); }
    std::optional<std::uint64_t> length() override { return inner_->length(); }
    bool truncate(std::uint64_t size) override { return inner_->truncate(size); }
    bool finish() override { return inner_->finish(); }
    void expect_sequential_reads() override { inner_->expect_sequential_reads(); }
    // Empty once the file below is gone (closed by a failing finish()).
    std::string error() const override { return inner_ ? inner_->error() : std::string(); }

  protected:
    std::unique_ptr<platform::File> inner_;
};

}  // namespace kvtocvl::testing
