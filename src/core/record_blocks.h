// RecordBlocks: a file's records read many at a time, into one block, for
// the steps that go through large files of large records.
// Core layer: uses core, formats and platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/result.h"
#include "vfs/file_system.h"
#include "vfs/record_io.h"

namespace kvtocvl {

// The records of a file of `records` records, by their number, read a block
// at a time: one read hands a megabyte or so to the records themselves, with
// no copy through a stream buffer and no call per record. Records past the
// end of the file (one that got shorter) read as zero, as read_record() reads
// them. Going forward within the block costs nothing; any other record reads
// the block that starts at it.
template <typename Record>
class RecordBlocks {
  public:
    static constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
    static constexpr std::size_t kBlockRecords =
        std::max<std::size_t>(1, kBlockBytes / sizeof(Record));

    // `position`: where the file stands now, as a record number.
    RecordBlocks(vfs::File& file, std::uint64_t records, std::uint64_t position = 0)
        : file_(file), records_(records), position_(position) {
        vfs::require_record<Record>();
    }

    // Record `n` (below `records`), or why the file could not be read.
    // Valid until the next call.
    Result<const Record*> at(std::uint64_t n) {
        if (n < first_ || n >= first_ + filled_) {
            if (Status read = read_block_at(n); !read) {
                return read.failure();
            }
        }
        return &block_[static_cast<std::size_t>(n - first_)];
    }

  private:
    Status read_block_at(std::uint64_t n) {
        filled_ = 0;
        if (n >= records_) {
            return fail("input/output error");  // no such record: the file got shorter
        }
        if (position_ != n) {
            if (Status sought = file_.seek(n * sizeof(Record)); !sought) {
                return sought;
            }
        }
        position_ = n;
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockRecords, records_ - n));
        if (block_.size() < count) {
            block_.resize(std::min<std::uint64_t>(kBlockRecords, records_));
        }
        auto* bytes = reinterpret_cast<unsigned char*>(block_.data());
        const std::size_t wanted = count * sizeof(Record);
        Result<std::size_t> delivered = file_.read(bytes, wanted);
        if (!delivered) {
            return delivered.failure();
        }
        std::memset(bytes + *delivered, 0, wanted - std::min(*delivered, wanted));
        position_ = n + *delivered / sizeof(Record);
        if (*delivered % sizeof(Record) != 0) {
            position_ = kUnknown;  // within a record: the next block seeks
        }
        first_ = n;
        filled_ = count;
        return {};
    }

    static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

    vfs::File& file_;
    std::uint64_t records_;
    std::uint64_t position_;  // of the file, as a record number
    std::vector<Record> block_;
    std::uint64_t first_ = 0;  // the record at block_[0]
    std::size_t filled_ = 0;   // records of the block that are read
};

}  // namespace kvtocvl
