// ForwardingFile: a file that hands every call to the file below it, for
// wrappers that change only some calls.
// File-system layer: uses the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "vfs/file_system.h"

namespace kvtocvl::vfs {

class ForwardingFile : public File {
  public:
    explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

    Result<std::size_t> read(void* destination, std::size_t count) override {
        return inner_->read(destination, count);
    }
    Status write(const void* source, std::size_t count) override {
        return inner_->write(source, count);
    }
    Status seek(std::uint64_t offset) override { return inner_->seek(offset); }
    Result<std::uint64_t> length() override { return inner_->length(); }
    Status truncate(std::uint64_t size) override { return inner_->truncate(size); }
    Status finish() override { return inner_->finish(); }
    void expect_sequential_reads() override { inner_->expect_sequential_reads(); }

  protected:
    std::unique_ptr<File> inner_;
};

}  // namespace kvtocvl::vfs
