// Tests of the link users: the three user files, registration,
// duplicates, limits, failures and a second run.
// May use users and the layers below it, and tests/support.
#include "users/links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <new>

#include "builders/board.h"
#include "core/link_digest.h"
#include "support/board.h"
#include "support/board_snapshot.h"
#include "support/failing_file_system.h"
#include "support/forwarding_file_system.h"
#include "support/users_fixtures.h"
#include "users/user_journal.h"
#include "vfs/record_io.h"

namespace kvtocvl {
namespace {

using testing::Board;
using testing::Bytes;
using testing::bytes_of;
using testing::descriptor;
using testing::index_entry;
using testing::Link;
using testing::operator+;
using testing::set_spaced;

// The three user files of a board and the links of the mailer.
struct UserBoard {
    std::uint16_t NumOfConf = 1;
    std::vector<apptype> apps = {descriptor("CVLADDRESS")};
    std::size_t users = 10;
    std::vector<CVLNDX> index = {index_entry(1, "Alice Example"), index_entry(2, "Bob Example")};
    std::vector<Link> links;

    void write(const Board& board) const {
        InfoLayout layout = layout_for(NumOfConf);
        layout.slots.resize(apps.size());
        board.write("CVL/USERS", Bytes(users * sizeof(USERDAT), 0x41));
        board.write(
            "CVL/USERS.INF",
            testing::info_file(NumOfConf, apps, users, 33 + testing::conference_part_size(layout)));
        board.write_records("CVL/CVLNDX.Z", index);
        testing::write_links(board, links);
    }
};

struct UserFiles {
    Bytes users, info, index;
    bool operator==(const UserFiles&) const = default;
};

UserFiles user_files(const Board& board) {
    return {board.read("CVL/USERS"), board.read("CVL/USERS.INF"), board.read("CVL/CVLNDX.Z")};
}

// The user files of a board written from `setup`, once its first `links`
// links are added (0: the files as written).
UserFiles user_files_after(UserBoard setup, std::size_t links) {
    setup.links.erase(setup.links.begin() + static_cast<std::ptrdiff_t>(links), setup.links.end());
    Board board;
    setup.write(board);
    EXPECT_EQ(read_links(board.context()), 0);
    return user_files(board);
}

std::string adding(const std::string& name) {
    return "Adding " + name + " to USER and USER.INF.\n";
}
const std::string kDuplicate = "Duplicute user. User not added. \n";

USERDAT new_user(const std::string& name, std::uint32_t record, const std::string& password,
                 const std::string& comment1, const std::string& comment2) {
    builders::BoardUser user;  // the other fields as a new user has them
    user.name = name;
    user.password = password;
    user.comment1 = comment1;
    user.comment2 = comment2;
    user.info_record = record;
    return builders::user_record(user);
}

Bytes spaces(std::size_t n) {
    return Bytes(n, ' ');
}
Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}

Bytes info_name(const std::string& name) {
    rectype record{};
    set_spaced(record.Name, name);
    return bytes_of(record);
}

TEST(ReadLinksTest, OneUserPerLinkInAllThreeFiles) {
    Board board;
    UserBoard setup;
    setup.apps = {
        descriptor("CVLADDRESS"),     descriptor("OTHERAPP", 10, 2), descriptor("CVLQWKNET", 1, 1),
        descriptor("cvlnotes", 5, 1), descriptor("CVLACCOUNT"),      descriptor("CVLSTATS"),
        descriptor("CVLPASSWORD"),    descriptor("CVLVERIFY"),       descriptor("CVLALIAS"),
        descriptor("CVLNOTES"),       descriptor("CVLALIAS")};
    setup.links = {{{2, 280, 1, 0}, {}, "secret", "AbC-1x", "pk"},
                   {{2, 280, 1, 7}, {}, "", "toolongpassword", ""}};
    setup.write(board);
    UserFiles before = user_files(board);

    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(), adding("~FIDO~2:280/1") + adding("~FIDO~2:280/1.7"));

    UserFiles after = user_files(board);
    EXPECT_EQ(after.users, before.users +
                               bytes_of(new_user("~FIDO~2:280/1", 11, "SECRET", "ABC-1X", "PK")) +
                               bytes_of(new_user("~FIDO~2:280/1.7", 12, "", "TOOLONGP", "")));
    EXPECT_EQ(after.index, before.index + bytes_of(index_entry(11, "~FIDO~2:280/1")) +
                               bytes_of(index_entry(12, "~FIDO~2:280/1.7")));
    // NumOfConf 1: flag blocks of 6 bytes, extended blocks of 1, one
    // extended last-message-read number.
    Bytes account = zeros(136) + Bytes{10};
    Bytes applications = spaces(160) + zeros(10 + 41 * 2) + zeros(30 + 41) + zeros(5 + 41) +
                         account + zeros(30) + spaces(36) + zeros(6) + spaces(25) + spaces(25) +
                         spaces(300) + spaces(25);
    Bytes conference_part = zeros(12 + 3 + 4);
    EXPECT_EQ(after.info, before.info + info_name("~FIDO~2:280/1") + conference_part +
                              applications + info_name("~FIDO~2:280/1.7") + conference_part +
                              applications);
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

TEST(ReadLinksTest, RegistersTheLinksConferences) {
    Board board;
    UserBoard setup;
    setup.NumOfConf = 24;  // conferences 0 to 63; extended blocks of 3 bytes
    setup.apps = {descriptor("CVLALIAS")};
    setup.users = 0;
    setup.links = {{{1, 2, 3, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 9999}}};
    setup.write(board);
    RunContext& ctx = board.context();
    testing::add_area(ctx, "EIGHT", 8, 1, 8);
    testing::add_area(ctx, "THIRTYNINE", 39, 2, 39);
    testing::add_area(ctx, "FORTY", 40, 3, 40);
    testing::add_area(ctx, "FORTYSEVEN", 47, 4, 47);
    testing::add_area(ctx, "FIVE", 5, 5, 16777217);
    testing::add_area(ctx, "FORTYFIVE", 45, 6, 16777217);
    testing::add_area(ctx, "PASS", kPassthruConference, 7, 1);
    testing::add_area(ctx, "ZERO", 0, 8, 1);
    testing::add_area(ctx, "TWENTY.B", 20, 11,
                      200);  // area 11 outranks area 10 whatever the list order
    testing::add_area(ctx, "TWENTY.A", 20, 10, 100);
    testing::add_area(ctx, "FIRST12", 21, 12, 21);
    testing::add_area(ctx, "SECOND12", 22, 12, 22);  // area 12 is found first as conference 21
    testing::add_area(ctx, "SIXTYTHREE", 63, 13, 63);
    testing::add_area(ctx, "SIXTYFOUR", 64, 14, 64);  // beyond the record: ignored
    testing::add_area(ctx, "NOMSGS", 6, 15, 0);
    testing::add_area(ctx, "LAST", 30, 9999, 9999);
    // mailer area 9 and 16 have no node

    EXPECT_EQ(read_links(ctx), 0);
    Bytes users = board.read("CVL/USERS");
    USERDAT user = testing::record_from<USERDAT>(users);
    // conferences 5 6 / 8 / 20 21 / 30 / 39
    EXPECT_EQ(Bytes(user.Regflags, user.Regflags + 5), Bytes({0x60, 0x01, 0x30, 0x40, 0x80}));
    EXPECT_EQ(Bytes(user.UserSelFlags, user.UserSelFlags + 5),
              Bytes({0x60, 0x01, 0x30, 0x40, 0x80}));
    EXPECT_EQ(Bytes(user.ExpRegFlags, user.ExpRegFlags + 5), zeros(5));
    auto lmr = [&](std::size_t conference) { return user.LMR[conference]; };
    EXPECT_EQ(lmr(5), (bsreal{0x00, 0x00, 0x00, 0x99}));
    EXPECT_EQ(lmr(6), (bsreal{0, 0, 0, 0}));
    EXPECT_EQ(lmr(8), (bsreal{0x00, 0x00, 0x00, 0x84}));
    EXPECT_EQ(lmr(20), (bsreal{0x00, 0x00, 0x48, 0x88}));  // 200
    EXPECT_EQ(lmr(21), (bsreal{0x00, 0x00, 0x28, 0x85}));  // 21
    EXPECT_EQ(lmr(22), (bsreal{0, 0, 0, 0}));
    EXPECT_EQ(lmr(30), (bsreal{0x00, 0x3C, 0x1C, 0x8E}));  // 9999
    EXPECT_EQ(Bytes(users.begin() + 381, users.begin() + 385),
              Bytes({0x00, 0x00, 0x1C, 0x86}));  // 39
    EXPECT_EQ(lmr(0), (bsreal{0, 0, 0, 0}));

    Bytes info = board.read("CVL/USERS.INF");
    std::size_t record = sizeof(hdrtype) + sizeof(apptype);
    std::size_t extended = record + 33 + 2 * 8;
    Bytes flags = {0xA1, 0x00, 0x80};  // 40 45 47 / none / 63
    EXPECT_EQ(
        Bytes(info.begin() + static_cast<long>(record), info.begin() + static_cast<long>(extended)),
        info_name("~FIDO~1:2/3") + zeros(16));
    std::vector<std::uint32_t> numbers(24, 0);
    numbers[0] = 40;
    numbers[5] = 16777217;
    numbers[7] = 47;
    numbers[23] = 63;
    Bytes lmrs;
    for (std::uint32_t number : numbers) {
        lmrs = lmrs + bytes_of(ule32(number));
    }
    EXPECT_EQ(Bytes(info.begin() + static_cast<long>(extended), info.end()),
              flags + zeros(3) + flags + lmrs + spaces(25));
}

TEST(ReadLinksTest, EachLinkStartsFromNoExtendedConference) {
    // The first link registers in extended conferences; a later link must not
    // carry them over, whether it registers in none or in others.
    Board board;
    UserBoard setup;
    setup.NumOfConf = 24;  // extended blocks of 3 bytes, 24 values
    setup.apps = {descriptor("CVLALIAS")};
    setup.users = 0;
    setup.links = {{{1, 1, 1, 0}, {1, 2, 3}},  // conferences 40, 63 and 8
                   {{1, 1, 2, 0}, {3}},        // only conference 8
                   {{1, 1, 3, 0}, {4}}};       // only conference 45
    setup.write(board);
    RunContext& ctx = board.context();
    testing::add_area(ctx, "FORTY", 40, 1, 400);
    testing::add_area(ctx, "SIXTYTHREE", 63, 2, 630);
    testing::add_area(ctx, "EIGHT", 8, 3, 80);
    testing::add_area(ctx, "FORTYFIVE", 45, 4, 450);
    EXPECT_EQ(read_links(ctx), 0);

    const std::size_t record_size = 33 + 2 * 8 + 3 * 3 + 24 * 4 + 25;
    const Bytes info = board.read("CVL/USERS.INF");
    const std::size_t first = sizeof(hdrtype) + sizeof(apptype);
    ASSERT_EQ(info.size(), first + 3 * record_size);
    auto extended_part = [&](std::size_t link) {
        auto start = info.begin() + static_cast<long>(first + link * record_size + 33 + 2 * 8);
        return Bytes(start, start + 3 * 3 + 24 * 4);
    };
    auto expected_part = [](const Bytes& flags, const std::map<std::size_t, std::uint32_t>& lmr) {
        Bytes part = flags + zeros(3) + flags;
        for (std::size_t k = 0; k < 24; ++k) {
            auto value = lmr.find(k);
            part = part + bytes_of(ule32(value == lmr.end() ? 0 : value->second));
        }
        return part;
    };
    EXPECT_EQ(extended_part(0), expected_part({0x01, 0x00, 0x80}, {{0, 400}, {23, 630}}));
    EXPECT_EQ(extended_part(1), expected_part(zeros(3), {}));
    EXPECT_EQ(extended_part(2), expected_part({0x20, 0x00, 0x00}, {{5, 450}}));
}

TEST(ReadLinksTest, NoExtendedConferences) {
    Board board;
    UserBoard setup;
    setup.NumOfConf = 0;
    setup.apps = {descriptor("CVLQWKNET")};
    setup.users = 2;
    setup.links = {{{1, 2, 3, 0}, {1, 2}}};
    setup.write(board);
    Bytes before = board.read("CVL/USERS.INF");
    RunContext& ctx = board.context();
    testing::add_area(ctx, "EIGHT", 8, 1, 1);
    testing::add_area(ctx, "FORTY", 40, 2, 1);
    EXPECT_EQ(read_links(ctx), 0);
    USERDAT user = testing::record_from<USERDAT>(board.read("CVL/USERS"), 800);
    EXPECT_EQ(Bytes(user.Regflags, user.Regflags + 5), Bytes({0, 1, 0, 0, 0}));
    EXPECT_EQ(user.UserInfRec, 3u);
    Bytes info = board.read("CVL/USERS.INF");
    EXPECT_EQ(info.size(), before.size() + 33 + 10 + 70u);
    EXPECT_EQ(Bytes(info.end() - 80, info.end()), zeros(80))
        << "conference part and QWK record all zero";
}

TEST(ReadLinksTest, DuplicateNamesAcrossAll25Characters) {
    Board board;
    UserBoard setup;
    setup.users = 1;
    setup.index = {index_entry(1, "~FIDO~1:2/3")};
    CVLNDX with_nul = index_entry(2, "~FIDO~9:9/9");
    with_nul.Name[11] = '\0';  // "~FIDO~9:9/9" then NUL differs from the name's blanks
    setup.index.push_back(with_nul);
    setup.index.push_back(index_entry(3, "~fido~4:4/4"));
    setup.links = {{{1, 2, 3, 0}}, {{1, 2, 30, 0}}, {{1, 2, 3, 1}}, {{1, 2, 30, 0}},
                   {{9, 9, 9, 0}}, {{4, 4, 4, 0}},  {{1, 2, 3, 0}}};
    setup.write(board);
    Bytes index_before = board.read("CVL/CVLNDX.Z");

    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(), adding("~FIDO~1:2/3") + kDuplicate + adding("~FIDO~1:2/30") +
                                          adding("~FIDO~1:2/3.1") + adding("~FIDO~1:2/30") +
                                          kDuplicate + adding("~FIDO~9:9/9") +
                                          adding("~FIDO~4:4/4") + adding("~FIDO~1:2/3") +
                                          kDuplicate);
    EXPECT_EQ(board.read("CVL/CVLNDX.Z"),
              index_before + bytes_of(std::vector<CVLNDX>{
                                 index_entry(2, "~FIDO~1:2/30"), index_entry(3, "~FIDO~1:2/3.1"),
                                 index_entry(4, "~FIDO~9:9/9"), index_entry(5, "~FIDO~4:4/4")}));
    EXPECT_EQ(board.read("CVL/USERS").size(), 5 * 400u);
}

// Only an index name that spells a link's address as the link's name does
// (no leading zero, no ".0" point, no blank or NUL inside, all 25 characters
// of an exact fit) is that link's; a link whose address the index spells
// otherwise is added.
TEST(ReadLinksTest, IndexNamesSpeltOtherwiseAreNotTheLinksNames) {
    Board board;
    UserBoard setup;
    setup.users = 1;
    setup.index.clear();
    for (const char* name : {"~FIDO~1:2/03", "~FIDO~5:5/5.0", "~FIDO~ 6:6/6", "~FIDO~65543:1/1",
                             "~FIDO~8:8/8x", "~FIDO~10000:10000/1000.99", "~FIDO~3:3/3"}) {
        setup.index.push_back(index_entry(1, name));
    }
    setup.links = {{{1, 2, 3, 0}},
                   {{5, 5, 5, 0}},
                   {{6, 6, 6, 0}},
                   {{7, 1, 1, 0}},
                   {{8, 8, 8, 0}},
                   {{3, 3, 3, 0}},
                   {{10000, 10000, 1000, 99}}};
    setup.write(board);

    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(),
              adding("~FIDO~1:2/3") + adding("~FIDO~5:5/5") + adding("~FIDO~6:6/6") +
                  adding("~FIDO~7:1/1") + adding("~FIDO~8:8/8") + adding("~FIDO~3:3/3") +
                  kDuplicate + adding("~FIDO~10000:10000/1000.99") + kDuplicate);
    EXPECT_EQ(board.read("CVL/USERS").size(), 6 * 400u);
}

// The link users go by what the first pass over KECHOASN.DAT read of each
// link. With the details of each link in the digest, that pass's reading is
// the whole of every user, and a change to the file since is not seen. With
// addresses alone, a link whose record, read again, is not the link that
// pass read (the file changed during the run) ends the link users before it
// is added: no user is made of two readings.
TEST(ReadLinksTest, LinksFileChangedSinceItWasFirstRead) {
    for (bool details : {true, false}) {
        Board board;
        UserBoard setup;
        setup.links = {{{2, 280, 1, 0}, {}, "first"}, {{2, 280, 2, 0}}};
        setup.write(board);
        RunContext& ctx = board.context();
        LinkDigestBuilder first_pass(ctx.area2_list, setup.links.size(), kMostLinksDigested,
                                     details ? kMostLinkDetailBytes : 0);
        for (const Link& link : setup.links) {
            first_pass.add(testing::link_record(link));
        }
        ctx.echo.link_digest = first_pass.finish();
        ASSERT_EQ(ctx.echo.link_digest->has_details, details);
        UserFiles before = user_files(board);
        UserBoard changed = setup;
        changed.links[0].address.node = 3;
        changed.links[0].session = "second";
        testing::write_links(board, changed.links);

        if (details) {
            EXPECT_EQ(read_links(ctx), 0);
            EXPECT_EQ(board.console.output(), adding("~FIDO~2:280/1") + adding("~FIDO~2:280/2"));
            EXPECT_EQ(board.console.errors(), "");
            EXPECT_TRUE(user_files(board) == user_files_after(setup, 2));
        } else {
            EXPECT_EQ(read_links(ctx), 1);
            EXPECT_EQ(board.console.output(), adding("~FIDO~2:280/1"));
            EXPECT_EQ(board.console.errors(),
                      "kvtocvl: C:\\KAVRIN\\KECHOASN.DAT changed while the run "
                      "read it; no further link user added\n");
            EXPECT_TRUE(user_files(board) == before);
        }
        EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL"));
    }
}

TEST(ReadLinksTest, NameLongerThanTheFieldIsRefused) {
    Board board;
    UserBoard setup;
    setup.links = {{{65535, 65535, 65535, 65535}}, {{65535, 65535, 65535, 0}}};
    setup.write(board);
    UserFiles before = user_files(board);
    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(),
              adding("~FIDO~65535:65535/65535.65535") +
                  "User name is longer than 25 characters. User not added. \n" +
                  adding("~FIDO~65535:65535/65535"));
    EXPECT_EQ(board.read("CVL/CVLNDX.Z"),
              before.index + bytes_of(index_entry(11, "~FIDO~65535:65535/65535")));
}

TEST(ReadLinksTest, UsersFileFull) {
    Board board;
    UserBoard setup;
    setup.users = 0;
    setup.links = {{{1, 1, 1, 0}}, {{1, 1, 1, 0}}, {{1, 1, 2, 0}}, {{1, 1, 3, 0}}};
    setup.write(board);
    std::filesystem::resize_file(board.host("CVL/USERS"), 65534 * 400ull);
    EXPECT_EQ(read_links(board.context()), 1);
    EXPECT_EQ(board.console.output(), adding("~FIDO~1:1/1") + adding("~FIDO~1:1/1") + kDuplicate +
                                          adding("~FIDO~1:1/2") +
                                          "Users file is full. User not added. \n");
    EXPECT_EQ(std::filesystem::file_size(board.host("CVL/USERS")), 65535 * 400ull);
    Bytes index = board.read("CVL/CVLNDX.Z");
    EXPECT_EQ(Bytes(index.end() - 27, index.end()), bytes_of(index_entry(65535, "~FIDO~1:1/1")));
    cleanup(board.context());
    EXPECT_EQ(board.memory.live_blocks(), 0u);
}

const std::vector<std::string> kBufferMessages = {
    "stFido (12",   "stRecord (33",    "stAddress (160",  "stPassword (42", "stCallerstat (30",
    "stNotes (300", "stAccount (137",  "stQwkconfig (30", "stVerify (25",   "stAlias (25",
    "stApp (34",    "stKV_User (1393", "stCVLUser (400",  "stUserndx (27",  "stInfoheader (16"};

TEST(ReadLinksTest, FailuresBeforeTheFirstLink) {
    struct Case {
        std::string name;
        std::size_t fail_allocation;  // 0: none
        const char* missing;          // a file removed, or nullptr
        std::string output;
    };
    std::vector<Case> cases;
    for (std::size_t i = 0; i < kBufferMessages.size(); ++i) {
        cases.push_back({kBufferMessages[i], i + 1, nullptr,
                         "Could not allocate memory for " + kBufferMessages[i] + " bytes).\n"});
    }
    cases.push_back({"extended last-message-read values", kBufferMessages.size() + 1, nullptr, ""});
    cases.push_back({"users file", 0, "CVL/USERS", ""});
    cases.push_back({"users information file", 0, "CVL/USERS.INF", ""});
    cases.push_back({"KECHOASN.DAT", 0, "KAVRIN/KECHOASN.DAT", ""});
    for (const Case& c : cases) {
        Board board;
        UserBoard setup;
        setup.NumOfConf = 2;
        setup.links = {{{1, 2, 3, 0}}};
        setup.write(board);
        if (c.missing != nullptr) {
            board.remove(c.missing);
        }
        UserFiles before = user_files(board);
        RunContext& ctx = board.context();
        board.memory.fail_at(c.fail_allocation);
        EXPECT_EQ(read_links(ctx), 1) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        EXPECT_TRUE(user_files(board) == before) << c.name;
        cleanup(ctx);
        EXPECT_EQ(board.memory.live_blocks(), 0u) << c.name;
    }
}

TEST(ReadLinksTest, MissingIndexStopsAtTheFirstNameCheck) {
    Board board;
    UserBoard setup;
    setup.links = {{{65535, 65535, 65535, 65535}}, {{1, 2, 3, 0}}, {{1, 2, 4, 0}}};
    setup.write(board);
    board.remove("CVL/CVLNDX.Z");
    UserFiles before = user_files(board);
    EXPECT_EQ(read_links(board.context()), 1);
    EXPECT_EQ(board.console.output(),
              adding("~FIDO~65535:65535/65535.65535") +
                  "User name is longer than 25 characters. User not added. \n" +
                  adding("~FIDO~1:2/3"));
    EXPECT_TRUE(user_files(board) == before);
    EXPECT_FALSE(board.exists("CVL/CVLNDX.Z"));
}

// The user files stay open across the links: a file that cannot be opened
// stops the links before the first, and a write that fails in the second
// link takes that link out of all three files again. Each append goes on at
// once here, so that the fault falls on the link's own append.
TEST(ReadLinksTest, LinkIsAddedWholeOrNotAtAll) {
    using Failure = testing::FailingFileSystem::Failure;
    using vfs::OpenMode;
    struct Case {
        std::string name;
        std::string file;
        Failure failure;
        std::size_t budget_past_first_link;
    };
    UserBoard setup;
    setup.apps = {descriptor("CVLNOTES")};
    setup.links = {{{1, 2, 3, 0}, {}, "one"}, {{1, 2, 4, 0}, {}, "two"}, {{1, 2, 5, 0}}};
    const UserFiles before = user_files_after(setup, 0);
    const UserFiles after_first = user_files_after(setup, 1);
    const std::map<std::string, std::size_t> first_link_size = {
        {"C:\\CVL\\USERS.INF", after_first.info.size() - before.info.size()},
        {"C:\\CVL\\USERS", after_first.users.size() - before.users.size()},
        {"C:\\CVL\\CVLNDX.Z", after_first.index.size() - before.index.size()}};

    for (const Case& c : std::vector<Case>{
             {"information file cannot be opened", "C:\\CVL\\USERS.INF", Failure::open, 0},
             {"users file cannot be opened", "C:\\CVL\\USERS", Failure::open, 0},
             {"name index cannot be opened", "C:\\CVL\\CVLNDX.Z", Failure::open, 0},
             {"information file write fails", "C:\\CVL\\USERS.INF", Failure::write, 100},
             {"users file write fails", "C:\\CVL\\USERS", Failure::write, 399},
             {"name index write fails", "C:\\CVL\\CVLNDX.Z", Failure::write, 0},
         }) {
        Board board;
        setup.write(board);
        const bool fails_at_open = c.failure == Failure::open;
        testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
            return std::make_unique<testing::FailingFileSystem>(
                host, c.file, OpenMode::append, 1, c.failure,
                first_link_size.at(c.file) + c.budget_past_first_link);
        });
        run.context().echo.user_append_block_bytes = 0;
        EXPECT_EQ(read_links(run.context()), 1) << c.name;
        EXPECT_EQ(board.console.output(), fails_at_open
                                              ? adding("~FIDO~1:2/3")
                                              : adding("~FIDO~1:2/3") + adding("~FIDO~1:2/4"))
            << c.name;
        EXPECT_TRUE(user_files(board) == (fails_at_open ? before : after_first)) << c.name;
        EXPECT_NE(board.console.errors(), "") << c.name;
        EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
        cleanup(run.context());
    }
}

TEST(ReadLinksTest, EmptyLinkFile) {
    Board board;
    UserBoard setup;
    setup.write(board);
    UserFiles before = user_files(board);
    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(), "");
    EXPECT_TRUE(user_files(board) == before);
}

TEST(ReadLinksTest, SecondRunOnTheSameBoardAddsNothing) {
    Board board;
    UserBoard setup;
    setup.links = {{{2, 280, 1, 0}, {100}}, {{2, 280, 2, 5}}};
    setup.write(board);
    auto areas = [](RunContext& ctx) {
        testing::add_area(ctx, "LOCAL", 12, 7, 3);
        testing::add_area(ctx, "FIDONEWS", kPassthruConference, 100);
    };
    {
        testing::WrappedRun first(board, nullptr);
        areas(first.context());
        EXPECT_EQ(read_links(first.context()), 0);
        cleanup(first.context());
    }
    UserFiles after_first = user_files(board);

    testing::WrappedRun second(board, nullptr);
    areas(second.context());
    EXPECT_EQ(read_links(second.context()), 0);
    EXPECT_EQ(board.console.output(),
              adding("~FIDO~2:280/1") + kDuplicate + adding("~FIDO~2:280/2.5") + kDuplicate);
    EXPECT_TRUE(user_files(board) == after_first);
    cleanup(second.context());
}

// The host file system, except that it claims `free` bytes free (when set,
// or cannot tell with `free_unknown`), and that once armed, among the files
// opened for appending: the size query of `unsized` fails; a write to
// `throwing` throws (having written half its bytes, with `writes_then_throws`);
// the first write to `failing` fails and writes nothing;
// the first write to `losing` fails and also loses the `lost` bytes before
// it, as a buffer that could not be put on the disk would; the first write
// to `doubling` puts its bytes in twice, as another writer appending the
// same moment would.
class TroubledFileSystem : public testing::ForwardingFileSystem {
  public:
    explicit TroubledFileSystem(vfs::FileSystem& host) : ForwardingFileSystem(host) {}

    std::optional<std::uint64_t> free;  // what free_space() tells when set
    bool free_unknown = false;
    std::string unsized;
    std::string throwing;
    bool writes_then_throws = false;
    std::string failing;
    std::string losing;
    std::uint64_t lost = 0;
    std::string doubling;
    // Whether the faults have begun; they begin at once when unset.
    std::function<bool()> armed;

    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        Opened file = host_.open(dos_name, mode);
        if (!file || mode != vfs::OpenMode::append) {
            return file;
        }
        return std::unique_ptr<vfs::File>(
            std::make_unique<Troubled>(*std::move(file), *this, dos_name));
    }
    Result<std::uint64_t> free_space(const std::string& dos_name) override {
        if (free_unknown) {
            return kvtocvl::fail("cannot tell the free space for " + dos_name +
                                 ": Function not implemented");
        }
        return free ? Result<std::uint64_t>(*free) : host_.free_space(dos_name);
    }

  private:
    class Troubled : public testing::ForwardingFile {
      public:
        Troubled(std::unique_ptr<vfs::File> inner, TroubledFileSystem& owner, std::string name)
            : ForwardingFile(std::move(inner)), owner_(owner), name_(std::move(name)) {}
        Status write(const void* source, std::size_t count) override {
            if (!active()) {
                return inner_->write(source, count);
            }
            if (name_ == owner_.throwing) {
                if (owner_.writes_then_throws) {
                    (void)inner_->write(source, count / 2);
                }
                throw std::bad_alloc();
            }
            if (name_ == owner_.doubling) {
                owner_.doubling.clear();
                (void)inner_->write(source, count);
            }
            if (name_ == owner_.failing || name_ == owner_.losing) {
                Result<std::uint64_t> length = inner_->length();
                if (name_ == owner_.losing && length) {
                    (void)inner_->truncate(*length - owner_.lost);
                }
                owner_.failing.clear();
                owner_.losing.clear();
                return kvtocvl::fail("Input/output error");
            }
            return inner_->write(source, count);
        }
        Result<std::uint64_t> length() override {
            if (name_ == owner_.unsized && active()) {
                return kvtocvl::fail("Input/output error");
            }
            return inner_->length();
        }

      private:
        bool active() const { return !owner_.armed || owner_.armed(); }

        TroubledFileSystem& owner_;
        std::string name_;
    };
};

// The second of three links meets a fault; the first stays, nothing of the
// second is left, and the run stops with status 1. A fault that only the
// lengths at the end is reported, the links kept; a buffer lost with the
// fault takes the first link out too. One more run completes the board.
// Each append goes on at once, so that the fault falls on the second link.
TEST(ReadLinksTest, LinkIsTakenOutAgainAfterAnyFault) {
    enum class Left { first_link, nothing, every_link };
    struct Case {
        std::string name;
        void (*set)(TroubledFileSystem&);
        bool undo_fails;  // a second fault: the information file cannot be reopened to cut it back
        Left left;
    };
    UserBoard setup;
    setup.links = {{{1, 2, 3, 0}}, {{1, 2, 4, 0}}, {{1, 2, 5, 0}}};
    const UserFiles before = user_files_after(setup, 0);
    const UserFiles after_first = user_files_after(setup, 1);
    const UserFiles after_all = user_files_after(setup, setup.links.size());
    const std::string two_links = adding("~FIDO~1:2/3") + adding("~FIDO~1:2/4");

    for (const Case& c : std::vector<Case>{
             {"a write of the information file fails",
              [](TroubledFileSystem& fs) { fs.failing = "C:\\CVL\\USERS.INF"; }, false,
              Left::first_link},
             {"a write of the users file throws",
              [](TroubledFileSystem& fs) { fs.throwing = "C:\\CVL\\USERS"; }, false,
              Left::first_link},
             {"a write of the name index throws",
              [](TroubledFileSystem& fs) { fs.throwing = "C:\\CVL\\CVLNDX.Z"; }, false,
              Left::first_link},
             {"a write throws and the size of the information file is unknown in the undo",
              [](TroubledFileSystem& fs) {
                  fs.throwing = "C:\\CVL\\USERS";
                  fs.unsized = "C:\\CVL\\USERS.INF";
              },
              false, Left::first_link},
             {"a write of the users file fails and the undo fails too",
              [](TroubledFileSystem& fs) { fs.failing = "C:\\CVL\\USERS"; }, true,
              Left::first_link},
             {"a failed write of the users file loses the first link's record with it",
              [](TroubledFileSystem& fs) {
                  fs.losing = "C:\\CVL\\USERS";
                  fs.lost = sizeof(USERDAT);
              },
              false, Left::nothing},
             {"the size of the information file is unknown at the end",
              [](TroubledFileSystem& fs) { fs.unsized = "C:\\CVL\\USERS.INF"; }, false,
              Left::every_link},
         }) {
        Board board;
        setup.write(board);
        {
            testing::WrappedRun run(
                board, [&](vfs::FileSystem& host) -> std::unique_ptr<vfs::FileSystem> {
                    auto troubled = std::make_unique<TroubledFileSystem>(host);
                    // The faults begin with the second link.
                    troubled->armed = [&board] {
                        return board.console.output().find("1:2/4") != std::string::npos;
                    };
                    c.set(*troubled);
                    if (!c.undo_fails) {
                        return troubled;
                    }
                    // The wrapper is kept alive by the one around it.
                    struct Stack : testing::FailingFileSystem {
                        Stack(std::unique_ptr<TroubledFileSystem> inner)
                            : testing::FailingFileSystem(*inner, "C:\\CVL\\USERS.INF",
                                                         vfs::OpenMode::append, 2,
                                                         testing::FailingFileSystem::Failure::open),
                              inner_(std::move(inner)) {}
                        std::unique_ptr<TroubledFileSystem> inner_;
                    };
                    return std::make_unique<Stack>(std::move(troubled));
                });
            run.context().echo.user_append_block_bytes = 0;
            EXPECT_EQ(read_links(run.context()), 1) << c.name;
            EXPECT_NE(board.console.errors(), "") << c.name;
            const UserFiles after = user_files(board);
            switch (c.left) {
                case Left::first_link:
                    EXPECT_EQ(board.console.output(), two_links) << c.name;
                    EXPECT_TRUE(after.users == after_first.users) << c.name;
                    EXPECT_TRUE(after.index == after_first.index) << c.name;
                    EXPECT_EQ(after.info == after_first.info, !c.undo_fails) << c.name;
                    EXPECT_EQ(board.exists("CVL/KVTOCVL.JNL"), c.undo_fails) << c.name;
                    EXPECT_EQ(run.context().report.users_added, 1u) << c.name;
                    break;
                case Left::nothing:
                    EXPECT_EQ(board.console.output(), two_links) << c.name;
                    EXPECT_TRUE(after == before) << c.name;
                    EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                    EXPECT_EQ(run.context().report.users_added, 0u) << c.name;
                    break;
                case Left::every_link:
                    EXPECT_EQ(board.console.output(), two_links + adding("~FIDO~1:2/5")) << c.name;
                    EXPECT_TRUE(after == after_all) << c.name;
                    EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
                    break;
            }
            cleanup(run.context());
            EXPECT_EQ(board.memory.live_blocks(), 0u) << c.name;
        }
        // One more run on the board completes it, whatever the fault left.
        board.console.clear();
        RunContext& again = board.context();
        ASSERT_EQ(repair_user_files(again), 0) << c.name;
        EXPECT_EQ(read_links(again), 0) << c.name;
        EXPECT_TRUE(user_files(board) == after_all) << c.name;
        cleanup(again);
    }
}

// The appends of each user file are gathered in a block and handed on when
// the next would not fit, and when the files are closed. The block's size
// changes no byte of the files. A block that is not taken loses the links in
// it with the link that set it off, whether the write fails or throws:
// every file is cut back to the links the users file holds whole, the others
// said to be removed again, and the run stops with status 1; one more run
// completes the board.
TEST(ReadLinksTest, AppendsGoOnInBlocksAndABlockNotTakenTakesItsLinksOut) {
    UserBoard setup;
    setup.links = {{{1, 2, 3, 0}}, {{1, 2, 4, 0}}, {{1, 2, 5, 0}}, {{1, 2, 6, 0}}};
    const UserFiles after_all = user_files_after(setup, setup.links.size());
    for (std::size_t block : {std::size_t{1}, sizeof(USERDAT), 2 * sizeof(USERDAT) + 1}) {
        Board board;
        setup.write(board);
        board.context().echo.user_append_block_bytes = block;
        EXPECT_EQ(read_links(board.context()), 0) << block;
        EXPECT_TRUE(user_files(board) == after_all) << block;
    }

    enum class Fault { fails, throws, writes_then_throws };
    struct Case {
        const char* name;
        const char* file;      // the one that meets the fault
        std::size_t block;     // of each file
        const char* armed_at;  // the link whose "Adding" line arms the fault
        Fault fault;
        std::size_t kept;  // links the files keep
        std::string lost;  // the line of the links removed again, if any
    };
    const char* const users = "C:\\CVL\\USERS";
    const std::string two_lost =
        "kvtocvl: 2 link users added before did not reach the disk whole and were removed again\n";
    for (const Case& c : std::vector<Case>{
             {"the third link's append hands on the block of the first two", users,
              2 * sizeof(USERDAT), "1:2/5", Fault::fails, 0, two_lost},
             {"that hand-on throws", users, 2 * sizeof(USERDAT), "1:2/5", Fault::throws, 0,
              two_lost},
             // Half the block of two index entries is written: handed on
             // again, the block would follow it, and the second entry kept
             // would be the first link's.
             {"that hand-on writes part of the block, then throws: it is never handed on twice",
              "C:\\CVL\\CVLNDX.Z", 2 * sizeof(CVLNDX), "1:2/5", Fault::writes_then_throws, 1,
              "kvtocvl: 1 link user added before did not reach the disk whole and was removed "
              "again\n"},
             {"the block of the last two is handed on at the end", users, 2 * sizeof(USERDAT),
              "1:2/6", Fault::fails, 2, two_lost},
         }) {
        Board board;
        setup.write(board);
        {
            testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
                auto troubled = std::make_unique<TroubledFileSystem>(host);
                troubled->armed = [&board, &c] {
                    return board.console.output().find(c.armed_at) != std::string::npos;
                };
                (c.fault == Fault::fails ? troubled->failing : troubled->throwing) = c.file;
                troubled->writes_then_throws = c.fault == Fault::writes_then_throws;
                return troubled;
            });
            run.context().echo.user_append_block_bytes = c.block;
            EXPECT_EQ(read_links(run.context()), 1) << c.name;
            EXPECT_EQ(board.console.errors().find(c.lost.empty() ? "did not reach" : c.lost) !=
                          std::string::npos,
                      !c.lost.empty())
                << c.name << "\n"
                << board.console.errors();
            EXPECT_EQ(run.context().report.users_added, c.kept) << c.name;
            EXPECT_TRUE(user_files(board) == user_files_after(setup, c.kept)) << c.name;
            EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
            cleanup(run.context());
        }
        board.console.clear();
        EXPECT_EQ(read_links(board.context()), 0) << c.name;
        EXPECT_TRUE(user_files(board) == after_all) << c.name;
    }
}

// Before the first link is appended, the records of all links must fit in
// the free space; a damaged header that asks for gigabytes per user is
// refused there too.
TEST(ReadLinksTest, LinksThatDoNotFitTheFreeSpaceAreNotAdded) {
    UserBoard setup;
    setup.links = {{{1, 2, 3, 0}}, {{1, 2, 4, 0}}};
    Board reference;
    setup.write(reference);
    UserFiles before = user_files(reference);
    ASSERT_EQ(read_links(reference.context()), 0);
    UserFiles after = user_files(reference);
    const std::uint64_t appended = (after.users.size() - before.users.size()) +
                                   (after.info.size() - before.info.size()) +
                                   (after.index.size() - before.index.size());

    struct Case {
        std::string name;
        bool damaged;  // a descriptor asking for some 4 GB per user
        std::uint64_t free;
        int status;
    };
    for (const Case& c : std::vector<Case>{
             {"exactly enough", false, appended, 0},
             {"one byte short", false, appended - 1, 1},
             {"a damaged header", true, std::uint64_t{1} << 30, 1},
         }) {
        Board board;
        UserBoard damaged = setup;
        if (c.damaged) {
            damaged.NumOfConf = 60000;  // with the sizes below, some 3.9 GB a user
            damaged.users = 0;
            damaged.apps = {descriptor("OTHERAPP", 65535, 65535)};
        }
        damaged.write(board);
        UserFiles unchanged = user_files(board);
        testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
            auto troubled = std::make_unique<TroubledFileSystem>(host);
            troubled->free = c.free;
            return troubled;
        });
        EXPECT_EQ(read_links(run.context()), c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(board.console.errors(), "") << c.name;
            EXPECT_TRUE(user_files(board) == after) << c.name;
        } else {
            EXPECT_EQ(board.console.output(), "") << c.name << ": not even the first link";
            EXPECT_NE(board.console.errors().find("do not fit in the " + std::to_string(c.free) +
                                                  " bytes free; no link user added"),
                      std::string::npos)
                << c.name << ": " << board.console.errors();
            EXPECT_TRUE(user_files(board) == unchanged) << c.name;
        }
        cleanup(run.context());
    }
}

// The names at the edge of the field: 25 characters are kept whole, 26 are refused.
TEST(ReadLinksTest, NameOfExactlyTheFieldLengthIsAdded) {
    Board board;
    UserBoard setup;
    setup.links = {{{65535, 65535, 65535, 1}}, {{65535, 65535, 65535, 12}}};
    setup.write(board);
    UserFiles before = user_files(board);
    const std::string name = "~FIDO~65535:65535/65535.1";
    ASSERT_EQ(name.size(), 25u);
    EXPECT_EQ(read_links(board.context()), 0);
    EXPECT_EQ(board.console.output(), adding(name) + adding("~FIDO~65535:65535/65535.12") +
                                          "User name is longer than 25 characters. User not "
                                          "added. \n");
    UserFiles after = user_files(board);
    EXPECT_EQ(after.index, before.index + bytes_of(index_entry(11, name)));
    EXPECT_EQ(after.users.size(), before.users.size() + 400);
    USERDAT user = testing::record_from<USERDAT>(after.users, before.users.size());
    EXPECT_EQ(std::string(user.Name, user.Name + 25), name);
}

// A new user's records must lie where their numbers say. A users file or an
// index that ends in a part record stops the link users before the first
// "Adding" line; an information file shorter than its header stops them
// after the first link's line. The line on standard error says what to cut,
// or what is short; the files stay as they were.
TEST(ReadLinksTest, UserFilesThatDoNotEndOnARecordAddNoLinkUser) {
    struct Case {
        const char* name;
        const char* file;
        Bytes (*damage)(const Bytes&);
        std::string output;
        std::string errors;
    };
    for (const Case& c : std::vector<Case>{
             {"a part record at the end of the users file", "CVL/USERS",
              [](const Bytes& b) { return b + Bytes(150, 0x42); }, "",
              "kvtocvl: C:\\CVL\\USERS ends in a part record of 150 bytes; no link user added "
              "(cut it to 1200 bytes first)\n"},
             {"a part entry at the end of the index", "CVL/CVLNDX.Z",
              [](const Bytes& b) { return b + Bytes(10, 0x42); }, "",
              "kvtocvl: C:\\CVL\\CVLNDX.Z ends in a part entry of 10 bytes; no link user added "
              "(cut it to 54 bytes first)\n"},
             {"an information file shorter than its header", "CVL/USERS.INF",
              [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 10); },
              adding("~FIDO~1:2/3"),
              "kvtocvl: C:\\CVL\\USERS.INF is 10 bytes long, shorter than its header (16 "
              "bytes); no link user added\n"},
         }) {
        Board board;
        UserBoard setup;
        setup.users = 3;
        setup.links = {{{1, 2, 3, 0}}, {{1, 2, 4, 0}}};
        setup.write(board);
        board.write(c.file, c.damage(board.read(c.file)));
        const UserFiles before = user_files(board);
        EXPECT_EQ(read_links(board.context()), 1) << c.name;
        EXPECT_EQ(board.console.output(), c.output) << c.name;
        EXPECT_EQ(board.console.errors(), c.errors) << c.name;
        EXPECT_TRUE(user_files(board) == before) << c.name;
        EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL")) << c.name;
    }
}

// Without the index's part entry in the way, a whole run goes on with the
// later echo steps and ends with status 1, as any failure of the link users.
TEST(ReadLinksTest, IndexEndingInAPartEntryFailsTheRunAfterTheEchoSteps) {
    Board board;
    testing::copy_sample_board(board);
    const Bytes index = board.read("CVL/CVLNDX.Z") + Bytes(5, 0x42);
    board.write("CVL/CVLNDX.Z", index);
    const Bytes users = board.read("CVL/USERS");
    EXPECT_EQ(board.run_main(), 1);
    EXPECT_EQ(board.console.output().find("Adding "), std::string::npos);
    EXPECT_NE(board.console.errors().find("kvtocvl: C:\\CVL\\CVLNDX.Z ends in a part entry of 5 "
                                          "bytes; no link user added (cut it to " +
                                          std::to_string(index.size() - 5) + " bytes first)\n"),
              std::string::npos)
        << board.console.errors();
    EXPECT_TRUE(board.exists("CVL/FIDO/AREAS.IDX"));
    EXPECT_TRUE(board.read("CVL/CVLNDX.Z") == index);
    EXPECT_TRUE(board.read("CVL/USERS") == users);
}

// The host file system, except that the first open of `name` for appending
// finds it `cut` bytes shorter than it was, as if something had taken a
// record out since the run read it.
class ShrinkingFileSystem : public testing::ForwardingFileSystem {
  public:
    ShrinkingFileSystem(vfs::FileSystem& host, std::string name, std::uint64_t cut)
        : ForwardingFileSystem(host), name_(std::move(name)), cut_(cut) {}
    Opened open(const std::string& dos_name, vfs::OpenMode mode) override {
        Opened file = host_.open(dos_name, mode);
        if (file && dos_name == name_ && mode == vfs::OpenMode::append && cut_ != 0) {
            Result<std::uint64_t> length = (*file)->length();
            EXPECT_TRUE(length && (*file)->truncate(*length - cut_));
            cut_ = 0;
        }
        return file;
    }

  private:
    std::string name_;
    std::uint64_t cut_;
};

// What a run finds of the user files when it opens them to append must
// agree with what it read of them before, and at the end each must be as
// long as its links make it. Shorter at the start: nothing is added. Longer
// at the end (another writer): nothing is cut, since that would cut the
// other's bytes too, and the journal stays so that no run goes on blindly.
TEST(ReadLinksTest, UserFileLengthsThatDoNotAgreeWithTheRun) {
    UserBoard setup;
    setup.links = {{{1, 2, 3, 0}}, {{1, 2, 4, 0}}, {{1, 2, 5, 0}}};
    {
        Board board;
        setup.write(board);
        testing::WrappedRun run(board, [](vfs::FileSystem& host) {
            return std::make_unique<ShrinkingFileSystem>(host, "C:\\CVL\\USERS", 400);
        });
        const UserFiles before = user_files(board);
        EXPECT_EQ(read_links(run.context()), 1);
        EXPECT_EQ(board.console.output(), adding("~FIDO~1:2/3"));
        EXPECT_EQ(board.console.errors(),
                  "kvtocvl: C:\\CVL\\USERS is 3600 bytes long, shorter than when the run read it "
                  "(4000 bytes); no link user added\n");
        UserFiles after = user_files(board);
        EXPECT_TRUE(after.info == before.info && after.index == before.index);
        EXPECT_EQ(after.users.size(), before.users.size() - 400);
        EXPECT_FALSE(board.exists("CVL/KVTOCVL.JNL"));
        cleanup(run.context());
    }
    {
        Board board;
        setup.write(board);
        const UserFiles all = user_files_after(setup, 3);
        {
            testing::WrappedRun run(board, [&](vfs::FileSystem& host) {
                auto troubled = std::make_unique<TroubledFileSystem>(host);
                troubled->armed = [&board] {
                    return board.console.output().find("1:2/4") != std::string::npos;
                };
                troubled->doubling = "C:\\CVL\\USERS";
                return troubled;
            });
            run.context().echo.user_append_block_bytes = 0;  // the doubling in the second link
            EXPECT_EQ(read_links(run.context()), 1);
            EXPECT_NE(board.console.errors().find("kvtocvl: C:\\CVL\\USERS is 5600 bytes long "
                                                  "where 5200 were expected\n"),
                      std::string::npos)
                << board.console.errors();
            EXPECT_NE(board.console.errors().find("nothing is cut"), std::string::npos)
                << board.console.errors();
            cleanup(run.context());
        }
        UserFiles after = user_files(board);
        EXPECT_TRUE(after.info == all.info && after.index == all.index);
        EXPECT_EQ(after.users.size(), all.users.size() + 400);
        ASSERT_TRUE(board.exists("CVL/KVTOCVL.JNL"));
        // The next run finds bytes no run of its own wrote, and refuses.
        board.console.clear();
        EXPECT_EQ(repair_user_files(board.context()), 1);
        EXPECT_NE(board.console.errors().find("users were added since"), std::string::npos)
            << board.console.errors();
        EXPECT_EQ(user_files(board).users.size(), all.users.size() + 400);
    }
}

// A free space that cannot be told is said so; the links are added all the
// same, and a full disk shows at the appends.
TEST(ReadLinksTest, FreeSpaceThatCannotBeToldIsSaid) {
    UserBoard setup;
    setup.links = {{{1, 2, 3, 0}}};
    const UserFiles all = user_files_after(setup, 1);
    Board board;
    setup.write(board);
    testing::WrappedRun run(board, [](vfs::FileSystem& host) {
        auto troubled = std::make_unique<TroubledFileSystem>(host);
        troubled->free_unknown = true;
        return troubled;
    });
    EXPECT_EQ(read_links(run.context()), 0);
    EXPECT_EQ(board.console.errors(),
              "kvtocvl: cannot tell the free space for C:\\CVL\\USERS.INF: Function not "
              "implemented; the link users are added without knowing whether they fit\n");
    EXPECT_TRUE(user_files(board) == all);
    cleanup(run.context());
}

}  // namespace
}  // namespace kvtocvl
