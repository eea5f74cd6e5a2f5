// The registry of the files: every file the tool reads or writes, once, with
// its DOS name, what it is, where it lies, how it is laid out and its record.
// The board's file names, the summary's record counts and the dump program's
// types come from it. Formats layer: uses formats and platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/record_fields.h"

namespace kvtocvl {

enum class FileId : std::uint8_t {
    node1_cfg,
    ktrans_dat,
    krpath_dat,
    kmagic_dat,
    kpnode_dat,
    korigin_dat,
    kechos_dat,
    kalias_dat,
    kechoasn_dat,
    phonex_dat,
    freqpath_dat,
    magicnam_dat,
    nodelist_dat,
    origins_dat,
    akas_dat,
    areas_dat,
    areas_idx,
    ptars_dat,
    cvlfido_cfg,
    cvlndx_z,
    corvale_dat,
    conference_records,  // the conference file's .@@@
    conference_types,    // the conference file's .ADD
    users,
    users_info,
    download_paths,  // a conference's download path list
    journal,         // KVTOCVL.JNL
    lock,            // KVTOCVL.LCK
};
inline constexpr std::size_t kFileCount = static_cast<std::size_t>(FileId::lock) + 1;

// What a file is to the tool.
enum class FileRole {
    mailer_input,      // one of the mailer's files: only ever read
    board_input,       // one of the board's files the tool only reads
    table,             // a FidoNet module table: replaced whole
    changed_in_place,  // the board's file of which single records are rewritten
    user_file,         // one of the board's user files: read, then appended to
    bookkeeping,       // the tool's own: the journal of the link users, the lock
};

// Where a file lies. Its DOS name is the text of its place followed directly
// by the entry's `dos_name`, no separator put between, as the board stores
// directories with their trailing backslash.
enum class FilePlace {
    mailer_directory,       // the mailer's directory of the command line (kvpath)
    board_directory,        // the board's main directory, the current one: the bare name
    fidonet_directory,      // the FidoNet module's directory (line 324 of CORVALE.DAT)
    passthrough_directory,  // the passthrough directory that CVLFIDO.CFG names
    users_directory,        // the users file's directory (cvlndx_path)
    conference_file,        // beside the conference file: its name (line 31) and an extension
    users_file,             // the name is line 29 of CORVALE.DAT itself
    users_info_file,        // the name is line 180 of CORVALE.DAT itself
    conference_record,      // the name is a conference record's PthNameLoc itself
};

// How a file's bytes are laid out: what comes before its records, and what
// its records are.
enum class FileLayout {
    records,            // fixed-size records from the first byte, no header
    table,              // the version word, then fixed-size records
    version_and_block,  // the version word, then one record; the rest is not read
    record_size_word,   // a word giving the record size, then records of that size
    passthru,           // a count word, that many addresses, then per area its name
                        // and one status byte per address
    users_info,         // a header, its application descriptors, then records whose
                        // size follows from both
    fixed_offsets,      // fields read at fixed offsets
    text,               // DOS text lines
    empty,              // nothing is read or written in it (the lock)
};

// The record type of a file: the struct's name and size, and its fields.
struct RecordType {
    std::string_view name;  // empty when the file has none
    std::size_t size = 0;   // bytes of one record; 0 when the header decides it
    const RecordLayout& (*layout)() = nullptr;
};

struct FileEntry {
    FileId id;
    // Joined to the file's place: the bare file name ("KECHOS.DAT"), the
    // extension of a conference file's companion (".ADD"), or empty when the
    // board names the file whole.
    std::string_view dos_name;
    // A word for the file where it has no name of its own ("users",
    // "conference-add"); empty where `dos_name` is its name.
    std::string_view word;
    std::string_view description;  // one line
    FileRole role;
    FilePlace place;
    FileLayout layout;
    RecordType record;
    std::string_view records_noun;  // what its records are, plural: "records", "users"

    // The DOS name, or the word for a file without a name of its own.
    std::string_view name() const { return word.empty() ? dos_name : word; }
    // The bytes before the first record where they are fixed (0 for a
    // layout without fixed-size records).
    std::size_t header_size() const;
    // Whether the file is whole records of one fixed size after its header.
    bool has_fixed_records() const;
    // The whole records in a file of `file_size` bytes; only for fixed records.
    std::uint64_t record_count(std::uint64_t file_size) const;
};

// Every file, in the order the dump program lists its types.
std::span<const FileEntry> registered_files();

const FileEntry& file_entry(FileId id);

// The file a DOS or host name stands for, by its last component regardless
// of case: a fixed name, or the extension of a conference file's companion.
// Null for a file the board names (the users files, the path lists).
const FileEntry* file_entry_named(std::string_view name);

// `place` followed directly by the file's `dos_name`.
std::string joined_name(FileId id, std::string_view place);

// The texts of the places, as the board's configuration gives them.
struct FilePlaces {
    std::string mailer_directory;   // kvpath
    std::string fidonet_directory;  // fcvl_path
    std::string users_directory;    // cvlndx_path
    std::string conference_file;    // cnames_path
    std::string users_file;         // user_path
    std::string users_info_file;    // userinf_path
};

// Every file's DOS name on one board, composed once from its places. The
// files whose place is known only later (PTARS.DAT in the passthrough
// directory of CVLFIDO.CFG, the download path lists named by the conference
// records) have no name here: their step joins it with joined_name.
class FileNames {
  public:
    FileNames() = default;
    explicit FileNames(const FilePlaces& places);

    const std::string& operator[](FileId id) const { return names_[static_cast<std::size_t>(id)]; }

  private:
    std::array<std::string, kFileCount> names_;
};

}  // namespace kvtocvl
