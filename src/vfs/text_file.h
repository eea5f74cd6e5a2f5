// TextReader: a file read line by line as DOS text mode reads it.
// File-system layer: uses the standard library only.
#pragma once

#include <string>

#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// Reads a file as DOS text mode does: LF and CR LF end a line, a CR that is
// not followed by LF is kept, a Ctrl-Z (0x1A) ends the file, and a last line
// without a line end still counts. Lines are kept whole, however long.
class TextReader {
  public:
    explicit TextReader(File& file) : file_(file) {}

    // False at the end of the text. Only the first `keep` characters of the
    // line are stored in `line`; the rest is read past, not copied.
    bool next_line(std::string& line, std::size_t keep = std::string::npos);

  private:
    bool fill();

    File& file_;
    char buffer_[65536];
    std::size_t position_ = 0;
    std::size_t available_ = 0;
    bool ended_ = false;
};

}  // namespace kvtocvl::vfs
