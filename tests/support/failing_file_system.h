// FailingFileSystem: the host file system with one chosen open
// or write failing (a missing file, a full disk).
// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/run.h"
#include "core/run_context.h"
#include "support/board.h"
#include "support/forwarding_file_system.h"
#include "vfs/file_system.h"
#include "vfs/host_file_system.h"

namespace kvtocvl::testing {

// Opens files through the host, except that the n-th open of a chosen name
// in a chosen mode fails, or gives a file whose writes fail once `budget`
// bytes have been written (a full disk). A replacement counts as an open for
// writing.
class FailingFileSystem : public ForwardingFileSystem {
  public:
    enum class Failure { open, write };

    FailingFileSystem(vfs::FileSystem& host, std::string dos_name, vfs::OpenMode mode, int nth,
                      Failure failure, std::size_t budget = 0)
        : ForwardingFileSystem(host),
          name_(std::move(dos_name)),
          mode_(mode),
          nth_(nth),
          failure_(failure),
          budget_(budget) {}

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        if (dos_name == name_ && mode == mode_ && ++seen_ == nth_) {
            if (failure_ == Failure::open) {
                return refused(dos_name);
            }
            return full_disk(host_.open(dos_name, mode));
        }
        return host_.open(dos_name, mode);
    }
    Opened replace(const std::string& dos_name, const vfs::ReplaceOptions& options = {}) override {
        if (dos_name == name_ && mode_ == vfs::OpenMode::write && ++seen_ == nth_) {
            if (failure_ == Failure::open) {
                return refused(dos_name);
            }
            return full_disk(host_.replace(dos_name, options));
        }
        return host_.replace(dos_name, options);
    }

    // The reason a failed open gives.
    static std::string reason_for(const std::string& dos_name) {
        return "cannot open " + dos_name + ": Permission denied";
    }

  private:
    static Opened refused(const std::string& dos_name) {
        return kvtocvl::fail(reason_for(dos_name));
    }
    Opened full_disk(Opened file) const {
        if (!file) {
            return file;
        }
        return std::unique_ptr<vfs::File>(std::make_unique<FullDisk>(*std::move(file), budget_));
    }

    class FullDisk : public ForwardingFile {
      public:
        FullDisk(std::unique_ptr<vfs::File> inner, std::size_t budget)
            : ForwardingFile(std::move(inner)), budget_(budget) {}
        Status write(const void* source, std::size_t count) override {
            std::size_t taken = std::min(count, budget_);
            Status written = inner_->write(source, taken);
            budget_ -= taken;
            if (taken < count) {
                failed_ = true;
                return no_space();
            }
            return written;
        }
        // Like a real file after a failed write: closed with what reached it, and
        // a replacement discarded.
        Status finish() override {
            if (failed_) {
                inner_.reset();
                return no_space();
            }
            return inner_->finish();
        }

      private:
        static kvtocvl::Failure no_space() { return kvtocvl::fail("No space left on device"); }

        std::size_t budget_;
        bool failed_ = false;
    };

    std::string name_;
    vfs::OpenMode mode_;
    int nth_;
    int seen_ = 0;
    Failure failure_;
    std::size_t budget_;
};

// Opens files through the host and makes the n-th call of one kind fail,
// counted over every file of the run (a replacement counts as an open): an
// open gives nullptr, a read, seek or size query reports an I/O error, a
// write fails as on a full disk. With nth 0 nothing fails and the calls are
// only counted. Only that one call fails; the file works on after it.
class FaultyFileSystem : public ForwardingFileSystem {
  public:
    enum class Kind { open, read, seek, size, write };
    static constexpr int kKinds = 5;

    FaultyFileSystem(vfs::FileSystem& host, Kind kind, int nth)
        : ForwardingFileSystem(host), kind_(kind), nth_(nth) {}

    int calls(Kind kind) const { return calls_[static_cast<int>(kind)]; }
    bool fired() const { return fired_; }
    // The DOS name of the file whose call failed.
    const std::string& fired_on() const { return fired_on_; }

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        if (fails(Kind::open, dos_name)) {
            return kvtocvl::fail("cannot open " + dos_name + ": Input/output error");
        }
        return faulty(dos_name, host_.open(dos_name, mode));
    }
    Opened replace(const std::string& dos_name, const vfs::ReplaceOptions& options = {}) override {
        if (fails(Kind::open, dos_name)) {
            return kvtocvl::fail("cannot replace " + dos_name + ": Input/output error");
        }
        return faulty(dos_name, host_.replace(dos_name, options));
    }

  private:
    Opened faulty(const std::string& dos_name, Opened file) {
        if (!file) {
            return file;
        }
        return std::unique_ptr<vfs::File>(
            std::make_unique<Faulty>(*this, dos_name, *std::move(file)));
    }

    bool fails(Kind kind, const std::string& dos_name) {
        bool hit = ++calls_[static_cast<int>(kind)] == nth_ && kind == kind_;
        if (hit) {
            fired_ = true;
            fired_on_ = dos_name;
        }
        return hit;
    }

    class Faulty : public ForwardingFile {
      public:
        Faulty(FaultyFileSystem& owner, std::string name, std::unique_ptr<vfs::File> inner)
            : ForwardingFile(std::move(inner)), owner_(owner), name_(std::move(name)) {}
        Result<std::size_t> read(void* destination, std::size_t count) override {
            if (owner_.fails(Kind::read, name_)) {
                return injected();
            }
            return inner_->read(destination, count);
        }
        Status write(const void* source, std::size_t count) override {
            if (owner_.fails(Kind::write, name_)) {
                write_failed_ = true;
                return injected();
            }
            return inner_->write(source, count);
        }
        Status seek(std::uint64_t offset) override {
            if (owner_.fails(Kind::seek, name_)) {
                return injected();
            }
            return inner_->seek(offset);
        }
        Result<std::uint64_t> length() override {
            if (owner_.fails(Kind::size, name_)) {
                return injected();
            }
            return inner_->length();
        }
        Status finish() override {
            if (write_failed_) {
                inner_.reset();  // closed with what reached it; a replacement discarded
                return injected();
            }
            return inner_->finish();
        }

      private:
        static kvtocvl::Failure injected() { return kvtocvl::fail("Input/output error"); }

        FaultyFileSystem& owner_;
        std::string name_;
        bool write_failed_ = false;
    };

    Kind kind_;
    int nth_;
    int calls_[kKinds] = {};
    bool fired_ = false;
    std::string fired_on_;
};

// A run context on the board (after the version gate) whose files go
// through `wrap` of the board's host file system.
class WrappedRun {
  public:
    using Wrap = std::function<std::unique_ptr<vfs::FileSystem>(vfs::FileSystem&)>;

    WrappedRun(Board& board, const Wrap& wrap)
        : host_(board.root() / "CVL", vfs::HostFileSystem::Mounts{{'C', board.root()}},
                &board.console),
          fs_(wrap ? wrap(host_) : nullptr),
          ctx_(fs_ ? *fs_ : static_cast<vfs::FileSystem&>(host_), board.console, board.memory) {
        // The fixture boards pass the gate; a test that breaks it looks at the listing.
        (void)discover_board(ctx_, "C:\\KAVRIN");
        board.console.clear();
    }
    RunContext& context() { return ctx_; }

  private:
    vfs::HostFileSystem host_;
    std::unique_ptr<vfs::FileSystem> fs_;
    RunContext ctx_;
};

}  // namespace kvtocvl::testing
