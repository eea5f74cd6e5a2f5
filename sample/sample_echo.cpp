// The sample board's echo sources: origin lines, echo areas, aliases,
// links and the conference types file.
// Uses formats only (links kvtocvl_formats).
#include <string>
#include <vector>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

constexpr std::uint16_t kPassthru = 65535;

// A mailer string as the mailer leaves it: the value, then leftovers.
template <std::size_t N>
void set_used(u8& length, char (&field)[N], const std::string& text) {
    set_mailer(length, field, text);
    for (std::size_t i = text.size(); i < N; ++i) {
        field[i] = '~';
    }
}

KAVRIN_ORIGIN origin(const std::string& text) {
    KAVRIN_ORIGIN record{};
    set_used(record.OriginLen, record.Origin, text);
    return record;
}

std::vector<KAVRIN_ORIGIN> origin_lines() {
    std::vector<KAVRIN_ORIGIN> lines = {
        origin("Lakeside Corvale BBS - lakeside shores, fast modems"),
        origin("FidoNews reader's corner at Lakeside"),
        origin("Lakeside Corvale BBS * Tech talk all night"),
        origin("Weather watch from the lake shore"),
    };
    while (lines.size() < 35) {
        lines.push_back(origin(""));
    }
    return lines;
}

struct Area {
    const char* tag;
    std::uint16_t conference;
    std::uint16_t kv_area;
    std::int8_t origin;
    std::uint32_t high_msg;
    bool convert_high_ascii;
    bool keep_private;
};

KAVRIN_AREA echo_area(const Area& area) {
    KAVRIN_AREA record{};
    record.CVL_Conference = area.conference;
    record.KV_Area = area.kv_area;
    set_used(record.TagLen, record.Tag, area.tag);
    record.HighMsg = area.high_msg;
    record.SecurityLevel = 20;
    record.ConvertHighAscii = area.convert_high_ascii ? 1 : 0;
    record.ImportSeenBy = 1;
    record.KeepPrivate = area.keep_private ? 1 : 0;
    record.OriginIndex = area.origin;
    record.Group = 'A';
    return record;
}

std::vector<KAVRIN_AREA> echo_areas() {
    std::vector<KAVRIN_AREA> areas;
    for (const Area& area : std::vector<Area>{
             {"LOCAL.CHAT", 3, 1, 1, 1520, false, false},
             {"FIDONEWS", 4, 2, 2, 8731, true, false},
             {"SYSOP", 5, 3, 0, 412, false, true},
             {"ALLFIX_FILE", kPassthru, 4, 1, 0, false, false},
             {"LINUX", 6, 5, 3, 20455, false, false},
             {"BBS_ADS", kPassthru, 6, 1, 0, false, false},
             {"C_ECHO", 7, 7, 3, 3310, true, false},
             {"GAMES", 8, 8, 1, 977, false, false},
             {"FIDONEWS", 9, 9, 2, 12, false, false},  // a second area of the same tag
             {"NET_DEV", 10, 10, 3, 64, false, false},
             {"ZONE1.NEWS", kPassthru, 11, 2, 0, false, false},
             {"WEATHER", 12, 12, 4, 2790, false, false},
         }) {
        areas.push_back(echo_area(area));
    }
    return areas;
}

KAVRIN_AKA alias(std::uint16_t zone, std::uint16_t net, std::uint16_t node, std::uint16_t point) {
    KAVRIN_AKA record{};
    record.Akazone = zone;
    record.Akanet = net;
    record.Akanode = node;
    record.Akapoint = point;
    set_used(record.DomainLen, record.Domain, "fidonet");
    return record;
}

KAVRIN_USER link(const FIDOADR& own, const FIDOADR& aka, const std::vector<unsigned>& areas,
                 const char* password, const char* sysop) {
    KAVRIN_USER record{};
    record.zone = own.zone;
    record.net = own.net;
    record.node = own.node;
    record.point = own.point;
    record.akazone = aka.zone;
    record.akanet = aka.net;
    record.akanode = aka.node;
    record.akapoint = aka.point;
    for (unsigned area : areas) {
        record.selected_conferences[area / 8] =
            static_cast<u8>(record.selected_conferences[area / 8] | (1u << (area % 8)));
    }
    record.security_level = 100;
    set_used(record.AreaFixPwdLen, record.AreaFixPwd, password);
    set_used(record.SessionPwdLen, record.SessionPwd, std::string(password) + "S");
    set_used(record.PacketPwdLen, record.PacketPwd, "PKT");
    set_used(record.SysopNameLen, record.SysopNam, sysop);
    return record;
}

std::vector<KAVRIN_USER> links() {
    return {
        link({1, 234, 1, 0}, {0, 0, 0, 0}, {1, 2, 3, 4, 5, 7}, "HUBPASS", "Harriet Hub"),
        link({1, 234, 2, 0}, {0, 0, 0, 0}, {1, 2, 6, 8, 10}, "NEIGH", "Ned Neighbour"),
        link({2, 250, 20, 0}, {2, 250, 10, 0}, {2, 11, 12}, "EUROPA", "Eva Europa"),
        link({1, 234, 56, 7}, {1, 234, 56, 1}, {1, 3, 8}, "POINT7", "Pete Point"),
    };
}

// The conference file's companion: one 256-byte record per conference 0 to
// 15, with settings of its own so that the change of ConfType stands out.
std::vector<addconftype> conference_additions() {
    std::vector<addconftype> records(16);
    for (std::size_t n = 0; n < records.size(); ++n) {
        addconftype& record = records[n];
        record.ReqLevelToEnter = 10;
        record.RecordOrigin = 1;
        record.AllowAliases = n % 2 == 0 ? 1 : 0;
        record.ConfType = n < 3 ? 0 : 1;
        record.CarbonLimit = 5;
        set_text(record.Intro, "C:\\CVL\\INTRO" + std::to_string(n) + ".TXT");
        set_text(record.Name2, "Conference " + std::to_string(n));
    }
    return records;
}

}  // namespace

void write_echo_sources(const SampleWriter& out) {
    out.write_records("KAVRIN/KORIGIN.DAT", origin_lines());
    out.write_records("KAVRIN/KECHOS.DAT", echo_areas());
    out.write_records("KAVRIN/KALIAS.DAT",
                      std::vector<KAVRIN_AKA>{alias(1, 234, 56, 1), alias(2, 250, 10, 0)});
    out.write_records("KAVRIN/KECHOASN.DAT", links());
    out.write_records("CVL/CNAMES.ADD", conference_additions());
}

}  // namespace kvtocvl::sample
