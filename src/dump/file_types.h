// The file types the dump program knows, one for each file of the registry
// that it can decode: how each file is cut into a header, records and a
// possible part record, using the record field tables of formats. A decoded file is what the text
// form, the JSON form and the diff all work from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_registry.h"
#include "formats/record_fields.h"

namespace kvtocvl::dump {

struct DecodedRecord {
    std::string kind;  // "header", "record", "conference", "user", "descriptor", ...
    std::uint64_t number = 0;
    std::string type;  // the record type, for the text form
    std::vector<FieldValue> fields;
    bool part = false;           // a part record at the end of the file
    std::uint64_t length = 0;    // part records: the bytes that are there
    std::uint64_t expected = 0;  // part records: the size of a whole record
};

struct DecodedFile {
    std::string type;  // the type's name, e.g. "AREAS.DAT" or "users"
    std::uint64_t size = 0;
    std::vector<DecodedRecord> records;
    std::vector<std::string> problems;  // what is wrong with the file as a whole
};

struct FileType {
    std::string_view name;         // also the file name it is recognised by, if fixed
    std::string_view description;  // one line for --help and the text form
    const FileEntry* entry;        // the file's entry in the registry
    DecodedFile (*decode)(const FileEntry& entry, std::span<const u8> bytes);
};

const std::vector<FileType>& file_types();

// The type given with --type: its name, regardless of case.
const FileType* type_named(std::string_view name);

// The type a file's name stands for, regardless of case, as the registry
// finds it: the fixed names of the mailer and board files, and the
// extensions .@@@ and .ADD of the conference files. Null when the name says
// nothing (the users files).
const FileType* type_of_file(std::string_view path);

}  // namespace kvtocvl::dump
