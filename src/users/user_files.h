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

// Gathers the appends to a file in a block of `block_bytes`, handed to the
// file below in one write when the next append would not fit, and before any
// other call or when the file is closed, as a stream hands on its buffer: a
// failure of that write is the failure of the append that set it off, or of
// the call, and finish() reports it again. An append larger than the block
// goes straight on. Counts the bytes the file accepts, so that a link's
// appends are checked without asking the file system for sizes.
class CountedFile : public vfs::ForwardingFile {
  public:
    CountedFile(std::unique_ptr<vfs::File> inner, std::size_t block_bytes);
    CountedFile(const CountedFile&) = delete;
    CountedFile& operator=(const CountedFile&) = delete;
    ~CountedFile() override;

    Status write(const void* source, std::size_t count) override;
    Status seek(std::uint64_t offset) override;
    Result<std::uint64_t> length() override;
    Status truncate(std::uint64_t size) override;
    Status finish() override;

    // The bytes accepted since the last call.
    std::uint64_t take_accepted() { return std::exchange(accepted_, 0); }

  private:
    Status hand_on();

    std::vector<unsigned char> block_;  // reserved whole: appends never move it
    std::size_t block_bytes_;
    std::uint64_t accepted_ = 0;
    std::optional<Failure> lost_block_;  // why a block was not taken
};

// The three user files, open for appending across the links of a run.
// Before the first append the journal holds their lengths; every link adds
// the same bytes to each file, and a link whose appends a file did not take
// whole is cut back out. Closing puts every file on the disk, then removes
// the journal.
//
// The appends are gathered in a block per file (and the files buffer them
// too), so a write that fails may also lose bytes of links before it that
// were still in a block or a buffer: taking a link out cuts every file back
// to the last link that all three still hold whole. A link
// is checked by the bytes each file took; the files' lengths are asked for
// once, at the end.
class UserFiles {
  public:
    static constexpr std::size_t kCount = kUserFileCount;
    using Names = std::array<std::string, kCount>;  // by UserFile
    using Sizes = std::array<std::uint64_t, kCount>;

    // `growth`: the bytes one link adds to each file; `block_bytes`: the
    // appends gathered for each file before they are handed on.
    UserFiles(RunContext& ctx, Names names, const Sizes& growth, std::size_t block_bytes)
        : ctx_(ctx), names_(std::move(names)), growth_(growth), block_bytes_(block_bytes) {}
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
    std::size_t block_bytes_;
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
