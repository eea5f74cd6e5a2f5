// Builders for the mailer's files: the records of KTRANS.DAT, KRPATH.DAT,
// KMAGIC.DAT, KPNODE.DAT, KORIGIN.DAT, KECHOS.DAT, KALIAS.DAT, KECHOASN.DAT,
// and NODE1.CFG. Shared by the sample board and the tests; uses only formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builders/fields.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"

namespace kvtocvl::builders {

constexpr std::uint16_t kPassthru = 65535;      // the conference of a passthru area
constexpr std::uint16_t kNoConference = 65535;  // a download entry that names a directory

KAVRIN_TRANSLATE translation(const std::string& real, const std::string& translated,
                             const std::string& note);

// A download entry that names a directory; Secured is set when there is a
// password.
KAVRIN_FREQ_PATH path_entry(const std::string& path, const std::string& password = "");
// A download entry that names a board conference, all else zero.
KAVRIN_FREQ_PATH conference_entry(std::uint16_t conference);

// A magic name with up to five file names; Secured is set when there is a
// password.
KAVRIN_FREQ_MAGIC magic_entry(const std::string& magic, const std::vector<std::string>& names,
                              const std::string& password = "");

KAVRIN_PRIVATE_NL private_nodelist(const std::string& name, const std::string& diff,
                                   std::uint16_t zone, std::uint16_t net);

KAVRIN_ORIGIN origin_line(const std::string& text, char rest = '\0');

struct EchoArea {
    std::string tag;
    std::uint16_t conference = 0;  // kPassthru: a passthru area
    std::uint16_t kv_area = 0;
    std::int8_t origin = 1;
    std::uint32_t high_msg = 0;
    bool convert_high_ascii = false;
    bool keep_private = false;
    std::uint16_t security_level = 0;
    bool import_seen_by = false;
    char group = '\0';
    char rest = '\0';  // what the mailer left in the tag field after the tag
};
KAVRIN_AREA echo_area(const EchoArea& area);

KAVRIN_AKA alias(const FIDOADR& address, const std::string& domain, char rest = '\0');

struct LinkRecord {
    FIDOADR address{};
    FIDOADR aka{};                // all zero: the main address
    std::vector<unsigned> areas;  // the mailer areas it carries
    std::string areafix;
    std::string session;
    std::string packet;
    std::string sysop;
    std::uint16_t security_level = 0;
    char rest = '\0';  // what the mailer left in the string fields
};
KAVRIN_USER link_record(const LinkRecord& link);

// The fields of NODE1.CFG that the tool reads, in a file of `size` bytes.
// Every other byte is `background`; after a string shorter than its field
// the mailer leaves `rest`, or the background when `rest` is zero.
struct Node1 {
    FIDOADR main_address{};
    std::string nodelist_name;
    std::string nodediff_name;
    std::string nodelist_directory;
    std::uint16_t bad_conference = 0;
    std::uint16_t netmail_conference = 0;
    std::size_t size = 8192;
    std::uint8_t background = 0xEE;
    char rest = '\0';
    Bytes bytes() const;
};

}  // namespace kvtocvl::builders
