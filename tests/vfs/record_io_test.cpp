// Tests of whole-record reads: a record reused from one read to the next
// keeps nothing of the record before it, whether the file ends within it or
// the read fails.
// Platform tests: may use platform only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "vfs/record_io.h"

namespace kvtocvl {
namespace {

struct Record {
    std::array<unsigned char, 8> bytes;
};

// A file of the given bytes; reads fail once `failing` is set.
class BytesFile : public vfs::File {
  public:
    explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
    Result<std::size_t> read(void* destination, std::size_t count) override {
        if (failing) {
            // A failed read may leave anything in the destination.
            std::memset(destination, 0xEE, count);
            return fail("injected");
        }
        std::size_t delivered = std::min(count, bytes_.size() - position_);
        std::memcpy(destination, bytes_.data() + position_, delivered);
        position_ += delivered;
        return delivered;
    }
    Status write(const void*, std::size_t) override { return fail("read only"); }
    Status seek(std::uint64_t) override { return fail("read in order only"); }
    Result<std::uint64_t> length() override { return std::uint64_t{bytes_.size()}; }
    Status truncate(std::uint64_t) override { return fail("read only"); }
    Status finish() override { return {}; }

    bool failing = false;

  private:
    std::string bytes_;
    std::size_t position_ = 0;
};

Record filled(unsigned char value) {
    Record record{};
    record.bytes.fill(value);
    return record;
}

TEST(RecordIoTest, ReusedRecordHoldsOnlyWhatTheFileGives) {
    BytesFile file("ABCDEFGHxyz");
    Record record = filled(0xFF);

    ASSERT_TRUE(vfs::read_record(file, record));
    EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()), "ABCDEFGH");

    ASSERT_TRUE(vfs::read_record(file, record)) << "the end of the file is not a failure";
    EXPECT_EQ(std::string(record.bytes.begin(), record.bytes.end()),
              std::string("xyz\0\0\0\0\0", 8))
        << "the bytes past the end read as zero, not as the last record's";

    ASSERT_TRUE(vfs::read_record(file, record));
    EXPECT_EQ(record.bytes, filled(0).bytes) << "a read wholly past the end";

    record = filled(0xFF);
    file.failing = true;
    Status failed = vfs::read_record(file, record);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "injected") << "the read's own reason";
    EXPECT_EQ(record.bytes, filled(0).bytes) << "a failed read leaves an all-zero record";
}

}  // namespace
}  // namespace kvtocvl
