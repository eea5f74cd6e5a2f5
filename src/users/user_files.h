// UserFiles: the board's three user files (information file, users file,
// name index) appended to as one unit, link by link, with the journal that
// lets a later run cut them back; LinkGuard takes a link out again.
// Users layer: uses core, vfs and platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/run_context.h"
#include "platform/result.h"
#include "users/user_journal.h"
#include "vfs/file_system.h"
#include "vfs/forwarding_file.h"

namespace kvtocvl {

// Counts the bytes a file accepts, so that a link's appends are checked
// without asking the file system for sizes.
class CountedFile : public vfs::ForwardingFile {
  public:
    using ForwardingFile::ForwardingFile;

    Status write(const void* source, std::size_t count) override;

    // The bytes accepted since the last call.
    std::uint64_t take_accepted() { return std::exchange(accepted_, 0); }

  private:
    std::uint64_t accepted_ = 0;
};

// The three user files, open for appending across the links of a run.
// Before the first append the journal holds their lengths; every link adds
// the same bytes to each file, and a link whose appends a file did not take
// whole is cut back out. Closing puts every file on the disk, then removes
// the journal.
//
// The files buffer their appends, so a write that fails may also lose bytes
// of links before it that were still in a buffer: taking a link out cuts
// every file back to the last link that all three still hold whole. A link
// is checked by the bytes each file took; the files' lengths are asked for
// once, at the end.
class UserFiles {
  public:
    static constexpr std::size_t kCount = kUserFileCount;
    using Names = std::array<std::string, kCount>;  // by UserFile
    using Sizes = std::array<std::uint64_t, kCount>;

    // `growth`: the bytes one link adds to each file.
    UserFiles(RunContext& ctx, Names names, const Sizes& growth)
        : ctx_(ctx), names_(std::move(names)), growth_(growth) {}
    UserFiles(const UserFiles&) = delete;
    UserFiles& operator=(const UserFiles&) = delete;
    ~UserFiles();

    bool is_open() const { return journal_written_; }

    // Opens the three files and puts the journal in place, naming `users`,
    // the link users the run is about to append, in order. What the run has
    // already read from a file is a lower bound on its length: a file shorter
    // than that changed under the run (or, for the information file, is
    // shorter than its header), and no link user is added.
    [[nodiscard]] Status open(const Sizes& at_least, std::vector<std::string> users);

    vfs::File& information_file() { return *files_[kInformationFile]; }
    vfs::File& users_file() { return *files_[kUsersFile]; }
    vfs::File& name_index() { return *files_[kNameIndex]; }

    // After a link's writes: good when each file took the link's bytes
    // whole; the link then counts as added.
    [[nodiscard]] Status confirm();

    // Closes the files and cuts each back to the end of the last link all
    // three hold whole (normally the one before this link).
    void undo();

    // Puts every file on the disk and removes the journal; false when a
    // file's length cannot be told or a file could not be finished, which
    // cuts the files back to the links they hold whole. A file that is
    // shorter than its links make it took bytes it did not keep, somewhere:
    // every file is cut back to its length before the run. One that is
    // longer holds bytes this run did not write (something else appended to
    // it meanwhile): nothing is cut, as that would cut those bytes too.
    // Each finding is a line on standard error.
    [[nodiscard]] bool close();

  private:
    enum class Fit { exact, shorter, longer, unknown };
    Fit holds_its_links(std::size_t i);
    bool take_out_every_link();
    std::uint64_t cut_back(std::uint64_t at_most, const std::string& cut_text,
                           const std::string& failed_text);
    void take_out_lost_links(std::uint64_t kept);
    void keep_links(std::uint64_t kept);

    RunContext& ctx_;
    Names names_;
    Sizes growth_;
    std::array<std::unique_ptr<CountedFile>, kCount> files_;
    Sizes start_{};
    std::uint64_t links_ = 0;  // confirmed by this run
    bool journal_written_ = false;
};

// Takes a link back out unless it was confirmed whole, whatever way the
// appends are left (a false return or an exception).
class LinkGuard {
  public:
    explicit LinkGuard(UserFiles& files) : files_(files) {}
    LinkGuard(const LinkGuard&) = delete;
    LinkGuard& operator=(const LinkGuard&) = delete;
    ~LinkGuard();
    void commit() { committed_ = true; }

  private:
    UserFiles& files_;
    bool committed_ = false;
};

}  // namespace kvtocvl
