/*
 * Wraps the files of a real file system so that chosen names fail, either at once or when the file
 * is finished. Both ways of opening first look the name up in failing_opens, then send the real
 * file through wrap(), which puts FailingWrites around it if failing_writes lists the name. Names
 * must match exactly, case included.
 */
#include "support/faulty_file_system.h"

namespace kvtocvl::testing {

namespace {

class FailingWrites : public platform::File {
public:
    explicit FailingWrites(std::unique_ptr<platform::File> real) : real_(std::move(real)) {}
    std::size_t read(void* destination, std::size_t count) override { return real_->read(destination, count); }
    // write() returns nothing, so the data is dropped and the failure remembered until finish()
    // reports it.
    void write(const void*, std::size_t) override { failed_ = true; }
    void seek(std::uint64_t offset) override { real_->seek(offset); }
    std::uint64_t length() override { return real_->length(); }
    bool truncate(std::uint64_t size) override { return real_->truncate(size); }
    bool finish() override {
        if (failed_) {
            // real_ is null from here on, so no read, seek, length or truncate may follow.
            real_.reset();  // a replacement is discarded, a plain file closed
            return false;
        }
        return real_->finish();
    }

private:
    std::unique_ptr<platform::File> real_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<platform::File> FaultyFileSystem::wrap(std::unique_ptr<platform::File> file,
                                                       const std::string& dos_name) {
    if (file && failing_writes.count(dos_name) != 0) {
        return std::make_unique<FailingWrites>(std::move(file));
    }
    return file;
}

std::unique_ptr<platform::File> FaultyFileSystem::open(const std::string& dos_name, platform::OpenMode mode) {
    if (failing_opens.count(dos_name) != 0) {
        return nullptr;
    }
    return wrap(real_.open(dos_name, mode), dos_name);
}

std::unique_ptr<platform::File> FaultyFileSystem::replace(const std::string& dos_name) {
    if (failing_opens.count(dos_name) != 0) {
        return nullptr;
    }
    return wrap(real_.replace(dos_name), dos_name);
}

}  // namespace kvtocvl::testing
