// The record layout of the board files a run writes, by file name: the
// header before the records and the size of one record, for counting them.
// Formats layer: uses formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kvtocvl {

struct FileRecords {
    const char* noun;         // what one record is, plural ("records", "conference types")
    std::size_t header;       // bytes before the first record
    std::size_t record_size;  // bytes of one record
    std::uint64_t count(std::uint64_t file_size) const {
        return file_size <= header ? 0 : (file_size - header) / record_size;
    }
};

// The layout of a table or conference types file, found by the last
// component of `dos_name` (any case); nullopt for a file without fixed-size
// records (PTARS.DAT, the users information file) or one the run does not write.
std::optional<FileRecords> records_of_file(const std::string& dos_name);

}  // namespace kvtocvl
