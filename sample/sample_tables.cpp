// The sample board's table sources: file-request paths, conference
// records and path lists, magic names and private nodelists.
// Uses formats only (links kvtocvl_formats).
#include <map>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

constexpr std::uint16_t kConferenceRecordSize = 600;  // a cvlconftype and room the board keeps

KAVRIN_FREQ_PATH directory_entry(const std::string& path, const std::string& password = "") {
    KAVRIN_FREQ_PATH record{};
    record.CVL_Conference = 65535;
    set_mailer(record.PathLen, record.Path, path);
    set_mailer(record.PwdLen, record.Pwd, password);
    record.Secured = password.empty() ? 0 : 1;
    return record;
}

KAVRIN_FREQ_PATH conference_entry(std::uint16_t conference) {
    KAVRIN_FREQ_PATH record{};
    record.CVL_Conference = conference;
    return record;
}

struct Conference {
    std::string name;
    std::string path_list;  // empty: no download path list
};

// Conferences 0 to 15 of the board, each record RecSize bytes.
Bytes conference_records() {
    const std::vector<Conference> conferences = {
        {"Main Board", "C:\\CVL\\CONF\\MAIN.PTH"},
        {"Netmail", ""},
        {"Bad Mail", ""},
        {"Programming", "C:\\CVL\\CONF\\PROG.PTH"},
        {"Hardware", ""},
        {"Amateur Radio", "C:\\CVL\\CONF\\HAM.PTH"},
        {"Games", ""},
        {"Files", "C:\\CVL\\CONF\\FILES.PTH"},
        {"Local Chat", ""},
        {"Buy and Sell", ""},
        {"FidoNet Echo", ""},
        {"Sysops Only", ""},
        {"Music", ""},
        {"Astronomy", ""},
        {"Cooking", ""},
        {"Test Area", ""},
    };
    Bytes bytes(2 + conferences.size() * kConferenceRecordSize, 0);
    bytes[0] = static_cast<std::uint8_t>(kConferenceRecordSize & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(kConferenceRecordSize >> 8);
    for (std::size_t n = 0; n < conferences.size(); ++n) {
        cvlconftype record{};
        set_text(record.Name, conferences[n].name);
        record.PublicConf = n == 11 ? 0 : 1;
        record.ReqSecLevel = n == 11 ? 100 : 10;
        record.EchoMail = n >= 3 ? 1 : 0;
        set_text(record.MsgFile, "C:\\CVL\\MSGS\\CONF" + std::to_string(n));
        set_text(record.PthNameLoc, conferences[n].path_list);
        std::memcpy(bytes.data() + 2 + n * kConferenceRecordSize, &record, sizeof record);
    }
    return bytes;
}

KAVRIN_FREQ_MAGIC magic_entry(const std::string& magic, const std::vector<std::string>& names,
                              const std::string& password = "") {
    KAVRIN_FREQ_MAGIC record{};
    set_mailer(record.MagicLen, record.Magic, magic);
    u8* lengths[] = {&record.Name1Len, &record.Name2Len, &record.Name3Len, &record.Name4Len,
                     &record.Name5Len};
    char(*fields[])[80] = {&record.Name1, &record.Name2, &record.Name3, &record.Name4,
                           &record.Name5};
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
        set_mailer(*lengths[i], *fields[i], names[i]);
    }
    set_mailer(record.PwdLen, record.Pwd, password);
    record.Secured = password.empty() ? 0 : 1;
    return record;
}

KAVRIN_PRIVATE_NL private_nodelist(const std::string& name, const std::string& diff,
                                   std::uint16_t zone, std::uint16_t net) {
    KAVRIN_PRIVATE_NL record{};
    set_mailer(record.NodeLNameLen, record.NodeLName, name);
    set_mailer(record.NodediffNameLen, record.NodediffName, diff);
    record.Zone = zone;
    record.Net = net;
    record.DefaultZone = zone;
    return record;
}

}  // namespace

void write_table_sources(const SampleWriter& out) {
    out.write_records("KAVRIN/KRPATH.DAT", std::vector<KAVRIN_FREQ_PATH>{
                                               directory_entry("C:\\CVL\\FILES\\PUBLIC"),
                                               directory_entry("C:\\CVL\\FILES\\SYSOP\\", "VAULT"),
                                               conference_entry(3),
                                               directory_entry("D:\\CDROM\\SHAREWARE", "CDROM"),
                                               conference_entry(7),
                                               conference_entry(4),
                                               conference_entry(0),
                                           });

    out.write("CVL/CNAMES.@@@", conference_records());
    out.write_text("CVL/CONF/MAIN.PTH", "C:\\CVL\\FILES\\NEW\\\nC:\\CVL\\FILES\\PUBLIC\\\n");
    out.write_text("CVL/CONF/PROG.PTH",
                   "C:\\CVL\\FILES\\PROG\\C\nC:\\CVL\\FILES\\PROG\\PASCAL\\\nD:\\CDROM\\SOURCE\n");
    out.write_text("CVL/CONF/HAM.PTH", "C:\\CVL\\FILES\\HAM\\\n");
    out.write_text("CVL/CONF/FILES.PTH",
                   "C:\\CVL\\FILES\\UTIL\\\nC:\\CVL\\FILES\\ARCHIVE\nD:\\CDROM\\DOCS\\");

    out.write_records(
        "KAVRIN/KMAGIC.DAT",
        std::vector<KAVRIN_FREQ_MAGIC>{
            magic_entry("FILES", {"C:\\CVL\\FILES\\ALLFILES.ZIP", "C:\\CVL\\FILES\\NEWFILES.TXT"}),
            magic_entry("ABOUT", {"C:\\CVL\\FILES\\ABOUT.TXT"}),
            magic_entry("NODELIST", {"C:\\KAVRIN\\NODELIST\\NODELIST.ZIP"}),
            magic_entry("SYSOPKIT", {"C:\\CVL\\FILES\\SYSOP\\KIT.ZIP"}, "SECRET"),
        });

    out.write_records("KAVRIN/KPNODE.DAT",
                      std::vector<KAVRIN_PRIVATE_NL>{
                          private_nodelist("C:\\KAVRIN\\NODELIST\\POINTS24", "PNTDIFF", 2, 2400),
                          private_nodelist("C:\\KAVRIN\\NODELIST\\LAKENET", "LAKEDIFF", 1, 234),
                      });
}

}  // namespace kvtocvl::sample
