// The record layouts of the board files a run writes, by file name.
// Formats layer: uses formats and platform.
#include "formats/file_records.h"

#include "formats/board_records.h"
#include "formats/user_records.h"
#include "platform/ascii.h"

namespace kvtocvl {

namespace {

// Finds how the records of a board file are counted from its DOS name alone: the path is cut off,
// the rest is looked up in a fixed table, and then tried against the .ADD ending. No file is
// opened.
constexpr std::size_t kVersionWord = 2;

struct NamedRecords {
    const char* name;
    FileRecords records;
};

// The nouns are string literals, so a layout copied out of the table stays valid. With the
// two-byte header, an ORIGINS.DAT of 302 bytes counts (302 - 2) / 150 = 2 records.
const NamedRecords kTables[] = {
    {"PHONEX.DAT", {"records", kVersionWord, sizeof(TRANSLATE_1521)}},
    {"FREQPATH.DAT", {"records", kVersionWord, sizeof(FREQ_PATH_1522)}},
    {"MAGICNAM.DAT", {"records", kVersionWord, sizeof(FREQ_MAGIC_1522)}},
    {"NODELIST.DAT", {"records", kVersionWord, sizeof(NODELIST_1521)}},
    {"ORIGINS.DAT", {"records", kVersionWord, sizeof(ORIGIN_1522)}},
    {"AKAS.DAT", {"records", kVersionWord, sizeof(THIS_ADDRESS_1522)}},
    {"AREAS.DAT", {"records", kVersionWord, sizeof(AREA_STRUCT_1522)}},
    {"AREAS.IDX", {"records", kVersionWord, 2 * sizeof(ule16)}},  // conference, index
    {"CVLNDX.Z", {"users", 0, sizeof(CVLNDX)}},
};

// The colon counts as a separator too, so "C:AREAS.DAT" gives "AREAS.DAT"; a name ending in a
// separator gives an empty text, which matches nothing.
std::string last_component(const std::string& dos_name) {
    std::size_t separator = dos_name.find_last_of("\\/:");
    return separator == std::string::npos ? dos_name : dos_name.substr(separator + 1);
}

bool ends_with_ignoring_case(const std::string& text, const std::string& end) {
    // The length test must come first: the sizes are unsigned, and the subtraction would wrap for
    // a shorter name.
    return text.size() >= end.size() &&
           platform::equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

}  // namespace

std::optional<FileRecords> records_of_file(const std::string& dos_name) {
    std::string name = last_component(dos_name);
    for (const NamedRecords& table : kTables) {
        if (platform::equal_ignoring_case(name, table.name)) {
            return table.records;
        }
    }
    if (ends_with_ignoring_case(name, ".ADD")) {
        return FileRecords{"conference types", 0, sizeof(addconftype)};
    }
    return std::nullopt;
}

}  // namespace kvtocvl
