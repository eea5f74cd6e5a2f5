// Reading and writing byte-layout records whole; bytes beyond the end
// of a file read as zero.
// File-system layer: uses the standard library and the platform layer (result.h).
#pragma once

// Reading and writing fixed-size records through File: a record read past
// the end of the file is zero-filled there; an I/O error is a failure,
// never taken for the end.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/result.h"
#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// Records are plain byte layouts (alignment 1) that are read and written as
// they stand.
template <typename Record>
constexpr void require_record() {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(alignof(Record) == 1);
}

// Reads one record; bytes beyond the end of the file read as zero. On an
// I/O error the record is all zero and the read's failure is returned.
template <typename Record>
[[nodiscard]] Status read_record(File& file, Record& record) {
    require_record<Record>();
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    Result<std::size_t> delivered = file.read(bytes, sizeof record);
    if (!delivered) {
        record = Record{};
        return delivered.failure();
    }
    // Only what lies past the end is cleared: a whole record costs no fill,
    // which counts where a file holds many large records.
    std::size_t kept = std::min(*delivered, sizeof record);
    std::memset(bytes + kept, 0, sizeof record - kept);
    return {};
}

// One record, or the read's failure.
template <typename Record>
[[nodiscard]] Result<Record> read_record(File& file) {
    Record record{};
    if (Status read = read_record(file, record); !read) {
        return read.failure();
    }
    return record;
}

template <typename Record>
Status write_record(File& file, const Record& record) {
    require_record<Record>();
    return file.write(&record, sizeof record);
}

// The number of whole records of this type in the file; a part record at
// the end does not count.
template <typename Record>
[[nodiscard]] Result<std::uint64_t> record_count(File& file) {
    Result<std::uint64_t> length = file.length();
    if (!length) {
        return length;
    }
    return *length / sizeof(Record);
}

// Reads every whole record of the file from the current position into
// `record` and hands its number (from 0) to `body`, which returns a status;
// the first non-zero status ends the walk and is returned. A failure when
// the size query or a read failed.
template <typename Record, typename Body>
[[nodiscard]] Result<int> for_each_record(File& file, Record& record, Body&& body) {
    const Result<std::uint64_t> count = record_count<Record>(file);
    if (!count) {
        return count.failure();
    }
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (Status read = read_record(file, record); !read) {
            return read.failure();
        }
        if (int status = body(i); status != 0) {
            return status;
        }
    }
    return 0;
}

// Writes `count` zero bytes; stops at the first write that fails and
// returns its failure.
Status write_zeros(File& file, std::uint64_t count);

}  // namespace kvtocvl::vfs
