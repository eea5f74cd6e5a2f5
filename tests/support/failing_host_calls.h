// FailingHostCalls: the host's own calls below a host file system, with the
// n-th call of one kind failing, and a record of the calls that put files
// and directories on the disk, in their order.
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/native_calls.h"

namespace kvtocvl::testing {

class FailingHostCalls : public platform::native::HostCalls {
  public:
    enum class Call { read, write, flush, sync, close, rename, stat, sync_directory, canonical };
    static constexpr int kCalls = 9;

    // One call the record keeps: what, on which path (and to where, for a
    // rename).
    struct Event {
        Call call;
        std::filesystem::path path;
        std::filesystem::path to;
    };

    // The `nth` call of `call` from now on fails with `error` (nth 0: none).
    void fail(Call call, int nth, int error = EIO) {
        failing_ = call;
        nth_ = nth;
        error_ = error;
        for (int& count : counts_) {
            count = 0;
        }
        fired_ = false;
    }
    int calls(Call call) const { return counts_[static_cast<int>(call)]; }
    bool fired() const { return fired_; }
    // The writes, syncs, renames and directory syncs so far.
    const std::vector<Event>& events() const { return events_; }
    void forget_events() { events_.clear(); }

    std::optional<std::size_t> read(std::FILE* stream, const std::filesystem::path& path,
                                    void* destination, std::size_t count) override {
        if (fails(Call::read)) {
            return std::nullopt;
        }
        return HostCalls::read(stream, path, destination, count);
    }
    bool write(std::FILE* stream, const std::filesystem::path& path, const void* source,
               std::size_t count) override {
        note(Call::write, path);
        return !fails(Call::write) && HostCalls::write(stream, path, source, count);
    }
    bool flush(std::FILE* stream, const std::filesystem::path& path) override {
        return !fails(Call::flush) && HostCalls::flush(stream, path);
    }
    bool sync(std::FILE* stream, const std::filesystem::path& path) override {
        note(Call::sync, path);
        return !fails(Call::sync) && HostCalls::sync(stream, path);
    }
    // The stream goes either way, as a failed fclose leaves it.
    bool close(std::FILE* stream, const std::filesystem::path& path) override {
        bool failed = fails(Call::close);
        bool closed = HostCalls::close(stream, path);
        if (failed) {
            errno = error_;
        }
        return closed && !failed;
    }
    std::error_code rename(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        if (fails(Call::rename)) {
            return std::error_code(error_, std::generic_category());
        }
        std::error_code error = HostCalls::rename(from, to);
        if (!error) {
            events_.push_back({Call::rename, from, to});
        }
        return error;
    }
    Result<platform::native::FileFacts> stat(const std::filesystem::path& path,
                                             bool follow_links) override {
        if (fails(Call::stat)) {
            return kvtocvl::fail("cannot tell whether " + path.string() +
                                 " exists: " + std::generic_category().message(error_));
        }
        return HostCalls::stat(path, follow_links);
    }
    void sync_directory(const std::filesystem::path& directory) override {
        note(Call::sync_directory, directory);
        if (!fails(Call::sync_directory)) {
            HostCalls::sync_directory(directory);
        }
    }
    Result<std::filesystem::path> canonical(const std::filesystem::path& path) override {
        if (fails(Call::canonical)) {
            return kvtocvl::fail("cannot find " + path.string() + ": " +
                                 std::generic_category().message(error_));
        }
        return HostCalls::canonical(path);
    }

  private:
    bool fails(Call call) {
        if (++counts_[static_cast<int>(call)] != nth_ || call != failing_) {
            return false;
        }
        fired_ = true;
        errno = error_;
        return true;
    }
    void note(Call call, const std::filesystem::path& path) {
        // One write event per run of writes to a file.
        if (call == Call::write && !events_.empty() && events_.back().call == Call::write &&
            events_.back().path == path) {
            return;
        }
        events_.push_back({call, path, {}});
    }

    Call failing_ = Call::read;
    int nth_ = 0;
    int error_ = EIO;
    int counts_[kCalls] = {};
    bool fired_ = false;
    std::vector<Event> events_;
};

}  // namespace kvtocvl::testing
