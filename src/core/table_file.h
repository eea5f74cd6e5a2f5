// Table files (the version word, then fixed-size records), written to a
// replacement and put in place when whole; opening a converter's inputs.
// Core layer: uses core, formats and platform.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/interruption.h"
#include "core/memory.h"
#include "core/record_blocks.h"
#include "core/run_context.h"
#include "platform/console.h"
#include "vfs/record_io.h"

namespace kvtocvl {

// A listing line that names a file, such as "Writing nodelists to %s.\n":
// its text is checked when compiled (exactly one %s and no other %), and it
// is printed with the name in place of the %s, as printf prints it (up to
// the name's first NUL), without a format read at run time.
class FileNameLine {
  public:
    consteval FileNameLine(const char* text) {  // NOLINT: made from the literal
        const std::string_view line(text);
        const std::size_t at = line.find("%s");
        if (at == std::string_view::npos || line.find('%') != at ||
            line.find('%', at + 2) != std::string_view::npos) {
            throw "a file name line holds exactly one %s and no other %";  // refused when compiled
        }
        before_ = line.substr(0, at);
        after_ = line.substr(at + 2);
    }

    void print(platform::Console& out, const std::string& name) const {
        out.write(before_);
        out.write(std::string_view(name.c_str()));
        out.write(after_);
    }

  private:
    std::string_view before_;
    std::string_view after_;
};

// A table file is the version word followed by fixed-size records. It is
// written to a temporary file and put in place of the old one only when
// complete, so a failure leaves the earlier table as it was.

// Who may use a new table: a table keeps the mode, owner and group of the
// one it replaces; a new one takes those of CVLFIDO.CFG, the board's own file
// of the FidoNet module, so that the tables are the board's as its other
// files are (and a table from a mailer file only root may read is no wider).
vfs::ReplaceOptions new_table_permissions(const RunContext& ctx);

// Creates the replacement of `name`; on failure prints `open_failure` with
// the name, warns with the reason and returns nullptr.
std::unique_ptr<vfs::File> create_table(RunContext& ctx, const std::string& name,
                                        FileNameLine open_failure);

// Writes the version word.
void write_version(RunContext& ctx, vfs::File& file);

// Puts the table in place; on a failed write prints "Could not write %s.\n"
// and returns 1, else 0.
int finish_table(RunContext& ctx, vfs::File& file, const std::string& name);

// A write of `name` failed: "Could not write %s.\n" in the listing, and the
// reason on standard error. Returns 1.
int write_failed(RunContext& ctx, const std::string& name, const Failure& failure);

// The whole cycle for a list: create, announce, version word, every record in
// list order (in one write), finish; then the list is released. Returns 0, or 1 with the
// list left in place for cleanup.
template <typename Record>
[[nodiscard]] int write_table(RunContext& ctx, const std::string& name, FileNameLine open_failure,
                              FileNameLine announcement, RecordList<Record>& records) {
    std::unique_ptr<vfs::File> file = create_table(ctx, name, open_failure);
    if (!file) {
        return 1;
    }
    announcement.print(ctx.out, name);
    write_version(ctx, *file);
    if (!records.empty()) {  // the records lie back to back as the file holds them
        (void)file->write(records.data(), records.size() * sizeof(Record));
    }
    if (int status = finish_table(ctx, *file, name); status != 0) {
        return status;
    }
    records.release();
    return 0;
}

// Small writes gathered and handed to the file 64 KiB at a time. A failed
// write is remembered by the file and told by finish_table(); flush() before
// that.
class WriteBatch {
  public:
    static constexpr std::size_t kBytes = 64 * 1024;

    explicit WriteBatch(vfs::File& file) : file_(&file) {}

    template <typename Record>
    void add(const Record& record) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        bytes_.insert(bytes_.end(), bytes, bytes + sizeof record);
        if (bytes_.size() >= kBytes) {
            flush();
        }
    }

    void flush() {
        if (!bytes_.empty()) {
            (void)file_->write(bytes_.data(), bytes_.size());
            bytes_.clear();
        }
    }

  private:
    vfs::File* file_;
    std::vector<unsigned char> bytes_;
};

// A table written to its temporary file as it is built, so that only a
// block of records is held: each record counts as an allocation of the
// run's memory (Memory::admit, as a list node would), handed out zero-filled
// in the block, and given back when the next one is appended or the table is
// finished. A full block goes to the file in one write, and is cleared for
// the next records in one go (clearing each record as it is handed out took
// a slow string instruction per record). The replacement is
// created at once, but its failure is told only by finish(), where the
// listing of write_table() would tell it.
template <typename Record>
class TableWriter {
    static_assert(std::is_trivially_copyable_v<Record>);

  public:
    static constexpr std::size_t kBlockRecords = std::max<std::size_t>(1, 65536 / sizeof(Record));

    TableWriter(RunContext& ctx, std::string name)
        : ctx_(ctx),
          name_(std::move(name)),
          replaced_(ctx.fs.replace(name_, new_table_permissions(ctx))),
          block_(std::make_unique<Record[]>(kBlockRecords)) {
        if (replaced_) {
            file_ = *std::move(replaced_);
            write_version(ctx_, *file_);
        }
    }
    ~TableWriter() { give_back_pending(); }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // A new zero-filled record after the others; nullptr when it cannot be
    // had.
    Record* append() {
        give_back_pending();
        if (!ctx_.memory.admit()) {
            return nullptr;
        }
        pending_live_ = true;
        if (filled_ == kBlockRecords) {
            write_block();
        }
        return &block_[filled_++];
    }

    // As write_table(): prints `open_failure` and returns 1 when the table
    // could not be created; else prints `announcement` and puts the table in
    // place. A writer destroyed unfinished leaves the old table as it was.
    [[nodiscard]] int finish(FileNameLine open_failure, FileNameLine announcement) {
        give_back_pending();
        if (!file_) {
            open_failure.print(ctx_.out, name_);
            ctx_.out.warn(replaced_.reason());
            return 1;
        }
        write_block();
        announcement.print(ctx_.out, name_);
        return finish_table(ctx_, *file_, name_);
    }

  private:
    // The records of the block to the file (a failed write is remembered by
    // the file and told by finish_table()); without a file they are dropped.
    void write_block() {
        if (file_ && filled_ != 0) {
            (void)file_->write(block_.get(), filled_ * sizeof(Record));
        }
        std::memset(static_cast<void*>(block_.get()), 0, filled_ * sizeof(Record));
        filled_ = 0;
    }
    void give_back_pending() {
        if (pending_live_) {
            ctx_.memory.give_back(1);
            pending_live_ = false;
        }
    }

    RunContext& ctx_;
    std::string name_;
    Result<std::unique_ptr<vfs::File>> replaced_;  // the reason when it failed
    std::unique_ptr<vfs::File> file_;
    std::unique_ptr<Record[]> block_;  // the records not yet written, then zeros
    std::size_t filled_ = 0;
    bool pending_live_ = false;
};

// Puts `text`, which holds no NUL (as the mailer's strings and the lines of
// its lists are read), into a field of a record that a TableWriter handed
// out zero-filled: at most N - 1 characters, so that the field ends with a
// NUL. Returns the text the field holds.
template <std::size_t N>
std::string_view put_field(char (&field)[N], std::string_view text) {
    const std::size_t length = text.size() < N ? text.size() : N - 1;
    std::copy_n(text.data(), length, field);
    return {field, length};
}

// Opens a file the converter reads (or updates); when it cannot be opened,
// prints "Could not open %s.\n" with its name, warns with the reason (the
// host path tried and the system's reason) and returns nullptr.
std::unique_ptr<vfs::File> open_input(RunContext& ctx, const std::string& name,
                                      vfs::OpenMode mode = vfs::OpenMode::read);

// An input whose read, seek or size query failed fails its step as a failed
// open does: prints "Could not open %s.\n" with its name, warns with the
// failure's reason (the system's), and returns 1.
[[nodiscard]] int input_failed(RunContext& ctx, const Failure& failure, const std::string& name);

// Only the warning of input_failed(), for steps whose failed open prints
// nothing on standard output.
void warn_read_failure(RunContext& ctx, const Failure& failure, const std::string& name);

// The size of an input; on failure reported as by input_failed() (without
// the status).
[[nodiscard]] Result<std::uint64_t> input_length(RunContext& ctx, vfs::File& file,
                                                 const std::string& name);

// An input opened for reading with its size; `file` is nullptr when the open
// or the size query failed (reported as by open_input() and input_length()).
struct SizedInput {
    std::unique_ptr<vfs::File> file;
    std::uint64_t length = 0;
};
[[nodiscard]] SizedInput open_sized_input(RunContext& ctx, const std::string& name);

// Reads every whole record of an input, from its start, into `record` and
// hands its number (from 0) to `body`, which returns a status; the first
// non-zero status ends the walk and is returned. The records are read a
// block at a time. An I/O error is reported by input_failed(). A stop asked
// for ends the walk before the next record with status 1, and nothing said:
// the step then ends before its table is written.
template <typename Record, typename Body>
[[nodiscard]] int read_each(RunContext& ctx, vfs::File& file, const std::string& name,
                            Record& record, Body&& body) {
    const Result<std::uint64_t> count = vfs::record_count<Record>(file);
    if (!count) {
        return input_failed(ctx, count.failure(), name);
    }
    RecordBlocks<Record> records(file, *count);
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (stop_requested()) {
            return 1;
        }
        const Result<const Record*> next = records.at(i);
        if (!next) {
            return input_failed(ctx, next.failure(), name);
        }
        record = **next;
        if (int status = body(i); status != 0) {
            return status;
        }
    }
    return 0;
}

}  // namespace kvtocvl
