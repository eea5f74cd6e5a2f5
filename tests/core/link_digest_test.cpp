// Tests of what the steps keep of the links file: the address table, the
// records read a block at a time, and the links' digest.
// May use core and the layers below it, and tests/support.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "core/address_table.h"
#include "core/link_digest.h"
#include "core/record_blocks.h"
#include "support/board.h"

namespace kvtocvl {
namespace {

// Takes link records from their bytes in a file to the digest built from them. Addresses are
// packed into 64-bit keys, which the table maps to numbers and the digest lists by link. The block
// reader hands out pointers to records and goes back to the file when the wanted one is not in its
// block. A digest builder is told the number of links first, is given that many records in file
// order, and then finish() gives the digest or nothing.
TEST(AddressTableTest, EachKeyKeepsItsFirstNumberAcrossGrowth) {
    AddressTable table;
    // The smallest and the largest address must work as ordinary keys, and the three between them
    // differ in one part only, so a key that mixed up or dropped a part would show as a duplicate.
    std::vector<std::uint64_t> keys = {address_key(0, 0, 0, 0), address_key(1, 2, 3, 0),
                                       address_key(1, 2, 3, 1), address_key(1, 2, 30, 0),
                                       address_key(65535, 65535, 65535, 65535)};
    for (std::uint32_t n = 0; n < 5000; ++n) {  // well past the first size
        // Every n gives another key, as the first loop below needs: 4321 becomes 2, 43, 21, 7.
        // None begins with 0, 1 or 65535, so none meets the five above.
        keys.push_back(address_key(2, static_cast<std::uint16_t>(n / 100),
                                   static_cast<std::uint16_t>(n % 100), 7));
    }
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        auto [number, added] = table.try_emplace(keys[i], i);
        EXPECT_TRUE(added) << i;
        EXPECT_EQ(number, i);
    }
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        // 99999 is not among the numbers stored, which run from 0 to 5004, so getting i back shows
        // that the first number was kept and the new one ignored.
        auto [number, added] = table.try_emplace(keys[i], 99999);
        EXPECT_FALSE(added) << i;
        EXPECT_EQ(number, i);
        ASSERT_NE(table.find(keys[i]), nullptr);
        EXPECT_EQ(*table.find(keys[i]), i);
    }
    EXPECT_EQ(table.size(), keys.size());
    EXPECT_FALSE(table.contains(address_key(1, 2, 3, 2)));
    // A table that was never filled must not take its empty places for the all-zero key.
    EXPECT_FALSE(AddressTable().contains(address_key(0, 0, 0, 0)));
    EXPECT_EQ(address_key(address_of_key(address_key(1, 2, 3, 4))), address_key(1, 2, 3, 4));
}

// Records of 100 KiB: two to a block.
struct Large {
    unsigned char bytes[100 << 10];
};

// The whole record has one value, so its first and last bytes both tell which record was delivered
// and whether it was delivered in full.
Large large(unsigned char value) {
    Large record;
    std::memset(record.bytes, value, sizeof record.bytes);
    return record;
}

// A file of the given bytes that counts its reads and seeks; reads fail once
// `failing` is set.
class CountingFile : public vfs::File {
  public:
    explicit CountingFile(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    Result<std::size_t> read(void* destination, std::size_t count) override {
        // Counted before the failure check, so a read that fails counts too.
        ++reads;
        if (failing) {
            return fail("injected");
        }
        // seek() takes any offset, also one past the end; without this check the subtraction below
        // would wrap around and the copy would run outside the bytes.
        if (position_ >= bytes_.size()) {
            return std::size_t{0};
        }
        // Near the end the count is short and still a success: asked for 204800 bytes with 51200
        // left, it delivers 51200.
        std::size_t delivered = std::min(count, bytes_.size() - position_);
        std::memcpy(destination, bytes_.data() + position_, delivered);
        position_ += delivered;
        return delivered;
    }
    Status write(const void*, std::size_t) override { return fail("read only"); }
    Status seek(std::uint64_t offset) override {
        ++seeks;
        position_ = offset;
        return {};
    }
    Result<std::uint64_t> length() override { return std::uint64_t{bytes_.size()}; }
    Status truncate(std::uint64_t) override { return fail("read only"); }
    Status finish() override { return {}; }

    int reads = 0;
    int seeks = 0;
    bool failing = false;

  private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

std::vector<unsigned char> bytes_of(const std::vector<Large>& records) {
    std::vector<unsigned char> bytes(records.size() * sizeof(Large));
    std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

TEST(RecordBlocksTest, ReadsABlockAtATimeAndSeeksOnlyToGoElsewhere) {
    // The read and seek counts below hold only for two records to a block; another block size
    // stops the build here.
    static_assert(RecordBlocks<Large>::kBlockRecords == 2);
    CountingFile file(bytes_of({large(1), large(2), large(3), large(4), large(5)}));
    RecordBlocks<Large> records(file, 5);
    for (unsigned char n = 0; n < 5; ++n) {
        // A failed read becomes a null pointer, so the assertion ends the test before the record
        // is used.
        const Large* record = records.at(n).value_or(nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->bytes[0], n + 1);
        EXPECT_EQ(record->bytes[sizeof(Large) - 1], n + 1);
    }
    EXPECT_EQ(file.reads, 3);  // 1-2, 3-4, 5
    // A new file stands at record 0 and each block begins where the last read ended, so going
    // through in order needs no seek.
    EXPECT_EQ(file.seeks, 0);
    EXPECT_EQ(records.at(1).value()->bytes[0], 2);  // back: the block from record 1, after a seek
    EXPECT_EQ(records.at(2).value()->bytes[0], 3);  // in that block
    EXPECT_EQ(records.at(4).value()->bytes[0], 5);  // skips record 3: a seek
    // Three reads from the first pass, then one each for at(1) and at(4), both after a seek; at(2)
    // needed neither.
    EXPECT_EQ(file.reads, 5);
    EXPECT_EQ(file.seeks, 2);
}

TEST(RecordBlocksTest, RecordsPastTheEndReadAsZeroAndAFailedReadIsNone) {
    // The file got shorter than the count it was read with: half a record.
    std::vector<unsigned char> bytes = bytes_of({large(1), large(2)});
    // Leaves 153600 bytes: record 0 whole and the first 51200 bytes of record 1, while the reader
    // is still told there are three.
    bytes.resize(sizeof(Large) + sizeof(Large) / 2);
    CountingFile file(bytes);
    RecordBlocks<Large> records(file, 3);
    const Large* second = records.at(1).value_or(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->bytes[0], 2);
    // The first byte the file no longer has: it must be zero, not something left in the buffer.
    EXPECT_EQ(second->bytes[sizeof(Large) / 2], 0);
    const Large* third = records.at(2).value_or(nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(std::all_of(std::begin(third->bytes), std::end(third->bytes),
                            [](unsigned char b) { return b == 0; }));
    // The block held begins at record 1, so at(0) has to go to the file and meets the failure.
    file.failing = true;
    Result<const Large*> failed = records.at(0);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "injected");
    EXPECT_FALSE(records.at(5));  // no such record
}

// Everything not set here stays zero, the passwords and their lengths included.
KAVRIN_USER link_carrying(std::uint16_t node, std::vector<unsigned> areas) {
    KAVRIN_USER link{};
    link.zone = 2;
    link.net = 280;
    link.node = node;
    for (unsigned area : areas) {
        // One bit for each area, lowest bit first: area 40 is bit 0 of byte 5, area 9 is bit 1 of
        // byte 1. The area must lie within the array, as nothing here checks it.
        link.selected_conferences[area / 8] =
            static_cast<u8>(link.selected_conferences[area / 8] | 1u << area % 8);
    }
    return link;
}

TEST(LinkDigestTest, KeepsEachLinksAddressAndItsPassthruAreas) {
    testing::Board board;
    RunContext& ctx = board.context();
    auto add_area = [&](std::uint16_t conference, std::uint16_t kv_area) {
        area2* node = ctx.area2_list.append();
        node->area.CVL_Conference = conference;
        node->KV_Area = kv_area;
    };
    add_area(kPassthruConference, 40);
    add_area(3, 7);
    add_area(kPassthruConference, 12000);  // no link can carry it
    add_area(kPassthruConference, 9);
    add_area(kPassthruConference, 40);  // the same number again

    // The area list must be filled by now and 3 must be the number of add() calls that follow, or
    // finish() gives no digest.
    LinkDigestBuilder builder(ctx.area2_list, 3);
    ASSERT_TRUE(builder.keeping());
    builder.add(link_carrying(1, {7, 40}));
    builder.add(link_carrying(2, {9}));
    // Has the same address as the first link; both stay, since the digest goes by position in the
    // file and does not merge links.
    builder.add(link_carrying(1, {}));
    std::optional<LinkDigest> digest = builder.finish();
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->records, 3u);
    EXPECT_EQ(digest->addresses,
              (std::vector<std::uint64_t>{address_key(2, 280, 1, 0), address_key(2, 280, 2, 0),
                                          address_key(2, 280, 1, 0)}));
    // Of the five areas, 7 is not passthru, 12000 is out of reach and the second 40 is merged. The
    // rest is sorted, and a number's place here is its column: 9 has column 0, 40 has column 1.
    EXPECT_EQ(digest->passthru_numbers, (std::vector<std::uint16_t>{9, 40}));
    ASSERT_TRUE(digest->has_passthru_marks);
    EXPECT_EQ(digest->passthru_column(40), 1u);
    EXPECT_EQ(digest->passthru_column(7), std::nullopt);
    EXPECT_EQ(digest->passthru_column(12000), std::nullopt);
    // A link's row has one mark for each passthru number, two here. Link 0 carries 7 and 40, so
    // only the column of 40 is set.
    EXPECT_EQ(std::vector<std::uint8_t>(digest->marks_of(0), digest->marks_of(0) + 2),
              (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(std::vector<std::uint8_t>(digest->marks_of(1), digest->marks_of(1) + 2),
              (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(digest->marks_of(2), digest->marks_of(2) + 2),
              (std::vector<std::uint8_t>{0, 0}));
}

// The session password must be a literal of exactly eight characters; its closing NUL is not
// copied. The AreaFix length is stored as given and need not fit the single character set.
KAVRIN_USER with_passwords(KAVRIN_USER link, const char (&session)[9], u8 areafix_length) {
    link.SessionPwdLen = 8;
    std::memcpy(link.SessionPwd, session, 8);
    link.AreaFixPwdLen = areafix_length;
    link.AreaFixPwd[0] = 'a';
    link.PacketPwdLen = 0;
    link.PacketPwd[7] = 'z';  // kept as the record holds it
    return link;
}

// The link users' details: each link's passwords as its record holds them,
// and of its areas those in the area list, ascending.
TEST(LinkDigestTest, KeepsEachLinksPasswordsAndListedAreas) {
    testing::Board board;
    RunContext& ctx = board.context();
    // Listed out of order, so the ascending result must come from the digest and not from the
    // list.
    for (std::uint16_t kv_area : {9999, 7, 12000, 64, 3}) {
        ctx.area2_list.append()->KV_Area = kv_area;
    }
    LinkDigestBuilder builder(ctx.area2_list, 3);
    builder.add(with_passwords(link_carrying(1, {3, 5, 64, 9999}), "SESSION1", 1));
    builder.add(link_carrying(2, {}));
    builder.add(with_passwords(link_carrying(3, {7, 8}), "password", 3));
    std::optional<LinkDigest> digest = builder.finish();
    ASSERT_TRUE(digest);
    ASSERT_TRUE(digest->has_details);
    auto areas = [&](std::size_t link) {
        std::span<const std::uint16_t> carried = digest->areas_of(link);
        return std::vector<std::uint16_t>(carried.begin(), carried.end());
    };
    // Area 5 is carried but not listed, so it is left out; in the third link the same happens to
    // 8.
    EXPECT_EQ(areas(0), (std::vector<std::uint16_t>{3, 64, 9999}));
    EXPECT_EQ(areas(1), (std::vector<std::uint16_t>{}));
    EXPECT_EQ(areas(2), (std::vector<std::uint16_t>{7}));
    ASSERT_EQ(digest->passwords.size(), 3u);
    const LinkPasswords& first = digest->passwords[0];
    EXPECT_EQ(first.SessionPwdLen, 8);
    // The length is given because eight characters fill the password and no NUL need follow.
    EXPECT_EQ(std::string(first.SessionPwd, 8), "SESSION1");
    EXPECT_EQ(first.AreaFixPwdLen, 1);
    EXPECT_EQ(first.AreaFixPwd[0], 'a');
    EXPECT_EQ(first.PacketPwdLen, 0);
    EXPECT_EQ(first.PacketPwd[7], 'z');
    EXPECT_EQ(digest->passwords[1].SessionPwdLen, 0);
    EXPECT_EQ(std::string(digest->passwords[2].SessionPwd, 8), "password");
}

// Details that would take more than their budget, from the start or once a
// link's areas pass it, are dropped whole; the addresses stay.
TEST(LinkDigestTest, DetailsPastTheirBudgetAreDropped) {
    testing::Board board;
    RunContext& ctx = board.context();
    for (std::uint16_t kv_area = 0; kv_area < 100; ++kv_area) {
        ctx.area2_list.append()->KV_Area = kv_area;
    }
    // Areas 0 to 49, all of them in the list above, so each one takes up room in the digest.
    std::vector<unsigned> many(50);
    std::iota(many.begin(), many.end(), 0u);
    // The fixed room of two links, and room for 60 areas.
    const std::uint64_t budget = 2 * (sizeof(LinkPasswords) + 4) + 4 + 60 * 2;
    struct Case {
        std::uint64_t most_bytes;
        std::vector<unsigned> second_areas;
        bool kept;
    };
    // The first link always brings 50 areas. With 2 more, 52 fit into the 60; with 50 more, 100 do
    // not. Room for 60 areas is 120 bytes, so 121 bytes less falls one short of the fixed room and
    // the details are dropped whatever the links carry.
    for (const Case& c : std::vector<Case>{
             {budget, {1, 2}, true}, {budget, many, false}, {budget - 121, {}, false}}) {
        LinkDigestBuilder builder(ctx.area2_list, 2, kMostLinksDigested, c.most_bytes);
        builder.add(link_carrying(1, many));
        builder.add(link_carrying(2, c.second_areas));
        std::optional<LinkDigest> digest = builder.finish();
        ASSERT_TRUE(digest) << c.most_bytes;
        EXPECT_EQ(digest->addresses.size(), 2u);
        EXPECT_EQ(digest->has_details, c.kept) << c.most_bytes << " " << c.second_areas.size();
        if (c.kept) {
            EXPECT_EQ(digest->areas_of(1).size(), 2u);
            // Capacity is checked, not size, because reserved room counts against the budget as
            // well: a vector that doubled from 50 would hold room for 100.
            EXPECT_LE(digest->areas.capacity(), 60u);
        } else {
            EXPECT_TRUE(digest->passwords.empty() && digest->areas.empty());
        }
    }
}

TEST(LinkDigestTest, NoneUnlessItHoldsExactlyTheFilesLinks) {
    testing::Board board;
    RunContext& ctx = board.context();
    // The last argument is the most links a digest may hold; 3 links against 2 is refused before
    // any record is added.
    EXPECT_FALSE(LinkDigestBuilder(ctx.area2_list, 3, 2).keeping()) << "more links than it holds";

    LinkDigestBuilder fewer(ctx.area2_list, 2);
    fewer.add(link_carrying(1, {}));
    EXPECT_FALSE(fewer.finish()) << "a record short";

    LinkDigestBuilder more(ctx.area2_list, 1);
    more.add(link_carrying(1, {}));
    more.add(link_carrying(2, {}));
    EXPECT_FALSE(more.finish()) << "a record too many";

    LinkDigestBuilder none(ctx.area2_list, 0);
    // A file without links is no failure: zero promised and zero added match, so there is a digest
    // and it is empty.
    std::optional<LinkDigest> empty = none.finish();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->addresses.empty());
}

}  // namespace
}  // namespace kvtocvl
