// ForwardingFile: a file that hands every call to the file below it, for
// wrappers that change only some calls.
// File-system layer: uses the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vfs/file_system.h"

namespace kvtocvl::vfs {

class ForwardingFile : public File {
  public:
    explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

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
    // Empty once the file below is gone (a wrapper may close it early).
    std::string error() const override { return inner_ ? inner_->error() : std::string(); }

  protected:
    std::unique_ptr<File> inner_;
};

}  // namespace kvtocvl::vfs
