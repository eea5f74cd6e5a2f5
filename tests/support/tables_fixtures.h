// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// Record builders for the table converters' tests.

#include <map>
#include <string>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "support/board.h"

namespace kvtocvl::testing {

inline KAVRIN_FREQ_PATH plain_path(const std::string& path, const std::string& password = "") {
    KAVRIN_FREQ_PATH record{};
    record.CVL_Conference = 65535;
    set_mailer(record.PathLen, record.Path, path);
    set_mailer(record.PwdLen, record.Pwd, password);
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
    Bytes bytes = word_bytes(record_size);
    bytes.resize(2 + count * record_size, 0);
    for (const auto& [conference, list] : lists) {
        cvlconftype record{};
        set_text(record.Name, "CONF" + std::to_string(conference));
        set_text(record.PthNameLoc, list);
        Bytes one = bytes_of(record);
        one.resize(std::min<std::size_t>(one.size(), record_size));
        std::copy(one.begin(), one.end(), bytes.begin() + 2 + conference * record_size);
    }
    return bytes;
}

inline KAVRIN_FREQ_MAGIC magic_entry(const std::string& magic, const std::string& name1,
                                     const std::string& password = "") {
    KAVRIN_FREQ_MAGIC record{};
    set_mailer(record.MagicLen, record.Magic, magic);
    set_mailer(record.Name1Len, record.Name1, name1);
    set_mailer(record.Name2Len, record.Name2, "C:\\NOT\\CONVERTED.2");
    set_mailer(record.Name5Len, record.Name5, "C:\\NOT\\CONVERTED.5");
    set_mailer(record.PwdLen, record.Pwd, password);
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
    KAVRIN_PRIVATE_NL record{};
    set_mailer(record.NodeLNameLen, record.NodeLName, name);
    set_mailer(record.NodediffNameLen, record.NodediffName, diff);
    record.Zone = 2;
    record.Net = 250;
    record.DefaultZone = 2;
    return record;
}

inline NODELIST_1521 nodelist(const std::string& basename, const std::string& diffname) {
    NODELIST_1521 record{};
    set_text(record.basename, basename);
    set_text(record.diffname, diffname);
    return record;
}

}  // namespace kvtocvl::testing
