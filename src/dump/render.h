// The forms a file is shown in, record by record as a cursor gives them: text
// for people, JSON Lines for scripts, and the record-by-record comparison of
// two files of one type.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "dump/file_types.h"

namespace kvtocvl::dump {

struct Options {
    bool json = false;
    bool show_passwords = false;
};

// A field's value as the text form shows it: numbers in decimal, texts in
// quotes with non-printable bytes as \xNN, addresses as zone:net/node.point,
// bitmaps as "1-3 5 9-12", passwords as one * per character.
std::string value_text(const FieldValue& field, const Options& options);

// One file in the chosen form: the text form begins with a line on the file,
// then each record as it comes, then the problems.
class FileWriter {
  public:
    FileWriter(std::ostream& out, const std::string& path, const FileType& type, std::uint64_t size,
               const Options& options);
    void record(const DecodedRecord& record);
    void finish(const std::vector<std::string>& problems);

  private:
    std::ostream& out_;
    std::string path_;
    const FileType& type_;
    const Options& options_;
};

// Writes the differences between the records of `a` and `b`, read side by
// side in file order; true when there are any.
bool write_diff(std::ostream& out, const std::string& path_a, RecordCursor& a,
                const std::string& path_b, RecordCursor& b, const Options& options);

}  // namespace kvtocvl::dump
