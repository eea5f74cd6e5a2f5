// The sample board's table sources: download paths, the conference file and
// its path lists, magic names and private nodelists. Uses the record
// builders and formats.

#include "builders/board.h"
#include "builders/mailer.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

// Writes the sources of the download, magic name and nodelist tables. The conference file is built
// from a list of names and path list files, and write_table_sources then writes the path lists
// which those records name, along with the mailer's own tables. A download entry either names a
// directory or a conference, and a conference leads to directories through its path list, so the
// entries, the conference records and the .PTH files have to stay in step.
constexpr std::uint16_t kConferenceRecordSize = 600;  // a cvlconftype and room the board keeps

struct Conference {
    std::string name;
    std::string path_list;  // empty: no download path list
};

// Conferences 0 to 15 of the board, each record RecSize bytes.
Bytes conference_records() {
    // The position in this list is the conference number, used by the code below and by the areas
    // in sample_echo.cpp; inserting a row renumbers what follows.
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
    std::vector<cvlconftype> records(conferences.size());
    for (std::size_t n = 0; n < conferences.size(); ++n) {
        cvlconftype& record = records[n];
        builders::set_text(record.Name, conferences[n].name);
        // Number 11 is "Sysops Only": not public, and with a required level of 100 where the
        // others have 10.
        record.PublicConf = n == 11 ? 0 : 1;
        record.ReqSecLevel = n == 11 ? 100 : 10;
        record.EchoMail = n >= 3 ? 1 : 0;
        builders::set_text(record.MsgFile, "C:\\CVL\\MSGS\\CONF" + std::to_string(n));
        // An empty path list leaves the whole field zero.
        builders::set_text(record.PthNameLoc, conferences[n].path_list);
    }
    return builders::conference_file(kConferenceRecordSize, records);
}

}  // namespace

void write_table_sources(const SampleWriter& out) {
    using builders::conference_entry;
    using builders::path_entry;
    // Covers both kinds of entry, with and without a password. Conferences 3, 7 and 0 have a path
    // list and 4 has none. The PUBLIC directory is given here without a final backslash and in
    // MAIN.PTH with one.
    out.write_records("KAVRIN/KRPATH.DAT", std::vector<KAVRIN_FREQ_PATH>{
                                               path_entry("C:\\CVL\\FILES\\PUBLIC"),
                                               path_entry("C:\\CVL\\FILES\\SYSOP\\", "VAULT"),
                                               conference_entry(3),
                                               path_entry("D:\\CDROM\\SHAREWARE", "CDROM"),
                                               conference_entry(7),
                                               conference_entry(4),
                                               conference_entry(0),
                                           });

    out.write("CVL/CNAMES.@@@", conference_records());
    out.write_text("CVL/CONF/MAIN.PTH", "C:\\CVL\\FILES\\NEW\\\nC:\\CVL\\FILES\\PUBLIC\\\n");
    out.write_text("CVL/CONF/PROG.PTH",
                   "C:\\CVL\\FILES\\PROG\\C\nC:\\CVL\\FILES\\PROG\\PASCAL\\\nD:\\CDROM\\SOURCE\n");
    out.write_text("CVL/CONF/HAM.PTH", "C:\\CVL\\FILES\\HAM\\\n");
    // The last line has no line end and one directory lacks its final backslash, so a reader of
    // path lists has to accept both.
    out.write_text("CVL/CONF/FILES.PTH",
                   "C:\\CVL\\FILES\\UTIL\\\nC:\\CVL\\FILES\\ARCHIVE\nD:\\CDROM\\DOCS\\");

    using builders::magic_entry;
    // Only SYSOPKIT has a password and so gets Secured set; FILES fills two name slots and the
    // others one.
    out.write_records(
        "KAVRIN/KMAGIC.DAT",
        std::vector<KAVRIN_FREQ_MAGIC>{
            magic_entry("FILES", {"C:\\CVL\\FILES\\ALLFILES.ZIP", "C:\\CVL\\FILES\\NEWFILES.TXT"}),
            magic_entry("ABOUT", {"C:\\CVL\\FILES\\ABOUT.TXT"}),
            magic_entry("NODELIST", {"C:\\KAVRIN\\NODELIST\\NODELIST.ZIP"}),
            magic_entry("SYSOPKIT", {"C:\\CVL\\FILES\\SYSOP\\KIT.ZIP"}, "SECRET"),
        });

    using builders::private_nodelist;
    // The second list is for net 1:234, the net of the main address in sample_configuration.cpp.
    out.write_records("KAVRIN/KPNODE.DAT",
                      std::vector<KAVRIN_PRIVATE_NL>{
                          private_nodelist("C:\\KAVRIN\\NODELIST\\POINTS24", "PNTDIFF", 2, 2400),
                          private_nodelist("C:\\KAVRIN\\NODELIST\\LAKENET", "LAKEDIFF", 1, 234),
                      });
}

}  // namespace kvtocvl::sample
