// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// Record builders for the table converters' tests, on top of the shared
// record builders.

#include <map>
#include <string>

#include "builders/board.h"
#include "builders/mailer.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "support/board.h"

namespace kvtocvl::testing {

// A directory entry, Secured with or without a password and a padding byte
// set, to show that neither is looked at.
inline KAVRIN_FREQ_PATH plain_path(const std::string& path, const std::string& password = "") {
    KAVRIN_FREQ_PATH record = builders::path_entry(path, password);
    record.Secured = 1;
    record.Pad[0] = 0x55;
    return record;
}

// An entry for a board conference; Path and Pwd are filled to show that they
// are not looked at.
inline KAVRIN_FREQ_PATH conference_path(std::uint16_t conference) {
    KAVRIN_FREQ_PATH record = plain_path("C:\\IGNORED", "ignored");
    record.CVL_Conference = conference;
    return record;
}

inline FREQ_PATH_1522 freq_path(const std::string& str, const std::string& password = "") {
    FREQ_PATH_1522 record{};
    set_text(record.str, str);
    set_text(record.password, password);
    return record;
}

// A conference record file: RecSize, then `count` records of `record_size`
// bytes; the conferences in `lists` name their download path list.
inline Bytes conference_file(std::uint16_t record_size, std::size_t count,
                             const std::map<std::size_t, std::string>& lists) {
    std::vector<cvlconftype> records(count);
    for (const auto& [conference, list] : lists) {
        set_text(records.at(conference).Name, "CONF" + std::to_string(conference));
        set_text(records.at(conference).PthNameLoc, list);
    }
    return builders::conference_file(record_size, records);
}

// A magic name whose second and fifth file names are not converted; Secured
// with or without a password.
inline KAVRIN_FREQ_MAGIC magic_entry(const std::string& magic, const std::string& name1,
                                     const std::string& password = "") {
    KAVRIN_FREQ_MAGIC record = builders::magic_entry(
        magic, {name1, "C:\\NOT\\CONVERTED.2", "", "", "C:\\NOT\\CONVERTED.5"}, password);
    record.Secured = 1;
    return record;
}

inline FREQ_MAGIC_1522 magic_name(const std::string& magic, const std::string& real,
                                  const std::string& password = "") {
    FREQ_MAGIC_1522 record{};
    set_text(record.magic_name, magic);
    set_text(record.real_name, real);
    set_text(record.password, password);
    return record;
}

inline KAVRIN_PRIVATE_NL private_nodelist(const std::string& name, const std::string& diff) {
    return builders::private_nodelist(name, diff, 2, 250);
}

inline NODELIST_1521 nodelist(const std::string& basename, const std::string& diffname) {
    NODELIST_1521 record{};
    set_text(record.basename, basename);
    set_text(record.diffname, diffname);
    return record;
}

}  // namespace kvtocvl::testing
