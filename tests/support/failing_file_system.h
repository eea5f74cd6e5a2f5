#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "app/run.h"
#include "core/run_context.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "support/board.h"

namespace kvtocvl::testing {

// Opens files through the host, except that the n-th open of a chosen name
// in a chosen mode fails, or gives a file whose writes fail once `budget`
// bytes have been written (a full disk). A replacement counts as an open for
// writing.
class FailingFileSystem : public platform::FileSystem {
  public:
    enum class Failure { open, write };

    FailingFileSystem(platform::FileSystem& host, std::string dos_name, platform::OpenMode mode,
                      int nth, Failure failure, std::size_t budget = 0)
        : host_(host),
          name_(std::move(dos_name)),
          mode_(mode),
          nth_(nth),
          failure_(failure),
          budget_(budget) {}

    std::unique_ptr<platform::File> open(const std::string& dos_name,
                                         platform::OpenMode mode) override {
        if (dos_name == name_ && mode == mode_ && ++seen_ == nth_) {
            if (failure_ == Failure::open) {
                return nullptr;
            }
            std::unique_ptr<platform::File> file = host_.open(dos_name, mode);
            return file ? std::make_unique<FullDisk>(std::move(file), budget_) : nullptr;
        }
        return host_.open(dos_name, mode);
    }
    std::unique_ptr<platform::File> replace(const std::string& dos_name) override {
        if (dos_name == name_ && mode_ == platform::OpenMode::write && ++seen_ == nth_) {
            if (failure_ == Failure::open) {
                return nullptr;
            }
            std::unique_ptr<platform::File> file = host_.replace(dos_name);
            return file ? std::make_unique<FullDisk>(std::move(file), budget_) : nullptr;
        }
        return host_.replace(dos_name);
    }
    bool rename(const std::string& from, const std::string& to) override {
        return host_.rename(from, to);
    }
    bool remove(const std::string& dos_name) override { return host_.remove(dos_name); }

  private:
    class FullDisk : public platform::File {
      public:
        FullDisk(std::unique_ptr<platform::File> inner, std::size_t budget)
            : inner_(std::move(inner)), budget_(budget) {}
        std::size_t read(void* destination, std::size_t count) override {
            return inner_->read(destination, count);
        }
        void write(const void* source, std::size_t count) override {
            std::size_t taken = std::min(count, budget_);
            inner_->write(source, taken);
            budget_ -= taken;
            failed_ = failed_ || taken < count;
        }
        void seek(std::uint64_t offset) override { inner_->seek(offset); }
        std::uint64_t length() override { return inner_->length(); }
        bool truncate(std::uint64_t size) override { return inner_->truncate(size); }
        // Like a real file after a failed write: closed with what reached it, and
        // a replacement discarded.
        bool finish() override {
            if (failed_) {
                inner_.reset();
                return false;
            }
            return inner_->finish();
        }

      private:
        std::unique_ptr<platform::File> inner_;
        std::size_t budget_;
        bool failed_ = false;
    };

    platform::FileSystem& host_;
    std::string name_;
    platform::OpenMode mode_;
    int nth_;
    int seen_ = 0;
    Failure failure_;
    std::size_t budget_;
};

// A run context on the board (after the version gate) whose files go
// through `wrap` of the board's host file system.
class WrappedRun {
  public:
    using Wrap = std::function<std::unique_ptr<platform::FileSystem>(platform::FileSystem&)>;

    WrappedRun(Board& board, const Wrap& wrap)
        : host_(board.root() / "CVL", platform::HostFileSystem::Mounts{{'C', board.root()}},
                &board.console),
          fs_(wrap ? wrap(host_) : nullptr),
          ctx_(fs_ ? *fs_ : static_cast<platform::FileSystem&>(host_), board.console,
               board.memory) {
        // The fixture boards pass the gate; a test that breaks it looks at the listing.
        (void)discover_board(ctx_, "C:\\KAVRIN");
        board.console.clear();
    }
    RunContext& context() { return ctx_; }

  private:
    platform::HostFileSystem host_;
    std::unique_ptr<platform::FileSystem> fs_;
    RunContext ctx_;
};

}  // namespace kvtocvl::testing
