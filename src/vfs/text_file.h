// TextReader: a file read line by line as DOS text mode reads it, with a
// bound on the length of a line.
// File-system layer: uses the standard library and the platform layer (result.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "vfs/file_system.h"

namespace kvtocvl::vfs {

// The longest lines the tool's text files are read with. Each is far beyond
// any real line, so that names and configuration lines are kept whole, and
// only a file that is no such file at all (a link to a device, a file of
// binary junk) is refused instead of filling the memory.
//
// A CORVALE.DAT line: its values are used as file names, which no host
// takes at this length.
inline constexpr std::size_t kLongestConfigurationLine = 64 * 1024;
// A line of the user files' journal: a length and a DOS name built from a
// configuration line.
inline constexpr std::size_t kLongestJournalLine = kLongestConfigurationLine + 64;
// A line of a backup manifest: a DOS name built from a configuration line,
// its host path (the name under a mount directory), a copy's name, a size
// and a checksum.
inline constexpr std::size_t kLongestManifestLine = 2 * kLongestConfigurationLine + 8 * 1024;

// Reads a file as DOS text mode does: LF and CR LF end a line, a CR that is
// not followed by LF is kept, a Ctrl-Z (0x1A) ends the file, and a last line
// without a line end still counts. A line longer than the reader's bound
// (its characters without the line end) ends the reading: next_line() is
// false and too_long() true. A read error ends it too: next_line() is false
// and read_status() holds the failure, so that it is never taken for the
// end. Memory stays within the buffer, the bound and what a caller keeps of
// a line.
class TextReader {
  public:
    // No bound: every line is read whole, however long; the caller keeps
    // only the start of a line that it needs.
    static constexpr std::size_t kAnyLength = static_cast<std::size_t>(-1);

    TextReader(File& file, std::size_t longest_line) : file_(file), longest_(longest_line) {}

    // False at the end of the text, at a line longer than the bound and at a
    // read error.
    // Only the first `keep` characters of the line are stored in `line`; the
    // rest is read past, not copied.
    bool next_line(std::string& line, std::size_t keep = std::string::npos);
    // The same, with the line as a view that holds until the next call: a
    // line that lies whole in the buffer is not copied.
    bool next_line(std::string_view& line, std::size_t keep = std::string::npos);

    // The reading stopped at a line longer than the bound.
    bool too_long() const { return too_long_; }
    // Good unless the reading stopped at a read error; then its failure.
    const Status& read_status() const { return read_status_; }
    // The lines delivered so far; the line that was too long is the next one.
    std::size_t lines_read() const { return lines_read_; }
    // For standard error: "line N of NAME is longer than B characters".
    std::string too_long_message(const std::string& name) const;

  private:
    bool fill();
    bool refuse();

    File& file_;
    std::size_t longest_;
    char buffer_[65536];
    std::size_t position_ = 0;
    std::size_t available_ = 0;
    std::size_t lines_read_ = 0;
    bool ended_ = false;
    bool too_long_ = false;
    Status read_status_;
    std::string spill_;  // a viewed line that was not whole in the buffer
};

}  // namespace kvtocvl::vfs
