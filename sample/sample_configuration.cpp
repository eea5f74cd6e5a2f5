// The sample board's configuration: CORVALE.DAT, CVLFIDO.CFG, the mailer's
// NODE1.CFG and KTRANS.DAT. Uses the record builders and formats.

#include "builders/board.h"
#include "builders/mailer.h"
#include "sample_board.h"

namespace kvtocvl::sample {

namespace {

// Writes the configuration of the sample board and its mailer. Three helpers each build the
// content of one file or block in memory, and write_board_configuration hands the results to the
// SampleWriter under paths relative to the drive root. The values have to agree with the other
// parts of the sample, which use the same directories, addresses and conference numbers.
constexpr char kLeftover = '~';  // what the mailer leaves after a string

std::string corvale_dat() {
    builders::CorvaleDat corvale;
    // Six more lines than the default 324, so filler follows the last path line.
    corvale.lines = 330;
    corvale.filler = "setting";
    // The keys are line numbers from 1 and stay clear of 29, 31, 180 and 324, which hold the
    // paths.
    corvale.named = {{1, "Lakeside Corvale BBS"}, {2, "Sam Sysop"}};
    return builders::corvale_dat(corvale);
}

DIRECTORIES_1522 fido_directories() {
    DIRECTORIES_1522 directories{};
    builders::set_text(directories.incoming_packets, "C:\\CVL\\FIDO\\IN\\");
    builders::set_text(directories.outgoing_packets, "C:\\CVL\\FIDO\\OUT\\");
    builders::set_text(directories.outgoing_msg, "C:\\CVL\\FIDO\\MSG\\");
    builders::set_text(directories.bad_packets, "C:\\CVL\\FIDO\\BAD\\");
    builders::set_text(directories.nodelist_path, "C:\\CVL\\FIDO\\NODELIST\\");
    builders::set_text(directories.work_directory, "C:\\CVL\\FIDO\\WORK\\");
    builders::set_text(directories.passthrough, "C:\\CVL\\FIDO\\PASSTHRU\\");
    builders::set_text(directories.securemail, "C:\\CVL\\FIDO\\SECURE\\");
    builders::set_text(directories.messages, "C:\\CVL\\FIDO\\MESSAGES\\");
    return directories;
}

Bytes node1_cfg() {
    builders::Node1 node1;
    node1.main_address = {1, 234, 56, 0};
    node1.nodelist_name = "NODELIST";
    node1.nodediff_name = "NODEDIFF";
    node1.nodelist_directory = "C:\\KAVRIN\\NODELIST\\";
    // Conferences 2 and 1 are "Bad Mail" and "Netmail" in the list in sample_tables.cpp;
    // renumbering there means changing these too.
    node1.bad_conference = 2;
    node1.netmail_conference = 1;
    node1.size = 9000;
    // Replaces the default 0xEE, so outside the fields the file is zero while the string tails
    // hold kLeftover.
    node1.background = 0;
    node1.rest = kLeftover;
    return node1.bytes();
}

}  // namespace

void write_board_configuration(const SampleWriter& out) {
    out.write_text("CVL/CORVALE.DAT", corvale_dat());
    out.write("CVL/FIDO/CVLFIDO.CFG", builders::cvlfido_cfg(3, fido_directories(), 128));
    // Goes through write as raw bytes, so the CR LF is spelled out here.
    out.write("CVL/FIDO/PASSTHRU/README.TXT", {'P', 'a', 's', 's', 't', 'h', 'r', 'u', '\r', '\n'});
    out.write("KAVRIN/NODE1.CFG", node1_cfg());
    out.write_records("KAVRIN/KTRANS.DAT",
                      std::vector<KAVRIN_TRANSLATE>{
                          builders::translation("1-234-", "", "Local net"),
                          builders::translation("1-234-555-0199", "555-0199", "Hub, local call"),
                          builders::translation("1-", "1-800-555-", "Long distance via card")});
}

}  // namespace kvtocvl::sample
