// The sample board's echo areas: origin lines, mailer areas, aliases, links
// and the conference file's companion. Uses the record builders and formats.

#include <string>
#include <vector>

#include "builders/mailer.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

using builders::kPassthru;

// Writes the echo mail side of the sample: origin lines, areas, aliases, links and the conference
// additions. Each helper returns a whole vector of records, and write_echo_sources stores it as a
// file with the records back to back. The tables refer to each other by number and address: areas
// name conferences and origin lines, links name areas and aliases, so a change in one usually
// needs a matching change in another.
constexpr char kLeftover = '~';  // what the mailer leaves after a string

std::vector<KAVRIN_ORIGIN> origin_lines() {
    std::vector<KAVRIN_ORIGIN> lines;
    for (const char* text :
         {"Lakeside Corvale BBS - lakeside shores, fast modems",
          "FidoNews reader's corner at Lakeside", "Lakeside Corvale BBS * Tech talk all night",
          "Weather watch from the lake shore"}) {
        lines.push_back(builders::origin_line(text, kLeftover));
    }
    // Pads the four texts to 35 records. A padding record has length 0 but a field full of
    // kLeftover, so only the length byte shows that it is empty.
    while (lines.size() < 35) {
        lines.push_back(builders::origin_line("", kLeftover));
    }
    return lines;
}

std::vector<KAVRIN_AREA> echo_areas() {
    std::vector<KAVRIN_AREA> areas;
    // tag, conference, mailer area, origin, high message, high ASCII, private
    for (builders::EchoArea area : std::vector<builders::EchoArea>{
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
        // The rows above fill the first seven members of EchoArea by position, so reordering that
        // struct would shift their columns. The settings from here on are common to the areas and
        // go into the loop's own copy.
        area.security_level = 20;
        area.import_seen_by = true;
        area.group = 'A';
        area.rest = kLeftover;
        areas.push_back(builders::echo_area(area));
    }
    return areas;
}

std::vector<KAVRIN_AKA> aliases() {
    // The two aliases are the aka addresses of the links "Pete Point" and "Eva Europa" below.
    return {builders::alias({1, 234, 56, 1}, "fidonet", kLeftover),
            builders::alias({2, 250, 10, 0}, "fidonet", kLeftover)};
}

KAVRIN_USER link(const FIDOADR& own, const FIDOADR& aka, const std::vector<unsigned>& areas,
                 const std::string& password, const std::string& sysop) {
    builders::LinkRecord record;
    record.address = own;
    record.aka = aka;
    record.areas = areas;
    record.areafix = password;
    // Differs from the AreaFix password by a final S, HUBPASS giving HUBPASSS, so that a mix-up of
    // the two fields shows.
    record.session = password + "S";
    record.packet = "PKT";
    record.sysop = sysop;
    record.security_level = 100;
    record.rest = kLeftover;
    return builders::link_record(record);
}

std::vector<KAVRIN_USER> links() {
    // The area lists hold mailer area numbers, not conferences: 5 is LINUX, which is in conference
    // 6. Areas 4, 6 and 11 are passthru, and area 9, the second FIDONEWS, is carried by no link.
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
    // The index is the conference number, and the count matches the 16 conferences of
    // sample_tables.cpp. The vector zeroes its elements, so fields not set below are zero.
    std::vector<addconftype> records(16);
    for (std::size_t n = 0; n < records.size(); ++n) {
        addconftype& record = records[n];
        record.ReqLevelToEnter = 10;
        record.RecordOrigin = 1;
        record.AllowAliases = n % 2 == 0 ? 1 : 0;
        // Splits at conference 3, as EchoMail does in sample_tables.cpp.
        record.ConfType = n < 3 ? 0 : 1;
        record.CarbonLimit = 5;
        builders::set_text(record.Intro, "C:\\CVL\\INTRO" + std::to_string(n) + ".TXT");
        builders::set_text(record.Name2, "Conference " + std::to_string(n));
    }
    return records;
}

}  // namespace

void write_echo_sources(const SampleWriter& out) {
    out.write_records("KAVRIN/KORIGIN.DAT", origin_lines());
    out.write_records("KAVRIN/KECHOS.DAT", echo_areas());
    out.write_records("KAVRIN/KALIAS.DAT", aliases());
    out.write_records("KAVRIN/KECHOASN.DAT", links());
    out.write_records("CVL/CNAMES.ADD", conference_additions());
}

}  // namespace kvtocvl::sample
