// Reading and writing byte-layout records whole; bytes beyond the end
// of a file read as zero.
// Platform layer: uses the standard library only.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/file_system.h"

namespace kvtocvl::platform {

// Records are plain byte layouts (alignment 1) that are read and written as
// they stand.
template <typename Record>
constexpr void require_record() {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(alignof(Record) == 1);
}

// Reads one record; bytes beyond the end of the file read as zero.
template <typename Record>
void read_record(File& file, Record& record) {
    require_record<Record>();
    record = Record{};
    file.read(&record, sizeof record);
}

template <typename Record>
Record read_record(File& file) {
    Record record{};
    read_record(file, record);
    return record;
}

template <typename Record>
void write_record(File& file, const Record& record) {
    require_record<Record>();
    file.write(&record, sizeof record);
}

// The number of whole records of this type in the file; a part record at
// the end does not count.
template <typename Record>
std::uint64_t record_count(File& file) {
    return file.length() / sizeof(Record);
}

// Reads every whole record of the file from the current position into
// `record` and hands its number (from 0) to `body`, which returns a status;
// the first non-zero status ends the walk and is returned.
template <typename Record, typename Body>
int for_each_record(File& file, Record& record, Body&& body) {
    const std::uint64_t count = record_count<Record>(file);
    for (std::uint64_t i = 0; i < count; ++i) {
        read_record(file, record);
        if (int status = body(i); status != 0) {
            return status;
        }
    }
    return 0;
}

// Writes `count` zero bytes.
void write_zeros(File& file, std::uint64_t count);

}  // namespace kvtocvl::platform
