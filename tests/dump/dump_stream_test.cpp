// kvtocvl-dump reads a file record by record: what it holds does not grow
// with the file, a record too long to hold is read field by field, only
// regular files are opened, and a failure ends with a message and a status,
// never an exception.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "dump/dump.h"
#include "dump/file_types.h"
#include "dump_run.h"
#include "formats/user_records.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::bytes_of;
using testing::contains;
using testing::dump;
using testing::DumpRun;
using testing::operator+;

// A file of any size that holds nothing: `prefix` and then zero bytes. It
// counts what it is asked for, and fails every read from `fail_from` on.
class CountingSource final : public dump::ByteSource {
  public:
    CountingSource(std::uint64_t size, Bytes prefix) : size_(size), prefix_(std::move(prefix)) {}

    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::span<u8> into) override {
        // Both counts are taken before the failure check, so a read that is refused is in them
        // too.
        largest = std::max<std::uint64_t>(largest, into.size());
        total += into.size();
        // A read that ends exactly at `fail_from` still succeeds; one that crosses it fails as a
        // whole and leaves `into` untouched.
        if (offset + into.size() > fail_from) {
            return false;
        }
        for (std::size_t i = 0; i < into.size(); ++i) {
            // The bytes are made up as they are asked for, so a source of a terabyte takes no
            // memory beyond its prefix.
            into[i] = offset + i < prefix_.size() ? prefix_[offset + i] : 0;
        }
        return true;
    }

    std::uint64_t largest = 0;
    std::uint64_t total = 0;
    // The highest offset there is, which no read in these tests reaches, so nothing fails until a
    // test lowers it.
    std::uint64_t fail_from = ~std::uint64_t{0};

  private:
    std::uint64_t size_;
    Bytes prefix_;
};

const dump::FileType& type(const char* name) {
    const dump::FileType* found = dump::type_named(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

TEST(DumpStreaming, ATerabyteFileIsReadOneRecordAtATime) {
    constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;
    CountingSource links(kTerabyte, {});
    auto records = dump::decode(type("KECHOASN.DAT"), links);
    dump::DecodedRecord record;
    for (std::uint64_t number = 1; number <= 3; ++number) {
        ASSERT_TRUE(records->next(record));
        EXPECT_EQ(record.number, number);
    }
    // The largest request is one record and the sum is three, so the reader neither looks ahead
    // nor reads anything twice.
    EXPECT_EQ(links.largest, sizeof(KAVRIN_USER));
    EXPECT_EQ(links.total, 3 * sizeof(KAVRIN_USER));

    // A read that fails ends the records; the cursor says why it stopped.
    links.fail_from = 5 * sizeof(KAVRIN_USER);
    // Three records are already read. The fourth and fifth end at or before `fail_from`, and the
    // sixth is the first to cross it.
    ASSERT_TRUE(records->next(record));
    ASSERT_TRUE(records->next(record));
    EXPECT_FALSE(records->next(record));
    EXPECT_TRUE(records->read_failed());
    // The cursor stays at its end after a failure; asking again does not start it anew.
    EXPECT_FALSE(records->next(record));
}

// A users information record whose applications make it megabytes long:
// its long fields are read a chunk at a time and only their start is kept.
Bytes long_record_header(std::uint16_t SizeOfRec, std::uint16_t SizeOfConfRec) {
    hdrtype header{};
    // Must equal the number of descriptors appended below, since the user records begin right
    // after them.
    header.NumOfApps = 2;
    apptype doors{};
    // Copied without a NUL; the rest of the name is zero from the initialization above.
    std::memcpy(doors.Name, "DOORS", 5);
    doors.SizeOfRec = SizeOfRec;
    doors.SizeOfConfRec = SizeOfConfRec;
    apptype alias{};
    std::memcpy(alias.Name, "CVLALIAS", 8);
    return bytes_of(header) + bytes_of(doors) + bytes_of(alias);
}

TEST(DumpStreaming, ARecordTooLongToHoldIsReadFieldByField) {
    // NumOfConf 0: 40 conferences, so DOORS takes 65535 + 40 * 65535 bytes.
    const std::uint64_t doors = 65535 + 40 * std::uint64_t{65535};
    // DOORS alone takes 41 * 65535 = 2686935 bytes, and the alias comes after it, so a wrong
    // length for DOORS would also misplace the alias and every later user.
    const std::uint64_t record = sizeof(rectype) + 10 + doors + sizeof(aliastype);
    const Bytes header = long_record_header(65535, 65535);
    CountingSource info(header.size() + 3 * record, header);
    auto records = dump::decode(type("users-info"), info);
    dump::DecodedRecord user;
    for (int i = 0; i < 4; ++i) {  // header, two descriptors, user 1
        ASSERT_TRUE(records->next(user));
    }
    EXPECT_EQ(user.kind, "user");
    // No request is above 65536 bytes, although one field is more than forty times as long.
    EXPECT_LE(info.largest, std::uint64_t{1} << 16);
    auto doors_data = std::find_if(user.fields.begin(), user.fields.end(),
                                   [](const FieldValue& f) { return f.name == "DOORS.data"; });
    ASSERT_NE(doors_data, user.fields.end());
    ASSERT_TRUE(doors_data->cut.has_value());
    // `cut` describes the whole field and not just the start that was kept: its full length, and
    // whether all its bytes are zero.
    EXPECT_EQ(doors_data->cut->length, doors);
    EXPECT_TRUE(doors_data->cut->zero);
    // A field of nothing but zeros is shown as a count, without its bytes.
    EXPECT_EQ(dump::value_text(*doors_data, {}), std::to_string(doors) + " zero bytes");
}

TEST(DumpStreaming, ALongFieldIsShownByItsStartAndComparedWhole) {
    testing::Board board;
    const std::uint64_t doors = 65535 + 40 * std::uint64_t{30000};  // over a megabyte
    Bytes data(doors, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Repeats 01 to 07 and has no zero, so the field cannot be shown as a count of zero bytes
        // and its first bytes are known.
        data[i] = static_cast<u8>(i % 7 + 1);
    }
    aliastype alias{};
    std::memset(alias.Alias, ' ', sizeof alias.Alias);
    std::memcpy(alias.Alias, "Ally", 4);
    const Bytes start = long_record_header(65535, 30000) + Bytes(sizeof(rectype) + 10, 0);
    board.write("A/USERS.INF", start + data + bytes_of(alias));
    // Changes only the last byte, from 05 to FA, more than a megabyte behind the part that is
    // shown. The two files print the same start, so --diff finds the change only by comparing the
    // whole field.
    data.back() ^= 0xFF;
    board.write("B/USERS.INF", start + data + bytes_of(alias));
    const std::string a = board.host("A/USERS.INF").string();
    const std::string b = board.host("B/USERS.INF").string();

    DumpRun text = dump({"--type", "users-info", a});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(contains(text.out, "  DOORS.data: 01 02 03 04 05 06 07 01 02")) << text.out.size();
    EXPECT_TRUE(contains(text.out, " (the first 65536 of " + std::to_string(doors) +
                                       " bytes are shown)\n  CVLALIAS.Alias: \"Ally\"\n"));
    // 65536 bytes at three characters each make 196608, below the limit of 262144; the whole field
    // in hex would be far above it.
    EXPECT_LT(text.out.size(), std::size_t{1} << 18);

    DumpRun same = dump({"--diff", "--type", "users-info", a, a});
    EXPECT_EQ(same.status, 0) << same.out;
    DumpRun differ = dump({"--diff", "--type", "users-info", a, b});
    // A difference gives status 1 and equal files give 0, as with the usual diff tools.
    EXPECT_EQ(differ.status, 1);
    EXPECT_TRUE(contains(differ.out, "user 1\n  DOORS.data: ")) << differ.out.substr(0, 200);
}

TEST(DumpInput, OnlyRegularFilesAreOpened) {
    testing::Board board;
    board.write("KAVRIN/KTRANS.DAT", Bytes(173, 0));
    const std::string ktrans = board.host("KAVRIN/KTRANS.DAT").string();
    const std::string folder = board.host("KAVRIN").string();
    const std::string missing = board.host("KAVRIN/NONE.DAT").string();
    // Each path with the reason expected in its message. The reason for the missing file is left
    // empty, so only the text up to its path is checked and the system's own wording is left open.
    std::vector<std::pair<std::string, std::string>> cases{
        {folder, "it is a directory, not a file"},
        {missing, ""},
    };
#ifndef _WIN32
    // A FIFO without a writer would make an open wait for ever.
    const std::string fifo = board.host("KAVRIN/FIFO").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.emplace_back(fifo, "it is a FIFO, not a file");
    cases.emplace_back("/dev/null", "it is a device, not a file");
#endif
    for (const auto& [path, why] : cases) {
        // The bad path comes first and the good one second, so the run has to go on after the
        // failure and still end with status 1.
        DumpRun run = dump({"--type", "KTRANS.DAT", path, ktrans});
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_TRUE(contains(run.err, "kvtocvl-dump: cannot read " + path + ": " + why)) << run.err;
        EXPECT_TRUE(contains(run.out, ktrans + ": ")) << "the next file is still shown";
    }
}

// Output whose buffer runs out of memory, and output that cannot be written.
class FailingBuffer final : public std::streambuf {
  public:
    explicit FailingBuffer(bool out_of_memory) : out_of_memory_(out_of_memory) {}

  protected:
    // Both ways into the buffer are overridden, single characters and whole strings, so output
    // fails however it is written.
    int overflow(int) override { return fail(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return fail(); }

  private:
    int fail() {
        if (out_of_memory_) {
            throw std::bad_alloc();
        }
        // As the result of xsputn() this is not the count asked for, so the stream sets its bad
        // bit there as well.
        return traits_type::eof();
    }
    bool out_of_memory_;
};

TEST(DumpOutput, OutOfMemoryAndAnOutputThatFailsEndWithStatusOne) {
    testing::Board board;
    board.write("KAVRIN/KTRANS.DAT", Bytes(173, 0));
    const std::vector<std::string> arguments{board.host("KAVRIN/KTRANS.DAT").string()};
    for (bool out_of_memory : {true, false}) {
        FailingBuffer buffer(out_of_memory);
        std::ostream out(&buffer);
        // A stream normally swallows what its buffer throws and only sets its bad bit; with this
        // mask the bad_alloc reaches dump_main.
        out.exceptions(std::ios::badbit);  // rethrows what the buffer throws
        if (!out_of_memory) {
            // Takes the mask off again, so the failure shows only in the stream's state and
            // dump_main has to look there to report it.
            out.exceptions(std::ios::goodbit);
        }
        std::ostringstream err;
        EXPECT_EQ(dump::dump_main(arguments, out, err), 1);
        EXPECT_EQ(err.str(), out_of_memory ? "kvtocvl-dump: out of memory\n"
                                           : "kvtocvl-dump: cannot write the output\n");
    }
}

TEST(DumpCommandLine, VersionAndHelp) {
    DumpRun version = dump({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output must match, newline included, and the version needs at least one dot: 1.2
    // passes, 1 does not.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("kvtocvl-dump [0-9]+(\\.[0-9]+)+\n")))
        << version.out;
    DumpRun help = dump({"-h"});
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--json", "--type", "--show-passwords", "--diff", "--help", "--version", "--"}) {
        // The spaces on both sides matter for "--", which would otherwise be found at the start of
        // every long option.
        EXPECT_TRUE(contains(help.out, std::string(" ") + option + " ")) << option;
    }
    // Goes through the program's own table of types, so a type added there without a place in the
    // help text fails here.
    for (const dump::FileType& type : dump::file_types()) {
        EXPECT_TRUE(contains(help.out, "  " + std::string(type.name) + " ")) << type.name;
    }
}

}  // namespace
}  // namespace kvtocvl
