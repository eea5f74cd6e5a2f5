// The registry of the files: one entry for every file the tool reads or
// writes, and the names composed from it.
// Formats layer: uses formats and platform.
#include "formats/file_registry.h"

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/user_records.h"
#include "platform/ascii.h"
#include "platform/board_lock.h"

namespace kvtocvl {

namespace {

// A constant table holds one entry per file, and the functions below it look entries up, work out
// header sizes and record counts, and compose DOS names. The table is indexed directly by FileId,
// which a compile-time check keeps valid. A FileNames object walks the table once, picks the text
// of the place for each entry and stores the joined name under the same index; entries whose place
// is not known yet keep an empty name. Nothing here opens a file: file sizes and places are handed
// in by the caller.
constexpr std::size_t kWord = 2;  // the version word, the record size word, the count

// A record type from its struct: the name and the size cannot drift from it.
#define KV_RECORD(R, fields) (RecordType{#R, sizeof(R), layouts::fields})

using enum FileId;
using enum FileRole;
using enum FilePlace;
using L = FileLayout;

// Adding a file the tool reads or writes starts here; the test that walks
// the sample board and a run's output fails for a file without an entry.
constexpr FileEntry kFiles[] = {
    {node1_cfg, "NODE1.CFG", "", "the mailer's main configuration: the fields the tool reads",
     mailer_input, mailer_directory, L::fixed_offsets, RecordType{"", 0, layouts::node1_cfg}, ""},
    {ktrans_dat, "KTRANS.DAT", "", "the mailer's phone number translations", mailer_input,
     mailer_directory, L::records, KV_RECORD(KAVRIN_TRANSLATE, kavrin_translate), "records"},
    {krpath_dat, "KRPATH.DAT", "", "the mailer's file-request paths", mailer_input,
     mailer_directory, L::records, KV_RECORD(KAVRIN_FREQ_PATH, kavrin_freq_path), "records"},
    {kmagic_dat, "KMAGIC.DAT", "", "the mailer's magic names", mailer_input, mailer_directory,
     L::records, KV_RECORD(KAVRIN_FREQ_MAGIC, kavrin_freq_magic), "records"},
    {kpnode_dat, "KPNODE.DAT", "", "the mailer's private nodelists", mailer_input, mailer_directory,
     L::records, KV_RECORD(KAVRIN_PRIVATE_NL, kavrin_private_nl), "records"},
    {korigin_dat, "KORIGIN.DAT", "", "the mailer's origin lines", mailer_input, mailer_directory,
     L::records, KV_RECORD(KAVRIN_ORIGIN, kavrin_origin), "records"},
    {kechos_dat, "KECHOS.DAT", "", "the mailer's echo areas", mailer_input, mailer_directory,
     L::records, KV_RECORD(KAVRIN_AREA, kavrin_area), "records"},
    {kalias_dat, "KALIAS.DAT", "", "the mailer's AKAs", mailer_input, mailer_directory, L::records,
     KV_RECORD(KAVRIN_AKA, kavrin_aka), "records"},
    {kechoasn_dat, "KECHOASN.DAT", "", "the mailer's links and their areas", mailer_input,
     mailer_directory, L::records, KV_RECORD(KAVRIN_USER, kavrin_user), "records"},

    {phonex_dat, "PHONEX.DAT", "", "phone number translations", table, fidonet_directory, L::table,
     KV_RECORD(TRANSLATE_1521, translate_1521), "records"},
    {freqpath_dat, "FREQPATH.DAT", "", "file-request paths", table, fidonet_directory, L::table,
     KV_RECORD(FREQ_PATH_1522, freq_path_1522), "records"},
    {magicnam_dat, "MAGICNAM.DAT", "", "magic names", table, fidonet_directory, L::table,
     KV_RECORD(FREQ_MAGIC_1522, freq_magic_1522), "records"},
    {nodelist_dat, "NODELIST.DAT", "", "nodelists", table, fidonet_directory, L::table,
     KV_RECORD(NODELIST_1521, nodelist_1521), "records"},
    {origins_dat, "ORIGINS.DAT", "", "origin lines and their conferences", table, fidonet_directory,
     L::table, KV_RECORD(ORIGIN_1522, origin_1522), "records"},
    {akas_dat, "AKAS.DAT", "", "addresses (AKAs) and their conferences", table, fidonet_directory,
     L::table, KV_RECORD(THIS_ADDRESS_1522, this_address_1522), "records"},
    {areas_dat, "AREAS.DAT", "", "echo areas", table, fidonet_directory, L::table,
     KV_RECORD(AREA_STRUCT_1522, area_struct_1522), "records"},
    {areas_idx, "AREAS.IDX", "", "conference to echo area index", table, fidonet_directory,
     L::table, KV_RECORD(AREA_INDEX_ENTRY, area_index_entry), "records"},
    {ptars_dat, "PTARS.DAT", "", "passthru areas and the links that carry them", table,
     passthrough_directory, L::passthru, KV_RECORD(FIDOADR, fidoadr), ""},

    {cvlfido_cfg, "CVLFIDO.CFG", "", "the FidoNet module's version word and directories",
     board_input, fidonet_directory, L::version_and_block,
     KV_RECORD(DIRECTORIES_1522, directories_1522), ""},
    {cvlndx_z, "CVLNDX.Z", "", "the board's user-name index", user_file, users_directory,
     L::records, KV_RECORD(CVLNDX, cvlndx), "users"},
    {corvale_dat, "CORVALE.DAT", "", "the board's configuration: the lines the tool reads",
     board_input, board_directory, L::text, RecordType{}, ""},
    {conference_records, ".@@@", "conference", "the board's conference file (.@@@)", board_input,
     conference_file, L::record_size_word, RecordType{"cvlconftype", 0, layouts::cvlconftype}, ""},
    {conference_types, ".ADD", "conference-add", "the board's conference companion file (.ADD)",
     changed_in_place, conference_file, L::records, KV_RECORD(addconftype, addconftype),
     "conference types"},
    {users, "", "users", "the board's users file", user_file, users_file, L::records,
     KV_RECORD(USERDAT, userdat), "users"},
    {users_info, "", "users-info", "the board's users information file", user_file, users_info_file,
     L::users_info, RecordType{"rectype", 0, layouts::rectype}, "users"},
    {download_paths, "", "download-paths", "a conference's download path list", board_input,
     conference_record, L::text, RecordType{}, ""},
    {journal, "KVTOCVL.JNL", "",
     "the tool's journal: each user file's length before the link users are appended", bookkeeping,
     users_directory, L::text, RecordType{}, ""},
    {lock, platform::kBoardLockName, "", "the tool's lock: one run at a time on a board",
     bookkeeping, board_directory, L::empty, RecordType{}, ""},
};

#undef KV_RECORD

// Evaluated at compile time. file_entry uses an id as an array index, so an entry inserted out of
// place would hand back another file's data with no error at run time.
constexpr bool entries_in_id_order() {
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
        if (static_cast<std::size_t>(kFiles[i].id) != i) {
            return false;
        }
    }
    // The loop alone would pass a table that stops short. kFileCount is taken from the id `lock`,
    // so `lock` has to stay the last enumerator for this comparison to cover the whole enum.
    return std::size(kFiles) == kFileCount;
}
static_assert(entries_in_id_order(), "one entry per FileId, in the order of the enum");

// Cuts after the last backslash, slash or colon: "C:\CVL\AREAS.DAT", "cvl/AREAS.DAT" and
// "C:AREAS.DAT" all give "AREAS.DAT". A name ending in a separator gives an empty text. The result
// views the caller's characters and lives no longer than they do.
std::string_view last_component(std::string_view name) {
    std::size_t separator = name.find_last_of("\\/:");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    // The length test has to come first: for a text shorter than the ending the subtraction would
    // wrap and substr would throw.
    return text.size() >= end.size() &&
           platform::equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

// Leaves out entries that cannot be matched whole: for the conference files `dos_name` is just an
// extension, and for the users files and path lists it is empty. Without the second test an empty
// last component, as from a name ending in a backslash, would match the users entry.
bool has_name_of_its_own(const FileEntry& entry) {
    return entry.place != conference_file && !entry.dos_name.empty();
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a layout is added. For users_info the result covers the hdrtype struct alone; the application
// descriptors that follow it are not counted.
std::size_t FileEntry::header_size() const {
    switch (layout) {
        case L::table:
        case L::version_and_block:
        case L::record_size_word:
        case L::passthru:
            return kWord;
        case L::users_info:
            return sizeof(hdrtype);
        case L::records:
        case L::fixed_offsets:
        case L::text:
        case L::empty:
            return 0;
    }
    return 0;
}

// CVLFIDO.CFG and PTARS.DAT have a record size and still answer false, because what follows their
// leading word is not a plain run of such records.
bool FileEntry::has_fixed_records() const {
    return (layout == L::records || layout == L::table) && record.size != 0;
}

std::uint64_t FileEntry::record_count(std::uint64_t file_size) const {
    const std::size_t header = header_size();
    // The first test keeps the unsigned subtraction from wrapping when a file is shorter than its
    // header, the second avoids a division by zero. A partial record at the end is dropped: 150
    // bytes of KORIGIN.DAT, with 61-byte records and no header, count as 2.
    return file_size <= header || record.size == 0 ? 0 : (file_size - header) / record.size;
}

std::span<const FileEntry> registered_files() {
    return kFiles;
}

// There is no bounds check: `id` must be one of the enumerators.
const FileEntry& file_entry(FileId id) {
    return kFiles[static_cast<std::size_t>(id)];
}

const FileEntry* file_entry_named(std::string_view name) {
    const std::string_view last = last_component(name);
    for (const FileEntry& entry : kFiles) {
        if (has_name_of_its_own(entry) && platform::equal_ignoring_case(last, entry.dos_name)) {
            return &entry;
        }
    }
    // The second pass compares endings: "MAIN.ADD" equals no fixed name, but it ends in ".ADD" and
    // so gives the conference_types entry.
    for (const FileEntry& entry : kFiles) {
        if (entry.place == conference_file && ends_with_ignoring_case(last, entry.dos_name)) {
            return &entry;
        }
    }
    return nullptr;
}

// With the place "C:\FIDO\" areas_dat gives "C:\FIDO\AREAS.DAT"; a place without its last
// backslash would run into the file name. For users, whose `dos_name` is empty, the result is the
// place itself.
std::string joined_name(FileId id, std::string_view place) {
    return std::string(place) + std::string(file_entry(id).dos_name);
}

FileNames::FileNames(const FilePlaces& places) {
    for (const FileEntry& entry : kFiles) {
        // Null means the place is not known yet. That differs from a place whose text is empty,
        // which is still joined and gives the bare `dos_name`.
        const std::string* place = nullptr;
        static const std::string here;
        switch (entry.place) {
            case mailer_directory:
                place = &places.mailer_directory;
                break;
            case board_directory:
                place = &here;
                break;
            case fidonet_directory:
                place = &places.fidonet_directory;
                break;
            case users_directory:
                place = &places.users_directory;
                break;
            case conference_file:
                place = &places.conference_file;
                break;
            case users_file:
                place = &places.users_file;
                break;
            case users_info_file:
                place = &places.users_info_file;
                break;
            case passthrough_directory:
            case conference_record:
                break;  // known only in the step that reads it
        }
        if (place != nullptr) {
            names_[static_cast<std::size_t>(entry.id)] = joined_name(entry.id, *place);
        }
    }
}

}  // namespace kvtocvl
