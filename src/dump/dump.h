// The dump program: its command line, the opening of the files and the choice
// of form. Uses the file types and forms of this folder.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "dump/file_types.h"
#include "dump/render.h"

namespace kvtocvl::dump {

// Runs the program with the arguments after its name. Status: 0 when every
// file was shown and is sound, 1 when a file is missing, damaged or cannot be
// read (or the memory runs out), 2 for a wrong command line. With --diff: 0
// when the files agree, 1 when they differ, 2 when they cannot be compared.
// No exception leaves it.
int dump_main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// What the program does with one file, or with two under --diff, on bytes in
// memory: the entry points for fuzzing the decoders and the forms. show_bytes
// is true when the bytes are a sound file of `type`; diff_bytes when the two
// differ. Neither throws for any bytes (only std::bad_alloc, when memory runs
// out).
bool show_bytes(std::ostream& out, const FileType& type, std::span<const u8> bytes,
                const Options& options);
bool diff_bytes(std::ostream& out, const FileType& type, std::span<const u8> a,
                std::span<const u8> b, const Options& options);

}  // namespace kvtocvl::dump
