// The DOS text-mode line reader: LF or CR LF end a line, Ctrl-Z ends
// the file.
// File-system layer: uses the standard library only.
#include "vfs/text_file.h"

#include <cstring>

namespace kvtocvl::vfs {

namespace {
constexpr char kEndOfFile = 0x1A;

// Appends what is left of `keep` from [start, start + size); true when all of
// it fitted.
bool append_kept(std::string& line, const char* start, std::size_t size, std::size_t keep) {
    const std::size_t room = keep - line.size();  // line never grows past keep
    line.append(start, size < room ? size : room);
    return size <= room;
}
}  // namespace

bool TextReader::fill() {
    if (ended_) {
        return false;
    }
    // A read error ends the text as the end of the file does; the file
    // remembers it for the caller (File::failed()).
    available_ = file_.read(buffer_, sizeof buffer_).value_or(0);
    position_ = 0;
    if (available_ == 0) {
        ended_ = true;
    }
    return available_ > 0;
}

// Each pass takes the bytes up to the next line end (or the end of the
// buffer) at once; a line may span any number of buffers.
bool TextReader::next_line(std::string& line, std::size_t keep) {
    line.clear();
    bool any = false;
    bool whole = true;  // no byte of the line dropped yet
    while (position_ < available_ || fill()) {
        const char* start = buffer_ + position_;
        const std::size_t size = available_ - position_;
        const char* line_end = static_cast<const char*>(std::memchr(start, '\n', size));
        const std::size_t span =
            line_end != nullptr ? static_cast<std::size_t>(line_end - start) : size;
        if (const char* stop = static_cast<const char*>(std::memchr(start, kEndOfFile, span))) {
            (void)append_kept(line, start, static_cast<std::size_t>(stop - start), keep);
            ended_ = true;
            available_ = position_ = 0;
            return any || stop != start;
        }
        whole = append_kept(line, start, span, keep) && whole;
        any = true;
        if (line_end != nullptr) {
            position_ += span + 1;
            // A CR cut off with the rest of a long line was not kept.
            if (whole && !line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        position_ = available_;
    }
    return any;
}

}  // namespace kvtocvl::vfs
