// The board's three user files appended to as one unit, in blocks: each
// link's appends checked, a link taken out again, the files cut back to whole links.
// Users layer: uses core, vfs and platform.
#include "users/user_files.h"

#include <algorithm>
#include <vector>

namespace kvtocvl {

using vfs::File;
using vfs::OpenMode;

CountedFile::CountedFile(std::unique_ptr<File> inner, std::size_t block_bytes)
    : ForwardingFile(std::move(inner)), block_bytes_(block_bytes) {
    block_.reserve(block_bytes);
}

// What a closed stream's buffer gets; the lengths tell the rest.
CountedFile::~CountedFile() {
    try {
        (void)hand_on();
    } catch (...) {
        // a file below that threw: the block is lost, as the lengths show
    }
}

Status CountedFile::write(const void* source, std::size_t count) {
    if (count > block_bytes_ - block_.size()) {
        if (Status handed = hand_on(); !handed) {
            return handed;
        }
    }
    if (count > block_bytes_) {
        Status written = inner_->write(source, count);
        if (written) {
            accepted_ += count;
        }
        return written;
    }
    const auto* bytes = static_cast<const unsigned char*>(source);
    block_.insert(block_.end(), bytes, bytes + count);
    accepted_ += count;
    return {};
}

Status CountedFile::seek(std::uint64_t offset) {
    if (Status handed = hand_on(); !handed) {
        return handed;
    }
    return inner_->seek(offset);
}

Result<std::uint64_t> CountedFile::length() {
    if (Status handed = hand_on(); !handed) {
        return handed.failure();
    }
    return inner_->length();
}

Status CountedFile::truncate(std::uint64_t size) {
    if (Status handed = hand_on(); !handed) {
        return handed;
    }
    return inner_->truncate(size);
}

// The file is finished, and closed, whatever became of the blocks; a block
// that was not taken fails it.
Status CountedFile::finish() {
    (void)hand_on();
    Status finished = inner_->finish();
    if (lost_block_) {
        return *lost_block_;
    }
    return finished;
}

// The block is gone after the write, taken or not, even one that threw: it
// is handed on once at most, and a failed write leaves the file with some of
// it at most, which the lengths tell.
Status CountedFile::hand_on() {
    if (block_.empty()) {
        return {};
    }
    struct Emptied {
        std::vector<unsigned char>& block;
        ~Emptied() { block.clear(); }
    } emptied{block_};
    Status written = inner_->write(block_.data(), block_.size());
    if (!written && !lost_block_) {
        lost_block_ = written.failure();
    }
    return written;
}

UserFiles::~UserFiles() {
    try {
        (void)close();
    } catch (...) {
        // out of memory for a message: the journal stays for the next run
    }
}

Status UserFiles::open(const Sizes& at_least, std::vector<std::string> users) {
    UserJournal journal;
    journal.users = std::move(users);
    for (std::size_t i = 0; i < kCount; ++i) {
        Result<std::unique_ptr<File>> opened = ctx_.fs.open(names_[i], OpenMode::append);
        if (!opened) {
            return fail("cannot open " + names_[i] + " to append the new user: " + opened.reason());
        }
        std::unique_ptr<File> file = *std::move(opened);
        Result<std::uint64_t> length = file->length();
        if (!length) {
            const std::string& reason = length.reason();
            return fail("cannot tell the length of " + names_[i] +
                        (reason.empty() ? "" : ": " + reason) + "; no link user added");
        }
        if (*length < at_least[i]) {
            return fail(names_[i] + " is " + std::to_string(*length) +
                        " bytes long, shorter than " +
                        (i == kInformationFile ? "its header" : "when the run read it") + " (" +
                        std::to_string(at_least[i]) + " bytes); no link user added");
        }
        files_[i] = std::make_unique<CountedFile>(std::move(file), block_bytes_);
        start_[i] = *length;
        journal.files[i] = {names_[i], *length, growth_[i]};
    }
    if (Status written = write_user_journal(ctx_, journal); !written) {
        return fail(written.reason() + "; no link user added");
    }
    journal_written_ = true;
    return {};
}

Status UserFiles::confirm() {
    std::optional<std::size_t> short_file;
    for (std::size_t i = 0; i < kCount; ++i) {
        if (files_[i]->take_accepted() != growth_[i] && !short_file) {
            short_file = i;
        }
    }
    if (short_file) {
        return fail("could not write " + names_[*short_file]);
    }
    ++links_;
    return {};
}

void UserFiles::undo() {
    for (auto& file : files_) {
        file.reset();
    }
    const std::uint64_t kept = cut_back(links_, "the new user's record was removed again from ",
                                        "could not remove the new user's record from ");
    take_out_lost_links(kept);
}

bool UserFiles::close() {
    if (!journal_written_) {
        return true;
    }
    journal_written_ = false;
    bool lengths_known = true;
    bool shorter = false;
    bool longer = false;
    bool finished = true;
    for (std::size_t i = 0; i < kCount; ++i) {
        const Fit fit = holds_its_links(i);
        lengths_known = lengths_known && fit != Fit::unknown;
        shorter = shorter || fit == Fit::shorter;
        longer = longer || fit == Fit::longer;
        if (!files_[i]->finish()) {
            ctx_.out.warn("could not write " + names_[i]);
            finished = false;
        }
        files_[i].reset();
    }
    if (longer) {
        ctx_.out.warn(
            "something besides this run wrote to the user files while it added link "
            "users; nothing is cut, and " +
            user_journal_name(ctx_) +
            " stays: look at the end of the user files, mend them by hand or from a "
            "backup, then remove it");
        return false;
    }
    if (shorter) {
        return take_out_every_link();
    }
    if (!finished) {
        take_out_lost_links(cut_back(links_, "the link users held whole are kept in ",
                                     "could not cut back to whole link users: "));
        return false;
    }
    if (Status removed = remove_user_journal(ctx_); !removed) {
        ctx_.out.warn(removed.reason());
        return false;
    }
    return lengths_known;
}

// Whether file `i` ends where this run's links make it end: the one size
// query per file that catches bytes a file took but did not keep, or bytes
// that another writer added.
UserFiles::Fit UserFiles::holds_its_links(std::size_t i) {
    const std::uint64_t expected = start_[i] + links_ * growth_[i];
    Result<std::uint64_t> length = files_[i]->length();
    if (!length) {
        ctx_.out.warn("cannot tell the length of " + names_[i]);
        return Fit::unknown;
    }
    if (*length != expected) {
        ctx_.out.warn(names_[i] + " is " + std::to_string(*length) + " bytes long where " +
                      std::to_string(expected) + " were expected");
        return *length < expected ? Fit::shorter : Fit::longer;
    }
    return Fit::exact;
}

// Every file back to its length before the run.
bool UserFiles::take_out_every_link() {
    (void)cut_back(0, "this run's link users were removed again from ",
                   "could not remove this run's link users from ");
    keep_links(0);
    return false;
}

// Reopens the closed files and cuts each back to the end of the last of
// the first `at_most` links that all three hold whole; the links kept. A
// file opened for appending is on the disk when finished, so the journal
// can go then. When a cut fails, the journal stays and the next run cuts
// the files back to their lengths before this run.
std::uint64_t UserFiles::cut_back(std::uint64_t at_most, const std::string& cut_text,
                                  const std::string& failed_text) {
    std::array<std::unique_ptr<File>, kCount> reopened;
    std::uint64_t kept = at_most;
    for (std::size_t i = 0; i < kCount; ++i) {
        reopened[i] = ctx_.fs.open(names_[i], OpenMode::append).value_or(nullptr);
        // A length that cannot be told is taken to hold the links asked
        // for; it is cut no further than that.
        Result<std::uint64_t> length =
            reopened[i] ? reopened[i]->length() : Result<std::uint64_t>(fail("not reopened"));
        if (length && growth_[i] != 0) {
            kept = std::min(kept, *length < start_[i] ? 0 : (*length - start_[i]) / growth_[i]);
        }
    }
    bool restored_all = true;
    for (std::size_t i = kCount; i-- > 0;) {
        bool restored = reopened[i] && reopened[i]->truncate(start_[i] + kept * growth_[i]) &&
                        reopened[i]->finish();
        ctx_.out.warn((restored ? cut_text : failed_text) + names_[i]);
        restored_all = restored_all && restored;
    }
    if (restored_all) {
        if (Status removed = remove_user_journal(ctx_); !removed) {
            ctx_.out.warn(removed.reason());
        }
    }
    journal_written_ = false;
    return kept;
}

// Links confirmed before but lost with a buffer are no longer added.
void UserFiles::take_out_lost_links(std::uint64_t kept) {
    if (kept == links_) {
        return;
    }
    const std::uint64_t lost = links_ - kept;
    ctx_.out.warn(std::to_string(lost) + (lost == 1 ? " link user" : " link users") +
                  " added before did not reach the disk whole and " + (lost == 1 ? "was" : "were") +
                  " removed again");
    keep_links(kept);
}

// Only the first `kept` links of this run count as added.
void UserFiles::keep_links(std::uint64_t kept) {
    ctx_.report.users_added -= std::min<std::uint64_t>(ctx_.report.users_added, links_ - kept);
    links_ = kept;
}

LinkGuard::~LinkGuard() {
    if (!committed_) {
        try {
            files_.undo();
        } catch (...) {
            // out of memory midway: the journal stays for the next run
        }
    }
}

}  // namespace kvtocvl
