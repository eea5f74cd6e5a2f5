// The dump program: its command line, the reading of the files and the choice
// of form. Uses the file types and forms of this folder.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "dump/file_types.h"

namespace kvtocvl::dump {

// Decodes a file's bytes as `type`; the size is filled in.
DecodedFile decode_file(const FileType& type, std::span<const u8> bytes);

// Runs the program with the arguments after its name. Status: 0 when every
// file was shown and is sound, 1 when a file is missing or damaged, 2 for a
// wrong command line. With --diff: 0 when the files agree, 1 when they
// differ, 2 when they cannot be compared.
int dump_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kvtocvl::dump
