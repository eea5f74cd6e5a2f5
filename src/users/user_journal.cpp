// The user files' journal: a short text file, "kvtocvl user files 1", one
// line "<length> <DOS name>" per user file, then "end". It is put in place
// whole by a replacement, so a journal is complete or absent.
// Users layer: uses core and platform.

#include "users/user_journal.h"

#include <charconv>
#include <memory>

#include "core/guard.h"
#include "vfs/text_file.h"

namespace kvtocvl {

namespace {

constexpr const char* kFirstLine = "kvtocvl user files 1";
constexpr const char* kLastLine = "end";

bool parse_entry(const std::string& line, UserFileLength& entry) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos || space == 0 || space + 1 >= line.size()) {
        return false;
    }
    const char* end = line.data() + space;
    auto [stop, error] = std::from_chars(line.data(), end, entry.length);
    if (error != std::errc() || stop != end) {
        return false;
    }
    entry.name = line.substr(space + 1);
    return true;
}

// Cuts one file back; true when it has exactly `length` bytes afterwards, on
// the disk (a file opened for appending is synced when finished).
bool cut_back(RunContext& ctx, const UserFileLength& entry) {
    std::unique_ptr<vfs::File> file = ctx.own_fs->open(entry.name, vfs::OpenMode::append);
    if (!file) {
        ctx.out.warn("cannot open " + entry.name + " to cut it back to " +
                     std::to_string(entry.length) + " bytes");
        return false;
    }
    if (!file->truncate(entry.length) || !file->finish()) {
        ctx.out.warn("cannot cut " + entry.name + " back to " + std::to_string(entry.length) +
                     " bytes");
        return false;
    }
    return true;
}

}  // namespace

std::string user_journal_name(const RunContext& ctx) {
    return ctx.file_names[FileId::journal];
}

bool write_user_journal(RunContext& ctx, const std::vector<UserFileLength>& files) {
    std::string text = std::string(kFirstLine) + "\n";
    for (const UserFileLength& file : files) {
        text += std::to_string(file.length) + " " + file.name + "\n";
    }
    text += std::string(kLastLine) + "\n";
    std::unique_ptr<vfs::File> journal = ctx.own_fs->replace(user_journal_name(ctx));
    if (!journal) {
        ctx.out.warn("cannot create " + user_journal_name(ctx) + "; no link user added");
        return false;
    }
    journal->write(text.data(), text.size());
    if (!journal->finish()) {
        ctx.out.warn("could not write " + user_journal_name(ctx) + "; no link user added");
        return false;
    }
    ctx.own_fs->sync_directories();  // the journal is on the disk before any append
    return true;
}

bool remove_user_journal(RunContext& ctx) {
    if (!ctx.own_fs->remove(user_journal_name(ctx))) {
        ctx.out.warn("could not remove " + user_journal_name(ctx) +
                     "; the next run cuts the user files back to their lengths before this run");
        return false;
    }
    return true;
}

bool read_user_journal(vfs::File& journal, std::vector<UserFileLength>& files) {
    vfs::TextReader reader(journal, vfs::kLongestJournalLine);
    std::string line;
    if (!reader.next_line(line) || line != kFirstLine) {
        return false;
    }
    files.clear();
    while (reader.next_line(line)) {
        if (line == kLastLine) {
            return !files.empty() && !reader.next_line(line);
        }
        UserFileLength entry;
        if (!parse_entry(line, entry)) {
            return false;
        }
        files.push_back(entry);
    }
    return false;
}

int repair_user_files(RunContext& ctx) noexcept {
    return guarded(ctx, [&] {
        const std::string name = user_journal_name(ctx);
        std::unique_ptr<vfs::File> journal = ctx.own_fs->open(name, vfs::OpenMode::read);
        if (!journal) {
            return 0;
        }
        std::vector<UserFileLength> files;
        if (!read_user_journal(*journal, files)) {
            ctx.out.warn(name +
                         " is damaged; the user files are left as they are and nothing "
                         "is converted until it is repaired or removed");
            return 1;
        }
        journal.reset();
        bool repaired = true;
        for (const UserFileLength& file : files) {
            repaired = cut_back(ctx, file) && repaired;
        }
        if (!repaired) {
            return 1;
        }
        std::string list;
        for (const UserFileLength& file : files) {
            list += (list.empty() ? "" : ", ") + file.name;
        }
        ctx.out.warn("an earlier run was cut short while adding link users; " + list +
                     " are cut back to their lengths before it");
        return remove_user_journal(ctx) ? 0 : 1;
    });
}

}  // namespace kvtocvl
