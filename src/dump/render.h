// The forms a decoded file is shown in: text for people, JSON Lines for
// scripts, and the record-by-record comparison of two files of one type.
#pragma once

#include <ostream>
#include <string>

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

void write_text(std::ostream& out, const std::string& path, const DecodedFile& file,
                const Options& options);
void write_json(std::ostream& out, const std::string& path, const DecodedFile& file,
                const Options& options);

// Writes the differences between `a` and `b`; true when there are any.
bool write_diff(std::ostream& out, const std::string& path_a, const DecodedFile& a,
                const std::string& path_b, const DecodedFile& b, const Options& options);

}  // namespace kvtocvl::dump
