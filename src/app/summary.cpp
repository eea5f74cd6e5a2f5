// The closing summary and the dry run's account of what would change,
// with record counts from the registry of the files.
// App layer: may use every layer below (tables, users, echo, core, formats, platform).
#include "app/summary.h"

#include <string>
#include <vector>

#include "formats/file_registry.h"
#include "platform/ascii.h"
#include "platform/native_file.h"

namespace kvtocvl {

namespace {

// Puts the outcome of a run into sentences and sends them line by line to console.warn. After a
// real run print_summary works from the counts in the RunReport alone; after a dry run
// print_dry_run_report walks the overlay's list of changes and uses the report for the failure
// wording and the conference count. Each change gets the most specific wording that fits: the line
// shared by the user files, then the conference types line, then change_line. The two special
// helpers return nullopt when their wording would not be true, which hands the change on to the
// general one.
std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The registry's entry of a file counted in records: fixed-size records
// after a fixed header. Null for the others, which are counted in bytes.
const FileEntry* counted_in_records(const std::string& name) {
    const FileEntry* entry = file_entry_named(name);
    return entry != nullptr && entry->has_fixed_records() ? entry : nullptr;
}

// Falls back to bytes for a file the registry does not count in records. The registry's noun is
// used as it stands, whatever the count; only the byte wording has a singular.
std::string size_text(const std::string& name, std::uint64_t bytes) {
    if (const FileEntry* entry = counted_in_records(name)) {
        return std::to_string(entry->record_count(bytes)) + " " + std::string(entry->records_noun);
    }
    return plural(bytes, "byte", "bytes");
}

// "A", "A and B", "A, B and C".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) {
            // With three names, i = 1 puts ", " and i = 2, the last, puts " and ".
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += names[i];
    }
    return text;
}

void print_users(platform::Console& console, const RunReport& report) {
    std::uint64_t refused = report.users_refused_duplicate + report.users_refused_name_too_long +
                            report.users_refused_file_full;
    // Refusals alone are worth a line: none added and two refused still prints "link users added:
    // 0; refused: 2 (...)".
    if (report.users_added == 0 && refused == 0) {
        return;
    }
    std::string line = "link users added: " + std::to_string(report.users_added);
    if (refused != 0) {
        // Reasons with a zero count are left out. As `refused` is the sum of the same three
        // counters, at least one reason is present here and the brackets are not empty; a new
        // refusal counter has to go into both the sum and this list.
        std::vector<std::string> reasons;
        if (report.users_refused_duplicate != 0) {
            reasons.push_back(std::to_string(report.users_refused_duplicate) + " already a user");
        }
        if (report.users_refused_name_too_long != 0) {
            reasons.push_back(std::to_string(report.users_refused_name_too_long) +
                              " with a name longer than 25 characters");
        }
        if (report.users_refused_file_full != 0) {
            reasons.push_back(std::to_string(report.users_refused_file_full) +
                              " because the users file is full");
        }
        line += "; refused: " + std::to_string(refused) + " (" + joined(reasons) + ")";
    }
    console.warn(line);
}

// Keeps the separator, so the result's length is what a caller cuts off to get the bare name. The
// colon counts as one: "C:X.DAT" gives "C:", and a name without any separator gives an empty
// string.
std::string directory_part(const std::string& name) {
    std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

bool same_name(const std::string& a, const std::string& b) {
    return platform::equal_ignoring_case(a, b);
}

// The names of the three files that take a link user, compared without regard to case.
struct UserFiles {
    std::string users;
    std::string info;
    std::string index;
    bool holds(const std::string& name) const {
        return same_name(name, users) || same_name(name, info) || same_name(name, index);
    }
};

// The link users' appends, when every one of the user files only grew.
std::optional<std::string> user_files_line(vfs::OverlayFileSystem& overlay,
                                           const std::vector<vfs::OverlayChange>& changes,
                                           const UserFiles& files) {
    std::vector<std::string> names;
    std::optional<std::uint64_t> users;
    for (const vfs::OverlayChange& change : changes) {
        if (!files.holds(change.dos_name)) {
            continue;
        }
        // The comparison comes last, so it is made only for a file that existed and grew. Header 0
        // and record size 1 make it go byte by byte, whatever the file's real layout.
        bool appended = !change.replaced && change.existed_before && change.exists_after &&
                        change.size_after > change.size_before &&
                        overlay.differing_records(change, 0, 1) == 0;
        if (!appended) {
            // One user file changed in another way gives up the shared line for all of them; each
            // is then told by itself in the caller's loop.
            return std::nullopt;
        }
        names.push_back(change.dos_name);
        std::uint64_t grown = change.size_after - change.size_before;
        // The growth divided by the record size is the number of users. The users file decides
        // when it is among the changes, overwriting a count taken from the index; the index counts
        // only while there is none. If just the info file grew, there is no count and the text
        // says "link users".
        if (same_name(change.dos_name, files.users)) {
            users = grown / file_entry(FileId::users).record.size;
        } else if (same_name(change.dos_name, files.index) && !users) {
            users = grown / file_entry(FileId::cvlndx_z).record.size;
        }
    }
    if (names.empty()) {
        return std::nullopt;
    }
    std::string count = users ? plural(*users, "user", "users") : "link users";
    return "would append " + count + " to " + joined(names);
}

// The conference types in the .ADD file, told as the real run tells them:
// every echo conference set, and how many of them already had the type.
std::optional<std::string> conference_types_line(vfs::OverlayFileSystem& overlay,
                                                 const vfs::OverlayChange& change,
                                                 const RunContext& ctx) {
    const FileEntry* records = counted_in_records(change.dos_name);
    const std::uint64_t set = ctx.report.conference_types_set;
    // The null check on `records` must stay ahead of its use below. A file that is new, replaced
    // or of another size has changed by more than types set in place, so it gets the general
    // wording.
    if (!same_name(change.dos_name, ctx.file_names[FileId::conference_types]) ||
        records == nullptr || change.replaced || !change.existed_before ||
        change.size_after != change.size_before || set == 0) {
        return std::nullopt;
    }
    std::uint64_t changed =
        overlay.differing_records(change, records->header_size(), records->record.size);
    std::string line = "would set " + plural(set, "conference", "conferences") +
                       " to the FidoNet conference type in " + change.dos_name;
    // Also keeps the unsigned subtraction from wrapping. With 10 set and 7 records differing, the
    // line ends in "(3 of them already have it)"; with 9 differing, "(1 of them already has it)".
    if (changed < set) {
        line += " (" + std::to_string(set - changed) + " of them already " +
                (set - changed == 1 ? "has" : "have") + " it)";
    }
    return line;
}

std::string change_line(vfs::OverlayFileSystem& overlay, const vfs::OverlayChange& change) {
    const std::string& name = change.dos_name;
    // Removal and creation are dealt with first, so that everything below has a size both before
    // and after.
    if (!change.exists_after) {
        return "would remove " + name;
    }
    if (!change.existed_before) {
        return "would create " + name + " (" + size_text(name, change.size_after) + ")";
    }
    const FileEntry* records = counted_in_records(name);
    if (change.replaced) {
        // The old size is a bare number because size_text has just named the unit: "(120 bytes;
        // was 100)". Files counted in records also get the number that differ.
        std::string line = "would replace " + name + " (" + size_text(name, change.size_after) +
                           "; was " +
                           std::to_string(records ? records->record_count(change.size_before)
                                                  : change.size_before);
        if (records) {
            line += ", " +
                    std::to_string(overlay.differing_records(change, records->header_size(),
                                                             records->record.size)) +
                    " differ";
        }
        return line + ")";
    }
    // At an unchanged size the two totals would be equal and say nothing, so the number of
    // differing records is told instead.
    if (records && change.size_after == change.size_before) {
        return "would change " +
               std::to_string(overlay.differing_records(change, records->header_size(),
                                                        records->record.size)) +
               " " + std::string(records->records_noun) + " in " + name;
    }
    return "would change " + name + " (" + size_text(name, change.size_after) + "; was " +
           size_text(name, change.size_before) + ")";
}

}  // namespace

void print_summary(platform::Console& console, const RunReport& report, bool backup_asked,
                   const std::optional<std::filesystem::path>& backup_folder) {
    // One line per directory, as the tables come.
    for (std::size_t first = 0; first < report.tables_written.size();) {
        std::string directory = directory_part(report.tables_written[first].name);
        std::vector<std::string> tables;
        // Only neighbouring tables are grouped: a directory that comes up again after another one
        // gets a second line. The first table matches its own directory, so `next` ends beyond
        // `first` and the outer loop moves on.
        std::size_t next = first;
        for (; next < report.tables_written.size() &&
               directory_part(report.tables_written[next].name) == directory;
             ++next) {
            const RunReport::Table& table = report.tables_written[next];
            tables.push_back(table.name.substr(directory.size()) + " (" +
                             size_text(table.name, table.bytes) + ")");
        }
        console.warn("wrote " + plural(next - first, "table", "tables") + " in " + directory +
                     ": " + joined(tables));
        first = next;
    }
    if (report.conference_types_set != 0) {
        console.warn("set " + plural(report.conference_types_set, "conference", "conferences") +
                     " to the FidoNet conference type");
    }
    print_users(console, report);
    if (backup_asked) {
        // A missing folder is told as a run that changed nothing, so the caller may leave it empty
        // only in that case.
        if (backup_folder) {
            console.warn("the files as they were before this run are in " +
                         platform::native::utf8_of(*backup_folder) + "; --restore " +
                         platform::native::utf8_of(*backup_folder) + " puts them back");
        } else {
            console.warn("no file was changed, so no backup was made");
        }
    }
}

void print_dry_run_report(platform::Console& console, vfs::OverlayFileSystem& overlay,
                          const RunContext& ctx, int status) {
    std::vector<vfs::OverlayChange> changes = overlay.changes();
    if (status != 0) {
        // A real run fails as this one did; what it changes up to there
        // stays changed.
        const RunReport& report = ctx.report;
        std::string where = report.failed_step.empty() ? "one of its steps" : report.failed_step;
        // A carried failure lets the later steps run, so the status is the one at the end and the
        // changes are those of the whole run; otherwise they are those made before the stop.
        if (report.failure_carried) {
            console.warn(
                "dry run: " + where + " fails (status " + std::to_string(status) +
                " at the end; the later steps still run), as in a real run" +
                (changes.empty() ? ", which would change no file" : ", which would change:"));
        } else {
            console.warn("dry run: the run fails in " + where + " (status " +
                         std::to_string(status) + "), and a real run would stop there too" +
                         (changes.empty() ? ", before it changes any file"
                                          : "; up to there it would change:"));
        }
    }
    UserFiles files{ctx.file_names[FileId::users], ctx.file_names[FileId::users_info],
                    ctx.file_names[FileId::cvlndx_z]};
    // Settled before the loop, since a user file late in the list can still rule the shared line
    // out.
    std::optional<std::string> users_line = user_files_line(overlay, changes, files);
    bool users_told = false;
    for (const vfs::OverlayChange& change : changes) {
        if (users_line && files.holds(change.dos_name)) {
            // The shared line stands where the first user file comes in the list; the others are
            // passed over.
            if (!users_told) {
                console.warn(*users_line);
                users_told = true;
            }
            continue;
        }
        std::optional<std::string> types = conference_types_line(overlay, change, ctx);
        console.warn(types ? *types : change_line(overlay, change));
    }
    // The first line has already said how the run ended and whether anything would change.
    if (status != 0) {
        return;
    }
    console.warn(changes.empty() ? "dry run: a real run would change no file"
                                 : "dry run: no file was changed");
}

}  // namespace kvtocvl
