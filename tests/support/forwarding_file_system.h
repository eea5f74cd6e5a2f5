// ForwardingFileSystem: a file system that hands every call to the one below,
// for test wrappers to override what they change; ForwardingFile beside it.
// Test support: may use platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "vfs/file_system.h"
#include "vfs/forwarding_file.h"

namespace kvtocvl::testing {

class ForwardingFileSystem : public vfs::FileSystem {
  public:
    using Opened = Result<std::unique_ptr<vfs::File>>;

    explicit ForwardingFileSystem(vfs::FileSystem& host) : host_(host) {}

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        return host_.open(dos_name, mode);
    }
    Opened replace(const std::string& dos_name, const vfs::ReplaceOptions& options = {}) override {
        return host_.replace(dos_name, options);
    }
    Status rename(const std::string& from, const std::string& to) override {
        return host_.rename(from, to);
    }
    Status remove(const std::string& dos_name) override { return host_.remove(dos_name); }
    Result<vfs::Presence> presence(const std::string& dos_name) override {
        return host_.presence(dos_name);
    }
    Result<std::uint64_t> free_space(const std::string& dos_name) override {
        return host_.free_space(dos_name);
    }
    void sync_directories() override { host_.sync_directories(); }

  protected:
    vfs::FileSystem& host_;
};

// The file wrappers of the tests forward like the tool's own.
using ForwardingFile = vfs::ForwardingFile;

}  // namespace kvtocvl::testing
