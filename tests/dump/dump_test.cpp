// kvtocvl-dump: files built here from records, and the sample board, shown as
// text and JSON; damaged files; and the comparison of a file before and after
// a run on the sample board.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dump/dump.h"
#include "dump/file_types.h"
#include "dump_run.h"
#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/mbf.h"
#include "formats/record_fields.h"
#include "formats/user_records.h"
#include "support/board.h"
#include "support/sample_files.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::operator+;
using testing::bytes_of;
using testing::contains;
using testing::dump;
using testing::DumpRun;
using testing::set_mailer;
using testing::set_text;
using Json = nlohmann::json;

// Fills a fixed-width field in the layout of the board's user records: text from the first byte,
// spaces up to the width, and no terminating zero. "Ally" in a 25-byte alias becomes four letters
// and 21 spaces. Text longer than the field is cut at N, so the copy cannot run past the array.
template <std::size_t N>
void fill_padded(char (&field)[N], const std::string& text) {
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Gives each test a board of its own, since the framework builds a new fixture object for every
// test; files that one test writes are not seen by the next.
class DumpTest : public ::testing::Test {
  protected:
    // Writes the bytes under a board path and returns the host path that the dump program is
    // given. Tests reuse one name for several cases, so a case must be dumped before the next one
    // is written; files that are to be compared need different names.
    std::string file(const std::string& name, const Bytes& bytes) {
        board_.write(name, bytes);
        return board_.host(name).string();
    }
    testing::Board board_;
};

// Builds a link record in which whatever is not set here stays zero. The tests count on that: the
// unset aka is shown as 0:0/0 and the unused u4 field as a run of zero bytes.
KAVRIN_USER sample_link() {
    KAVRIN_USER link{};
    link.zone = 2;
    link.net = 280;
    link.node = 1;
    link.point = 5;
    // One bit for each conference, lowest bit first within a byte: 9 goes to byte 1 as bit 1, and
    // 9999 to byte 1249 as bit 7, because 1249 * 8 + 7 = 9999. The numbers mix runs and single
    // values so that the text form has to fold some of them and leave others alone.
    for (unsigned area : {1u, 2u, 3u, 5u, 9u, 10u, 11u, 12u, 9999u}) {
        link.selected_conferences[area / 8] |= static_cast<u8>(1u << (area % 8));
    }
    set_mailer(link.SessionPwdLen, link.SessionPwd, "SECRET");
    set_mailer(link.SysopNameLen, link.SysopNam, "Harriet");
    return link;
}

// Follows one record through both output forms, with passwords masked and shown. The text form
// folds conferences into ranges and drops a point of zero from an address, while JSON keeps the
// address parts and the conference list as separate values.
TEST_F(DumpTest, LinkRecordAsTextAndJson) {
    std::string path = file("KAVRIN/KECHOASN.DAT", bytes_of(std::vector{sample_link()}));

    DumpRun text = dump({path});
    EXPECT_EQ(text.status, 0) << text.err;
    // The point is printed when it is not zero: 2:280/1.5 has one, and the empty aka ends at its
    // node.
    EXPECT_TRUE(contains(text.out, "record 1\n  address: 2:280/1.5\n  aka: 0:0/0\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "  selected_conferences: 1-3 5 9-12 9999\n"));
    // The mask has one asterisk for each character of the password, six for "SECRET", so its
    // length is still visible.
    EXPECT_TRUE(contains(text.out, "  SessionPwd: \"******\"\n"));
    EXPECT_TRUE(contains(text.out, "  SysopNam: \"Harriet\"\n"));
    EXPECT_TRUE(contains(text.out, "  u4: 35 zero bytes\n"));

    DumpRun shown = dump({"--show-passwords", path});
    EXPECT_TRUE(contains(shown.out, "  SessionPwd: \"SECRET\"\n"));

    DumpRun json = dump({"--json", path});
    auto lines = json.json_lines();
    // Stops the test here if the count is wrong, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file"], path);
    EXPECT_EQ(lines[0]["record"], 1);
    const Json& fields = lines[0]["fields"];
    EXPECT_EQ(fields["address"], (Json{{"zone", 2}, {"net", 280}, {"node", 1}, {"point", 5}}));
    EXPECT_EQ(fields["selected_conferences"], (Json{1, 2, 3, 5, 9, 10, 11, 12, 9999}));
    EXPECT_EQ(fields["SessionPwd"], "******");
    EXPECT_EQ(dump({"--json", "--show-passwords", path}).json_lines()[0]["fields"]["SessionPwd"],
              "SECRET");
}

// The length byte cannot be relied on to stay within the field. The text must end at the field's 8
// characters whatever the byte says, and the output must say that it was cut.
TEST_F(DumpTest, LengthByteAboveTheFieldIsShownAndTheTextCut) {
    KAVRIN_USER link = sample_link();
    std::memcpy(link.PacketPwd, "ABCDEFGH", 8);
    link.PacketPwdLen = 200;
    link.u4[0] = 'X';  // the byte after the field must not join the text
    std::string path = file("KAVRIN/KECHOASN.DAT", bytes_of(std::vector{link}));

    DumpRun text = dump({"--show-passwords", path});
    EXPECT_TRUE(contains(text.out,
                         "  PacketPwd: \"ABCDEFGH\" (length byte 200 is above the field's 8 "
                         "characters; cut at the field)\n"))
        << text.out;
    Json line = dump({"--json", path}).json_lines().at(0);
    // Eight asterisks, not 200: the mask is made from the cut text. The remark about the length
    // byte stands apart under "notes", so the field itself keeps a plain string.
    EXPECT_EQ(line["fields"]["PacketPwd"], "********");
    EXPECT_TRUE(contains(line["notes"]["PacketPwd"].get<std::string>(), "length byte 200"));
}

// A table starts with a two-byte version word, followed by records of 81 bytes. Two whole records
// and 40 more bytes must give both records in full, then a part record, and exit status 1.
TEST_F(DumpTest, TableWithVersionWordAndPartRecordAtTheEnd) {
    AREA_STRUCT_1522 area{};
    area.CVL_Conference = 12;
    set_text(area.Area_Name, "GAMES");
    area.Aka_index = 2;
    AREA_STRUCT_1522 passthru{};
    passthru.CVL_Conference = kPassthruConference;
    // One control byte and one byte above ASCII. The text form writes both as \x escapes, while
    // JSON turns each into the character of the same number, so 0xE9 becomes the two UTF-8 bytes
    // C3 A9.
    set_text(passthru.Area_Name, "BETA\x01\xE9");
    Bytes bytes = testing::table_bytes(bytes_of(std::vector{area, passthru})) + Bytes(40, 0);
    std::string path = file("CVL/FIDO/areas.dat", bytes);  // the name in any case

    DumpRun text = dump({path});
    EXPECT_EQ(text.status, 1);
    EXPECT_TRUE(contains(text.out,
                         "header\n  version: 3\nrecord 1\n  CVL_Conference: 12\n  "
                         "Area_Name: \"GAMES\"\n  Aka_index: 2\n"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "  CVL_Conference: 65535\n  Area_Name: \"BETA\\x01\\xE9\"\n"));
    // The part record takes the next number, 3, and its fields are not decoded; only its length is
    // given.
    EXPECT_TRUE(contains(text.out, "record 3: part record, 40 of 81 bytes\n"));
    EXPECT_TRUE(contains(text.err, "part record at the end: record 3 has 40 bytes of 81"))
        << text.err;

    auto lines = dump({"--json", path}).json_lines();
    ASSERT_EQ(lines.size(), 5u);  // header, two records, the part record, the problem
    EXPECT_EQ(lines[0]["kind"], "header");
    EXPECT_EQ(lines[0]["fields"]["version"], 3);
    EXPECT_EQ(lines[2]["fields"]["Area_Name"], "BETA\x01\xC3\xA9");  // each byte as its character
    EXPECT_EQ(lines[3]["part_record"], (Json{{"length", 40}, {"record_size", 81}}));
    // In JSON the problem is a line of the output as well, so a program that reads only standard
    // output learns that the file is damaged.
    EXPECT_TRUE(lines[4].contains("problem"));
}

// Each type has a different first thing that can be missing, and the message must name it. The
// names tell the types here, so none of the cases needs --type.
TEST_F(DumpTest, FilesShorterThanTheirHeader) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string problem;
    };
    // Braces list the bytes themselves, so {3} is a file of one byte, while Bytes(4400, 0) is 4400
    // zero bytes. The CVLFIDO.CFG case has a whole version word and then one byte of its first
    // 594-byte block, so the complaint is about the block and not about the word.
    const std::vector<Case> cases{
        {"CVL/FIDO/AKAS.DAT", {3}, "shorter than its version word (2 bytes)"},
        {"CVL/FIDO/PASS/PTARS.DAT", {}, "shorter than its count word (2 bytes)"},
        {"CVL/CNAMES.@@@", {1}, "shorter than its record size word"},
        {"CVL/FIDO/CVLFIDO.CFG", {3, 0, 'C'}, "directories 1 has 1 byte of 594"},
        {"KAVRIN/NODE1.CFG", Bytes(4400, 0), "nodelist_name lies beyond the end of the file"},
        {"CVL/CORVALE.DAT", {'a', '\n'}, "line 29 (user_path) is missing"},
    };
    for (const Case& c : cases) {
        DumpRun run = dump({file(c.name, c.bytes)});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_TRUE(contains(run.err, c.problem)) << c.name << ": " << run.err;
        // The leading line break asks for the problem on a line of its own after other output, not
        // as the first thing printed.
        EXPECT_TRUE(contains(run.out, "\nproblem: ")) << c.name << ": " << run.out;
        EXPECT_TRUE(contains(run.out, c.problem)) << c.name << ": " << run.out;
    }
}

// The layout depends on its own count word: the count, that many addresses of 8 bytes, and then
// for each area a 60-byte name and one status byte per address. With two addresses an area takes
// 62 bytes, and the whole file 2 + 16 + 62 = 80.
TEST_F(DumpTest, PassthruTableWithItsAddressesAndStatusBytes) {
    FIDOADR first{2, 280, 1, 0};
    FIDOADR second{2, 280, 2, 5};
    char name[60] = {};
    std::memcpy(name, "FIDONEWS", 8);
    Bytes area(name, name + 60);
    // The status bytes stand in the order of the addresses, so 7 belongs to 2:280/1 and 4 to
    // 2:280/2.5. The output uses the address as the name of the field.
    Bytes bytes = testing::word_bytes(2) + bytes_of(first) + bytes_of(second) + area + Bytes{7, 4};
    std::string path = file("CVL/FIDO/PASS/PTARS.DAT", bytes);

    DumpRun text = dump({path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out,
                         "header\n  count: 2\naddress 1\n  address: 2:280/1\n"
                         "address 2\n  address: 2:280/2.5\narea 1\n  Area_Name: "
                         "\"FIDONEWS\"\n  2:280/1: 7\n  2:280/2.5: 4\n"))
        << text.out;

    // A count that claims more addresses than the file holds.
    DumpRun claimed =
        dump({file("CVL/FIDO/PASS/PTARS.DAT", testing::word_bytes(3) + bytes_of(first))});
    EXPECT_EQ(claimed.status, 1);
    // 2 + 3 * 8 = 26 bytes are claimed, but 2 + 8 = 10 are there. The count has to be checked
    // against the file size before addresses are read by it.
    EXPECT_TRUE(contains(claimed.err,
                         "the count 3 claims 26 bytes of count and addresses; the "
                         "file has 10 bytes"))
        << claimed.err;
}

// The index may hold two "~FIDO~" names of one address: each status byte
// keeps a field of its own, and the file is the same as itself.
TEST_F(DumpTest, PassthruTableWithAnAddressTwice) {
    // Fields are named after addresses, so two equal addresses would give two fields of one name,
    // and in a JSON object one value would replace the other. The second gets its position added
    // to the name.
    FIDOADR link{2, 280, 1, 0};
    char name[60] = {};
    std::memcpy(name, "FIDONEWS", 8);
    Bytes bytes = testing::word_bytes(2) + bytes_of(link) + bytes_of(link) +
                  Bytes(name, name + 60) + Bytes{7, 4};
    std::string path = file("CVL/FIDO/PASS/PTARS.DAT", bytes);

    DumpRun text = dump({path});
    EXPECT_TRUE(contains(text.out, "  2:280/1: 7\n  2:280/1 (address 2): 4\n")) << text.out;
    std::vector<Json> lines = dump({"--json", path}).json_lines();
    // The header, two addresses and one area make four lines, so the area is at index 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3]["fields"]["2:280/1"], 7);
    EXPECT_EQ(lines[3]["fields"]["2:280/1 (address 2)"], 4);
    DumpRun same = dump({"--diff", path, path});
    EXPECT_EQ(same.status, 0) << same.out;
}

// Regflags holds one bit per conference, and LMR one four-byte real per conference. The name USERS
// does not tell the type, so the type has to be given.
TEST_F(DumpTest, UsersFileNeedsItsTypeAndShowsReals) {
    USERDAT user{};
    fill_padded(user.Name, "~FIDO~2:280/1");
    fill_padded(user.Password, "PASSWORD");
    user.Regflags[0] = 0x0B;  // conferences 0, 1, 3
    user.Regflags[4] = 0x80;  // conference 39
    doubletobsreal(user.LMR[3], 100);
    // The four-byte real holds 24 significant bits and 123456789 needs 27, so only multiples of 8
    // can be stored in that range. The conversion cuts rather than rounds: 15432098 * 8 =
    // 123456784 is expected below, not the nearer 123456792.
    doubletobsreal(user.LMR[39], 123456789);
    user.UserInfRec = 7;
    std::string path = file("CVL/USERS", bytes_of(std::vector{user}));

    // The directory comes first on purpose: a path that cannot be read must set the status to 1
    // without stopping the work on the files after it.
    DumpRun directory = dump({"--type", "users", board_.host("CVL").string(), path});
    EXPECT_EQ(directory.status, 1);
    EXPECT_TRUE(contains(directory.err, "cannot read " + board_.host("CVL").string()));
    EXPECT_TRUE(contains(directory.out, "user 1\n"));  // the next file is still shown

    DumpRun untyped = dump({path});
    EXPECT_EQ(untyped.status, 1);
    EXPECT_TRUE(contains(untyped.err, "give it with --type"));

    // The type is given in capitals here and in small letters elsewhere; both are accepted, as is
    // the form --type=users further down.
    DumpRun text = dump({"--type", "USERS", path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "user 1\n  Name: \"~FIDO~2:280/1\"\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "  Password: \"********\"\n"));
    EXPECT_TRUE(contains(text.out, "  Regflags: 0-1 3 39\n"));
    // Text lists the nonzero entries as conference=value, whereas JSON gives the whole array with
    // the conference as the index. That is why the JSON check below reads LMR at index 3.
    EXPECT_TRUE(contains(text.out, "  LMR: 3=100 39=123456784\n"));
    EXPECT_TRUE(contains(text.out, "  UserInfRec: 7\n"));

    Json fields = dump({"--json", "--type=users", path}).json_lines().at(0)["fields"];
    EXPECT_EQ(fields["Regflags"], (Json{0, 1, 3, 39}));
    EXPECT_EQ(fields["LMR"][3], 100.0);
    EXPECT_EQ(fields["TotalDLToday"], 0.0);
}

// Makes the 16-byte header of a users information file. Both counts steer the decoding: NumOfConf
// sets the size of the conference part of each user record, and NumOfApps the number of
// descriptors to read before the first user.
Bytes info_header(std::uint16_t NumOfConf, std::uint16_t NumOfApps) {
    hdrtype header{};
    header.Version = 1522;
    header.NumOfConf = NumOfConf;
    header.NumOfApps = NumOfApps;
    return bytes_of(header);
}

// Makes one 34-byte application descriptor. An application adds SizeOfRec bytes to each user
// record, and SizeOfConfRec more for each conference, where the number of conferences is 40 +
// NumOfConf.
Bytes descriptor(const std::string& name, std::uint16_t SizeOfRec, std::uint16_t SizeOfConfRec) {
    apptype app{};
    set_text(app.Name, name);
    app.SizeOfRec = SizeOfRec;
    app.SizeOfConfRec = SizeOfConfRec;
    return bytes_of(app);
}

// The size of a user record is not stored anywhere; it is the sum of the fixed start, the
// conference part and the part of each application. Here that is 33 + 19 + 25 + 43 = 120 bytes.
TEST_F(DumpTest, UsersInformationRecordsFollowTheHeaderAndDescriptors) {
    // NumOfConf 1: conference part 2 * 6 + 3 * 1 + 4 = 19 bytes; an alias of
    // 25 bytes; another application of 2 + 41 * 1 bytes.
    rectype start{};
    fill_padded(start.Name, "Alice");
    start.MsgsRead = 12;
    // Two bitmaps of 6 bytes come first, at 0 and 6, then three extended bitmaps of one byte each
    // at 12, 13 and 14, and a four-byte number at 15. The extended fields start at conference 40,
    // so bit 0 of byte 12 means conference 40.
    Bytes conference_part(19, 0);
    conference_part[0] = 0x02;   // first block: conference 1
    conference_part[12] = 0x01;  // extended registration: conference 40
    conference_part[15] = 9;     // last-message-read of conference 40
    aliastype alias{};
    fill_padded(alias.Alias, "Ally");
    Bytes record = bytes_of(start) + conference_part + bytes_of(alias) + Bytes(43, 0);
    // The application parts in a user record stand in the order of the descriptors, so the
    // descriptors have to be written in the same order as the parts in the record above.
    Bytes bytes = info_header(1, 2) + descriptor("CVLALIAS", 25, 0) + descriptor("DOORS", 2, 1) +
                  record + record;
    std::string path = file("CVL/USERS.INF", bytes);

    DumpRun text = dump({"--type", "users-info", path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "header\n  Version: 1522\n  NumOfConf: 1\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "descriptor 2\n  Name: \"DOORS\"\n"));
    // The second user is checked because it is found only if the computed record size is right; a
    // size wrong by one byte would shift its name. CVLALIAS is decoded into a field, while DOORS,
    // which has no known layout, is shown as raw data.
    EXPECT_TRUE(contains(text.out,
                         "user 2\n  Name: \"Alice\"\n  MsgsRead: 12\n  MsgsLeft: 0\n"
                         "  ConfFlags1: 1\n  ConfFlags2: none\n  ExtRegflags: 40\n"
                         "  ExtExpRegFlags: none\n  ExtUserSelFlags: none\n"
                         "  ExtLMR: 40=9\n  CVLALIAS.Alias: \"Ally\"\n"
                         "  DOORS.data: 43 zero bytes\n"));
    EXPECT_FALSE(contains(text.out, "user 3"));

    auto lines = dump({"--json", "--type", "users-info", path}).json_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4]["fields"]["CVLALIAS.Alias"], "Ally");
    // The JSON array holds only the extended conferences, so index 0 stands for conference 40,
    // which the text form writes as 40=9.
    EXPECT_EQ(lines[4]["fields"]["ExtLMR"], (Json{9.0}));
}

TEST_F(DumpTest, UsersInformationNamesOutsideAsciiStayValidJson) {
    // A user record without extended conferences and with one byte of application data: 33 + 10 +
    // 1 = 44 bytes. The name's first byte is not valid UTF-8 by itself, and it has to be converted
    // in two places, as a value in the descriptor and as part of a field name in the user.
    Bytes bytes = info_header(0, 1) + descriptor("\xC9TAT", 1, 0) + Bytes(33 + 10 + 1, 0);
    auto lines =
        dump({"--json", "--type", "users-info", file("CVL/USERS.INF", bytes)}).json_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["fields"]["Name"], "\xC3\x89TAT");
    // JSON writes raw application data as hexadecimal digits, two for each byte, where text would
    // give the number of zero bytes.
    EXPECT_EQ(lines[2]["fields"]["\xC3\x89TAT.data"], "00");
}

TEST_F(DumpTest, UsersInformationDescriptorsClaimingMoreThanTheFile) {
    struct Case {
        std::string what;
        Bytes bytes;
        std::string problem;
    };
    // Five descriptors need 16 + 5 * 34 = 186 bytes, and the file has 16 + 34 = 50. In the second
    // case one user would take 33 + 10 + 65535 + 40 * 65535 = 2686978 bytes; the sum no longer
    // fits in 16 bits, so it has to be made in a wider type.
    const std::vector<Case> cases{
        {"descriptors beyond the file", info_header(0, 5) + descriptor("CVLALIAS", 25, 0),
         "the header claims 5 descriptors, 186 bytes with the header; the file has 50 bytes"},
        {"a record larger than the rest",
         info_header(0, 1) + descriptor("HUGE", 65535, 65535) + Bytes(100, 0),
         "make a user record of 2686978 bytes, more than the 100 bytes after the descriptors"},
        {"a header cut short", Bytes(10, 0), "shorter than its header (16 bytes)"},
    };
    for (const Case& c : cases) {
        DumpRun run = dump({"--type", "users-info", file("CVL/USERS.INF", c.bytes)});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_TRUE(contains(run.err, c.problem)) << c.what << ": " << run.err;
    }
}

// A link user keeps its AreaFix password in Comment1 and its packet password
// in Comment2: they are masked as passwords are, other users' comments not.
TEST_F(DumpTest, LinkUsersCommentsAreMaskedLikePasswords) {
    // The name that starts with "~FIDO~" is what sets the first user apart from the second.
    // Padding is removed before masking, so "HUBPASS" gives seven asterisks and not the full width
    // of the field.
    USERDAT link{};
    fill_padded(link.Name, "~FIDO~2:280/1");
    fill_padded(link.Comment1, "HUBPASS");
    fill_padded(link.Comment2, "PKT");
    USERDAT sysop{};
    fill_padded(sysop.Name, "Harriet Vane");
    fill_padded(sysop.Comment1, "calls at night");
    const std::string path = file("CVL/USERS", bytes_of(std::vector{link, sysop}));

    DumpRun text = dump({"--type", "users", path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "  Comment1: \"*******\"\n  Comment2: \"***\"\n")) << text.out;
    // Looks through the whole output, not just the field, so that the password cannot slip out in
    // some other place.
    EXPECT_FALSE(contains(text.out, "HUBPASS"));
    EXPECT_TRUE(contains(text.out, "  Comment1: \"calls at night\"\n"));
    auto lines = dump({"--json", "--type", "users", path}).json_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["fields"]["Comment1"], "*******");
    EXPECT_EQ(lines[0]["fields"]["Comment2"], "***");

    DumpRun shown = dump({"--show-passwords", "--type", "users", path});
    EXPECT_TRUE(contains(shown.out, "  Comment1: \"HUBPASS\"\n  Comment2: \"PKT\"\n"));

    // A changed link password of the same length still shows as a change.
    fill_padded(link.Comment1, "NEWPASS");
    // The changed file gets a name of its own because the comparison needs both files at once.
    // Only Comment1 of the first user differs, and both sides of the difference print the same
    // seven asterisks.
    const std::string changed = file("CVL/USERS.NEW", bytes_of(std::vector{link, sysop}));
    DumpRun diff = dump({"--diff", "--type", "users", path, changed});
    EXPECT_EQ(diff.status, 1);
    EXPECT_TRUE(contains(diff.out, "user 1\n  Comment1: \"*******\" -> \"*******\" (differs)\n"))
        << diff.out;
    // A difference must not reveal the new password either, as --show-passwords is not given.
    EXPECT_FALSE(contains(diff.out, "NEWPASS"));
}

// A file of its header alone holds no record and nothing wrong, except where
// the header promises more.
TEST_F(DumpTest, FilesOfTheirHeaderAlone) {
    // Goes through the program's own list of types, so a table type added later is tested here
    // without a change. The file name T tells no type, and --type selects each one in turn.
    for (const dump::FileType& type : dump::file_types()) {
        if (type.entry->layout != FileLayout::table) {
            continue;
        }
        DumpRun run = dump({"--type", std::string(type.name), file("CVL/FIDO/T", {3, 0})});
        EXPECT_EQ(run.status, 0) << type.name << ": " << run.err;
        EXPECT_EQ(run.err, "") << type.name;
        EXPECT_TRUE(contains(run.out, " 2 bytes\nheader\n  version: 3\n")) << run.out;
        EXPECT_FALSE(contains(run.out, "record 1")) << type.name;
        EXPECT_FALSE(contains(run.out, "problem")) << type.name;
    }
    DumpRun passthru = dump({file("CVL/FIDO/PASS/PTARS.DAT", {0, 0})});
    EXPECT_EQ(passthru.status, 0) << passthru.err;
    EXPECT_TRUE(contains(passthru.out, "header\n  count: 0\n")) << passthru.out;
    // The bytes are the little-endian word 0x0224, a record size of 548, which is the size of
    // cvlconftype. With no record after it the file is complete and nothing is reported.
    DumpRun conferences = dump({file("CVL/CNAMES.@@@", {0x24, 0x02})});
    EXPECT_EQ(conferences.status, 0) << conferences.err;
    EXPECT_FALSE(contains(conferences.out, "conference 0"));
    // A users information file without application descriptors.
    DumpRun info = dump({"--type", "users-info", file("CVL/USERS.INF", info_header(0, 0))});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(contains(info.out, "  NumOfApps: 0\n")) << info.out;
    EXPECT_FALSE(contains(info.out, "descriptor 1"));
    // CVLFIDO.CFG promises its directories after the version word.
    DumpRun configuration = dump({file("CVL/FIDO/CVLFIDO.CFG", {3, 0})});
    EXPECT_EQ(configuration.status, 1);
    EXPECT_TRUE(contains(configuration.err, "directories 1 has 0 bytes of 594"))
        << configuration.err;
}

// Two applications of one name in the users information file each keep
// their fields, named apart.
TEST_F(DumpTest, ApplicationsThatStandTwiceAreNamedApart) {
    aliastype first{};
    fill_padded(first.Alias, "Ally");
    aliastype second{};
    fill_padded(second.Alias, "Bea");
    // One user: 43 zero bytes for the start and the conference part, then the two aliases in the
    // order of their descriptors.
    Bytes info = info_header(0, 2) + descriptor("CVLALIAS", 25, 0) + descriptor("CVLALIAS", 25, 0) +
                 Bytes(33 + 10, 0) + bytes_of(first) + bytes_of(second);
    const std::string path = file("CVL/USERS.INF", info);
    auto users = dump({"--json", "--type", "users-info", path}).json_lines();
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[3]["fields"]["CVLALIAS.Alias"], "Ally");
    // The first application keeps the plain name, and the number added to the second is that of
    // its descriptor.
    EXPECT_EQ(users[3]["fields"]["CVLALIAS (descriptor 2).Alias"], "Bea");
    EXPECT_EQ(dump({"--diff", "--type", "users-info", path, path}).status, 0);
}

// The word at the start of the file sets the distance between records, not the size of the
// structure: 548 known bytes and 52 more make 600. Conferences are numbered from 0, unlike the
// records of the tables, which start at 1.
TEST_F(DumpTest, ConferenceFileRecordsOfTheirOwnSize) {
    cvlconftype conference{};
    set_text(conference.Name, "MAIN");
    conference.ReqSecLevel = -5;
    set_text(conference.PthNameLoc, "C:\\CVL\\CONF\\MAIN.PTH");
    // The filler is not zero, so if records were read 548 bytes apart, the second conference would
    // begin inside it and the output would be visibly wrong.
    Bytes record = bytes_of(conference) + Bytes(52, 0xEE);  // records of 600 bytes
    std::string path = file("CVL/CNAMES.@@@", testing::word_bytes(600) + record + record);

    DumpRun text = dump({path});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "header\n  RecSize: 600\nconference 0\n  Name: \"MAIN\"\n"));
    EXPECT_TRUE(contains(text.out, "  ReqSecLevel: -5\n"));
    EXPECT_TRUE(contains(text.out, "conference 1\n"));
    EXPECT_TRUE(contains(text.out, "  PthNameLoc: \"C:\\CVL\\CONF\\MAIN.PTH\"\n"));

    // A size of 0 would never move the reading position forward, so it has to be refused before
    // the records are read.
    DumpRun zero = dump({file("CVL/CNAMES.@@@", testing::word_bytes(0) + record)});
    EXPECT_EQ(zero.status, 1);
    EXPECT_TRUE(contains(zero.err, "the record size is 0"));
}

// Checks the helpers directly. Two neighbouring numbers already make a range, as in "0 2-3", and
// an empty list gives empty text.
TEST(DumpFields, NumberRangesAndBoardReals) {
    EXPECT_EQ(number_ranges({}), "");
    EXPECT_EQ(number_ranges({1, 2, 3, 5, 9, 10, 11, 12}), "1-3 5 9-12");
    EXPECT_EQ(number_ranges({0, 2, 3}), "0 2-3");
    // Each value fits in 24 significant bits, up to 16777215 = 2^24 - 1, so it must come back
    // exactly and can be compared without a tolerance.
    for (double value : {0.0, 0.5, 1.0, 3.0, 100.0, -1.0, 65535.0, 16777215.0}) {
        bsreal real{};
        doubletobsreal(real, value);
        EXPECT_EQ(bsreal_value(real), value);
    }
    bdreal one{0, 0, 0, 0, 0, 0, 0, 0x81};
    EXPECT_EQ(bdreal_value(one), 1.0);
    // The last byte is the exponent, where 0x81 stands for a factor of 1 and 0x82 for 2. In the
    // byte before it the top bit is the sign and the rest belongs to the fraction: 0xC0 is
    // negative with 0x40 / 0x80 = 0.5, which gives -(1 + 0.5) * 2 = -3.
    bdreal minus_three{0, 0, 0, 0, 0, 0, 0xC0, 0x82};
    EXPECT_EQ(bdreal_value(minus_three), -3.0);
}

// Every file of the sample board and of a run's output that the dump program
// has a type for, each by the type its name or --type gives; and every type
// is tried on one at least.
TEST(DumpSampleBoard, EveryFileDecodesWithoutProblems) {
    const fs::path board = testing::sample_board_root();
    std::set<std::string_view> types_tried;
    for (const testing::NamedFile& file : testing::sample_board_files()) {
        const dump::FileType* type = dump::type_named(file.entry->name());
        if (type == nullptr) {
            continue;  // no type of the dump program's
        }
        // A file can be in the board as delivered, in the output of a run, or in both; each copy
        // that exists is dumped.
        for (const fs::path& root : {board, testing::sample_run_output_root()}) {
            if (!fs::exists(root / file.tree_path)) {
                continue;
            }
            std::vector<std::string> arguments{(root / file.tree_path).string()};
            // Where the name leads to the right type, the dump is run without --type, so finding
            // the type by name is tested too. The option goes in front, which leaves the path as
            // the last argument for the failure messages.
            if (dump::type_of_file(file.tree_path) != type) {
                arguments.insert(arguments.begin(), {"--type", std::string(type->name)});
            }
            DumpRun text = dump(arguments);
            EXPECT_EQ(text.status, 0) << arguments.back() << ": " << text.err;
            EXPECT_EQ(text.err, "") << arguments.back();
            EXPECT_FALSE(contains(text.out, "beyond the end")) << arguments.back();
            std::vector<std::string> json = arguments;
            json.insert(json.begin(), "--json");
            EXPECT_FALSE(dump(json).json_lines().empty()) << arguments.back();
            types_tried.insert(type->name);
        }
    }
    for (const dump::FileType& type : dump::file_types()) {
        // Fails for a type that no sample file covers, so a new type needs a sample file as well.
        EXPECT_EQ(types_tried.count(type.name), 1u) << type.name << " is not tried";
    }

    DumpRun echos = dump({(board / "KAVRIN" / "KECHOS.DAT").string()});
    EXPECT_TRUE(contains(echos.out,
                         "record 1\n  u0: 0\n  CVL_Conference: 3\n  KV_Area: 1\n"
                         "  Tag: \"LOCAL.CHAT\"\n  HighMsg: 1520\n"))
        << echos.out;
    Json first = dump({"--json", (board / "CVL" / "CORVALE.DAT").string()}).json_lines().at(0);
    // CORVALE.DAT is a file of text lines and its records carry their line numbers, so the first
    // one shown is 29 and not 1.
    EXPECT_EQ(first["record"], 29);
    EXPECT_EQ(first["fields"]["user_path"], "C:\\CVL\\USERS");
}

// Makes an area that differs from others in name and conference only, so that comparisons show no
// other field.
AREA_STRUCT_1522 area_named(const std::string& name, std::uint16_t conference) {
    AREA_STRUCT_1522 area{};
    area.CVL_Conference = conference;
    set_text(area.Area_Name, name);
    return area;
}

TEST_F(DumpTest, ComparisonOfPartRecordsAndOfRecordsInOneFileOnly) {
    // The files share their first two records, so every difference in the cases below comes from
    // what stands at the place of record 3.
    const Bytes two = testing::table_bytes(
        bytes_of(std::vector{area_named("GAMES", 12), area_named("CHAT", 11)}));
    const Bytes three = testing::table_bytes(bytes_of(
        std::vector{area_named("GAMES", 12), area_named("CHAT", 11), area_named("BETA", 3)}));
    const std::string part40 = file("A/AREAS.DAT", two + Bytes(40, 0x11));
    struct Case {
        std::string what;
        Bytes other;
        int status;
        std::string differences;
    };
    // Unlike a plain dump, a comparison does not return 1 just because a file ends in a part
    // record: two files with the same 40 bytes at the end are equal. Otherwise length is compared
    // first, and the bytes only when the lengths agree.
    const std::vector<Case> cases{
        {"the same file", two + Bytes(40, 0x11), 0, ""},
        {"a longer part record", two + Bytes(41, 0x11), 1,
         "record 3\n  length: part record, 40 of 81 bytes -> part record, 41 of 81 bytes\n"},
        {"a part record of other bytes", two + Bytes(40, 0x22), 1,
         "record 3\n  bytes: 40 bytes -> other 40 bytes\n"},
        {"a whole record for the part", three, 1,
         "record 3\n  length: part record, 40 of 81 bytes -> whole record\n"},
        {"no third record", two, 1, "record 3: only in " + part40 + "\n"},
    };
    for (const Case& c : cases) {
        const std::string other = file("B/AREAS.DAT", c.other);
        DumpRun run = dump({"--diff", part40, other});
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        // Compares the whole output, not a piece of it, so an extra line also fails. The two lines
        // with the file names are printed even when nothing differs.
        EXPECT_EQ(run.out, "--- " + part40 + "\n+++ " + other + "\n" + c.differences) << c.what;
    }

    // A record in the second file only is told where it stands in the file,
    // before the records that follow it.
    FIDOADR first{2, 280, 1, 0};
    FIDOADR second{2, 280, 2, 0};
    char name[60] = {};
    std::memcpy(name, "FIDONEWS", 8);
    const Bytes area(name, name + 60);
    // With one address, the area starts at byte 10 and has one status byte; in the second file it
    // starts at byte 18 and has two. Areas are matched by number and not by position in the file,
    // so both are area 1.
    const std::string one_link =
        file("A/PTARS.DAT", testing::word_bytes(1) + bytes_of(first) + area + Bytes{7});
    const std::string two_links = file("B/PTARS.DAT", testing::word_bytes(2) + bytes_of(first) +
                                                          bytes_of(second) + area + Bytes{7, 4});
    DumpRun links = dump({"--diff", one_link, two_links});
    EXPECT_EQ(links.status, 1);
    // The status 7 of 2:280/1 is the same in both files and does not appear. The address that the
    // first file lacks gives "(no such field)" on the left side.
    EXPECT_TRUE(contains(links.out, "header\n  count: 1 -> 2\naddress 2: only in " + two_links +
                                        "\narea 1\n  2:280/2: (no such field) -> 4\n"))
        << links.out;
}

TEST_F(DumpTest, CommandLinesThatCannotBeRun) {
    const std::string areas = file("CVL/FIDO/AREAS.DAT", {3, 0});
    const std::string akas = file("CVL/FIDO/AKAS.DAT", {3, 0});
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;
    };
    const std::string try_help = "Try 'kvtocvl-dump --help' for more information.\n";
    // Status 2 is for a command line that cannot be used, including two files of different types.
    // An unknown type name gives 1, and its message carries its own pointer to --help.
    const std::vector<Case> cases{
        {{}, 2, "kvtocvl-dump: no file given\n" + try_help},
        {{"--diff", areas, areas, areas},
         2,
         "kvtocvl-dump: --diff compares exactly two files, not 3\n" + try_help},
        {{"--diff", areas},
         2,
         "kvtocvl-dump: --diff compares exactly two files, not 1\n" + try_help},
        {{areas, "--type"}, 2, "kvtocvl-dump: option '--type' requires an argument\n" + try_help},
        {{"--jsno", areas}, 2, "kvtocvl-dump: unknown option --jsno\n" + try_help},
        {{"--diff", areas, akas},
         2,
         "kvtocvl-dump: " + areas + " is AREAS.DAT and " + akas +
             " is AKAS.DAT; give one type with --type to compare them\n"},
        {{"--type", "AREAS.DAX", areas},
         1,
         "kvtocvl-dump: unknown type AREAS.DAX (--help lists the types)\n"},
    };
    for (const Case& c : cases) {
        DumpRun run = dump(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.error);
        // Errors go to standard error alone, so output sent to a file or another program stays
        // empty.
        EXPECT_EQ(run.out, "");
    }
    // Both files of one type given: the comparison runs.
    EXPECT_EQ(dump({"--diff", "--type", "AREAS.DAT", areas, akas}).status, 0);
}

// After "--" every argument is a file, one named like an option too.
TEST_F(DumpTest, FilesNamedLikeOptionsAfterTheEndOfTheOptions) {
    board_.write("KAVRIN/--json", Bytes(173, 0));
    board_.write("KAVRIN/-h", Bytes(173, 0));
    board_.write("KAVRIN/--", Bytes(173, 0));
    const fs::path before = fs::current_path();
    // The arguments have to be the bare names, since a full path would not look like an option.
    // The working directory belongs to the whole process, so it is put back right after the dump,
    // before the checks.
    fs::current_path(board_.host("KAVRIN"));
    // The first "--" ends the options; the last one comes after it and so is the name of the third
    // file.
    DumpRun run = dump({"--type", "KTRANS.DAT", "--", "--json", "-h", "--"});
    fs::current_path(before);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : {"--json", "-h", "--"}) {
        EXPECT_TRUE(contains(run.out, std::string(name) +
                                          ": the mailer's phone number translations (KTRANS.DAT), "
                                          "173 bytes\nrecord 1\n"))
            << name << ": " << run.out;
    }
    EXPECT_FALSE(contains(run.out, "{"));  // no JSON
    EXPECT_FALSE(contains(run.out, "Usage"));
}

// Keeps two states of one board: a copy that a run may change, and the untouched sample files,
// whose paths sample() returns. A comparison of the two shows exactly what the run did.
class DumpDiffTest : public ::testing::Test {
  protected:
    void SetUp() override { board_.copy_tree(fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board"); }
    std::string sample(const std::string& name) {
        return (fs::path(KVTOCVL_SOURCE_DIR) / "sample" / "board" / name).string();
    }
    testing::Board board_;
};

TEST_F(DumpDiffTest, ConferenceTypesAndUsersThatARunChanged) {
    ASSERT_EQ(board_.run_main(), 0) << board_.console.output();
    const std::string before = sample("CVL/CNAMES.ADD");
    const std::string after = board_.host("CVL/CNAMES.ADD").string();

    DumpRun text = dump({"--diff", before, after});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_TRUE(contains(text.out, "--- " + before + "\n+++ " + after + "\n")) << text.out;
    EXPECT_TRUE(contains(text.out, "conference 3\n  ConfType: 1 -> 5\nconference 4\n"));
    // Only conferences with a difference are listed, so one that the run leaves alone must not
    // have even its heading in the output.
    EXPECT_FALSE(contains(text.out, "conference 9\n"));  // not an echo conference

    auto changes = dump({"--json", "--diff", before, after}).json_lines();
    ASSERT_FALSE(changes.empty());
    // In JSON each changed field is a line of its own, so a loop can show that ConfType is the
    // only field the run touched and that 5 is its only new value.
    for (const Json& change : changes) {
        EXPECT_EQ(change["field"], "ConfType");
        EXPECT_EQ(change["new"], 5);
    }

    DumpRun users =
        dump({"--diff", "--type", "users", sample("CVL/USERS"), board_.host("CVL/USERS").string()});
    EXPECT_EQ(users.status, 1);
    // The run added a user after the existing ones. It is reported as being in one file only,
    // without its fields, and the unchanged user 5 before it is not mentioned.
    EXPECT_TRUE(contains(users.out, "user 6: only in " + board_.host("CVL/USERS").string()));
    EXPECT_FALSE(contains(users.out, "user 5"));

    DumpRun same = dump({"--diff", after, after});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "--- " + after + "\n+++ " + after + "\n");
}

TEST_F(DumpDiffTest, FieldsOfATableRewrittenByASecondRun) {
    ASSERT_EQ(board_.run_main(), 0);
    const std::string akas = board_.host("CVL/FIDO/AKAS.DAT").string();
    const std::string kept = board_.host("AKAS.BAK").string();
    // The copy has to be made before the second run, which writes AKAS.DAT again under the same
    // name.
    fs::copy_file(akas, kept);
    // The sysop drops the second alias of the mailer; the next run rewrites AKAS.DAT.
    Bytes aliases = board_.read("KAVRIN/KALIAS.DAT");
    // Cuts the file down to its first record, so one alias remains for the next run to read.
    aliases.resize(sizeof(KAVRIN_AKA));
    board_.write("KAVRIN/KALIAS.DAT", aliases);
    ASSERT_EQ(board_.run_main(), 0);

    // The name AKAS.BAK tells no type, so --type gives it for both files. Without it the
    // comparison is refused with status 2, as checked below.
    DumpRun text = dump({"--diff", "--type", "AKAS.DAT", kept, akas});
    EXPECT_EQ(text.status, 1) << text.err;
    EXPECT_TRUE(contains(text.out, "record 3: only in " + kept)) << text.out;
    DumpRun mismatched = dump({"--diff", kept, akas});
    EXPECT_EQ(mismatched.status, 2);
}

// A backup's copies (files/NNNN-NAME) are read as the files they copy; only
// the users files, whose names are the board's own, still need --type.
TEST_F(DumpDiffTest, ABackupsCopiesAreComparedWithoutTheirType) {
    // The first run copies the files it appends to or changes, the second
    // the tables it replaces.
    const fs::path backups = board_.host("backups");
    // Both runs use the same backup directory, and each leaves a directory of its own there with a
    // "files" directory inside. Two runs are needed because the first has no earlier tables to
    // save.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(board_.run_main({"--backup", backups.string(), "--drive",
                                   "C:=" + board_.root().string(), "C:\\KAVRIN"}),
                  0)
            << board_.console.errors();
    }
    std::set<std::string> compared;
    std::set<std::string> typed;
    for (const fs::directory_entry& run : fs::directory_iterator(backups)) {
        for (const fs::directory_entry& copy : fs::directory_iterator(run.path() / "files")) {
            const std::string copy_name = copy.path().filename().string();
            // Takes what follows the first hyphen, so "0010-AREAS.DAT" gives "AREAS.DAT". In a
            // name without a hyphen, npos + 1 wraps to 0 and the whole name is kept.
            const std::string name = copy_name.substr(copy_name.find('-') + 1);
            fs::path original;
            // The copy's name does not say which directory it came from, so each directory that
            // may hold the file is tried. If a name stood in more than one, the last match would
            // be used.
            for (const char* directory : {"CVL", "CVL/FIDO", "CVL/FIDO/PASSTHRU"}) {
                if (fs::exists(board_.host(directory) / name)) {
                    original = board_.host(directory) / name;
                }
            }
            ASSERT_FALSE(original.empty()) << copy_name;
            DumpRun run_diff = dump({"--diff", copy.path().string(), original.string()});
            if (name == "USERS" || name == "USERS.INF") {
                EXPECT_EQ(run_diff.status, 2) << copy_name;
                EXPECT_TRUE(contains(run_diff.err, "give it with --type")) << run_diff.err;
                typed.insert(name);
            } else {
                // Either 0 or 1 is right here, as the file may or may not have changed since it
                // was copied; only 2 would mean that the type was not found.
                EXPECT_NE(run_diff.status, 2) << copy_name << ": " << run_diff.err;
                // Searching backwards from position 0 can match only at the start, so this checks
                // that the output begins with the line naming the copy.
                EXPECT_EQ(run_diff.out.rfind("--- " + copy.path().string() + "\n", 0), 0u)
                    << run_diff.out;
                compared.insert(name);
            }
        }
    }
    EXPECT_TRUE(compared.count("AREAS.DAT") == 1 && compared.count("CNAMES.ADD") == 1 &&
                compared.count("CVLNDX.Z") == 1)
        << compared.size();
    // Requires both users files to have been among the copies, so the branch above cannot pass by
    // never being reached.
    EXPECT_EQ(typed, (std::set<std::string>{"USERS", "USERS.INF"}));
}

// The name of a copy tells the type only in that shape, and a name that
// tells a type as it stands keeps it.
TEST(DumpTypes, TheNameOfABackupsCopy) {
    // Each name is either a full path, with slashes or backslashes, or a bare file name, and
    // letters match in any case. The prefix needs at least four digits and is removed once:
    // "0010-0011-AREAS.DAT" leaves "0011-AREAS.DAT", which is no known name.
    const struct {
        const char* name;
        const char* type;  // null: none
    } cases[] = {
        {"/b/20261222-103000/files/0010-AREAS.DAT", "AREAS.DAT"},
        {"12345-akas.dat", "AKAS.DAT"},
        {"C:\\B\\FILES\\0012-CNAMES.ADD", "conference-add"},
        {"0007-CVLNDX.Z", "CVLNDX.Z"},
        {"010-AREAS.DAT", nullptr},   // fewer than four digits
        {"00a0-AREAS.DAT", nullptr},  // not a number
        {"0010AREAS.DAT", nullptr},
        {"0010-", nullptr},
        {"0010-0011-AREAS.DAT", nullptr},  // one number only
        {"0008-USERS", nullptr},           // the board names its users file
        {"AREAS.DAT-0010", nullptr},
    };
    for (const auto& c : cases) {
        const dump::FileType* type = dump::type_of_file(c.name);
        if (c.type == nullptr) {
            EXPECT_EQ(type, nullptr) << c.name;
        } else {
            // Ends the test on a null pointer, because the next check reads through it.
            ASSERT_NE(type, nullptr) << c.name;
            EXPECT_EQ(type->name, c.type) << c.name;
        }
    }
}

}  // namespace
}  // namespace kvtocvl
