// Test support: may use every layer (links kvtocvl_app) and GoogleTest.
#pragma once

// Record builders for the echo-area tests, on top of the shared record
// builders: mailer areas, origin lines, aliases and links, the board records
// and listing lines expected of them, and a board that holds what the echo
// step reads.

#include <cstdio>
#include <string>
#include <vector>

#include "builders/mailer.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "support/board.h"

namespace kvtocvl::testing {

using builders::kPassthru;
using builders::origin_line;

// A mailer area with a padding byte set, to show that it is not looked at.
inline KAVRIN_AREA echo_area(const std::string& tag, std::uint16_t conference,
                             std::uint16_t kv_area, std::int8_t origin = 1,
                             std::uint32_t high_msg = 0) {
    builders::EchoArea area;
    area.tag = tag;
    area.conference = conference;
    area.kv_area = kv_area;
    area.origin = origin;
    area.high_msg = high_msg;
    area.security_level = 10;
    KAVRIN_AREA record = builders::echo_area(area);
    record.pad2[0] = 0x77;
    return record;
}

// Origin line k reads "Origin k".
inline std::vector<KAVRIN_ORIGIN> origin_lines(std::size_t count = 35) {
    std::vector<KAVRIN_ORIGIN> lines;
    for (std::size_t k = 1; k <= count; ++k) {
        lines.push_back(origin_line("Origin " + std::to_string(k)));
    }
    return lines;
}

inline KAVRIN_AKA alias(const FIDOADR& address) {
    return builders::alias(address, "fidonet.org");
}

// A link to the given areas with no passwords and no sysop name.
inline KAVRIN_USER link(const FIDOADR& own, const FIDOADR& aka,
                        const std::vector<unsigned>& areas) {
    builders::LinkRecord record;
    record.address = own;
    record.aka = aka;
    record.areas = areas;
    return builders::link_record(record);
}

// The board record read_echo_1522 makes of an area.
inline AREA_STRUCT_1522 area_record(const std::string& tag, std::uint16_t conference,
                                    std::uint16_t origin_index = 1, char allow_private = 'N',
                                    char allow_attach = 'N', char high_ascii = 'N') {
    AREA_STRUCT_1522 record{};
    record.CVL_Conference = conference;
    set_text(record.Area_Name, tag);
    record.Aka_index = 1;
    record.Origin_index = origin_index;
    record.HighAscii = high_ascii;
    record.AllowPrivate = allow_private;
    record.AllowAttach = allow_attach;
    return record;
}

// The listing line of an area: the tag in 60 columns, then the conference.
inline std::string area_line(const std::string& tag, std::uint16_t conference) {
    char line[128];
    if (conference == kPassthru) {
        std::snprintf(line, sizeof line, "%-60s Passthru\r", tag.c_str());
    } else {
        std::snprintf(line, sizeof line, "%-60s %8u\r", tag.c_str(),
                      static_cast<unsigned>(conference));
    }
    return line;
}

inline std::string area_header() {
    char line[128];
    std::snprintf(line, sizeof line, "%-60s Conference\n", "Area tag");
    return line;
}

// A .ADD file of `count` records; every byte of record n is n + 0x10, so a
// changed byte stands out.
inline Bytes add_file(std::size_t count) {
    Bytes bytes(count * 256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i / 256 + 0x10);
    }
    return bytes;
}

// The mailer and board files the echo step reads: main address 1:234/56,
// netmail conference 1, bad conference 2, 35 origin lines, the given areas,
// no alias, no link, and a .ADD file of 16 records.
inline void write_echo_board(Board& board, const std::vector<KAVRIN_AREA>& areas) {
    board.write_minimal_mailer();
    Node1 node1;
    node1.main_address = {1, 234, 56, 0};
    node1.netmail_conference = 1;
    node1.bad_conference = 2;
    board.write("KAVRIN/NODE1.CFG", node1.bytes());
    board.write_records("KAVRIN/KORIGIN.DAT", origin_lines());
    board.write_records("KAVRIN/KECHOS.DAT", areas);
    board.write("CVL/CNAMES.ADD", add_file(16));
    // A board with no users yet: the link users and the passthru table find
    // empty user files.
    board.write("CVL/USERS", {});
    board.write("CVL/USERS.INF", Bytes(16, 0));
    board.write("CVL/CVLNDX.Z", {});
}

}  // namespace kvtocvl::testing
