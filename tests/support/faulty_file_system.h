#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace kvtocvl::testing {

// Stands in front of a real file system and makes chosen files fail: an
// open of a listed name (in any mode) fails, and every write to a file whose
// name is listed in `failing_writes` fails, as on a full disk.
class FaultyFileSystem : public platform::FileSystem {
public:
    explicit FaultyFileSystem(platform::FileSystem& real) : real_(real) {}

    std::set<std::string> failing_opens;
    std::set<std::string> failing_writes;

    std::unique_ptr<platform::File> open(const std::string& dos_name, platform::OpenMode mode) override;
    std::unique_ptr<platform::File> replace(const std::string& dos_name) override;
    bool rename(const std::string& from, const std::string& to) override { return real_.rename(from, to); }

private:
    std::unique_ptr<platform::File> wrap(std::unique_ptr<platform::File> file, const std::string& dos_name);
    platform::FileSystem& real_;
};

}  // namespace kvtocvl::testing
