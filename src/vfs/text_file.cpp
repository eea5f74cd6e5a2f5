// The DOS text-mode line reader: LF or CR LF end a line, Ctrl-Z ends
// the file, and a line past the reader's bound ends the reading.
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
    // A read error ends the text as the end of the file does; read_status()
    // tells the two apart.
    Result<std::size_t> got = file_.read(buffer_, sizeof buffer_);
    if (!got) {
        read_status_ = got.failure();
    }
    available_ = got.value_or(0);
    position_ = 0;
    if (available_ == 0) {
        ended_ = true;
    }
    return available_ > 0;
}

bool TextReader::refuse() {
    too_long_ = true;
    ended_ = true;
    available_ = position_ = 0;
    return false;
}

std::string TextReader::too_long_message(const std::string& name) const {
    return "line " + std::to_string(lines_read_ + 1) + " of " + name + " is longer than " +
           std::to_string(longest_) + " characters, more than any line of it can be";
}

// Each pass takes the bytes up to the next line end (or the end of the
// buffer) at once; a line may span any number of buffers. `taken` counts the
// line's bytes read so far, kept or not, so that the bound holds however
// little of the line is kept.
bool TextReader::next_line(std::string& line, std::size_t keep) {
    line.clear();
    bool any = false;
    bool whole = true;  // no byte of the line dropped yet
    std::size_t taken = 0;
    bool ends_in_cr = false;  // the last byte taken is a CR
    while (position_ < available_ || fill()) {
        const char* start = buffer_ + position_;
        const std::size_t size = available_ - position_;
        const char* line_end = static_cast<const char*>(std::memchr(start, '\n', size));
        const std::size_t span =
            line_end != nullptr ? static_cast<std::size_t>(line_end - start) : size;
        if (const char* stop = static_cast<const char*>(std::memchr(start, kEndOfFile, span))) {
            const std::size_t piece = static_cast<std::size_t>(stop - start);
            if (taken + piece > longest_) {
                return refuse();
            }
            (void)append_kept(line, start, piece, keep);
            ended_ = true;
            available_ = position_ = 0;
            const bool got = any || piece != 0;
            lines_read_ += got ? 1 : 0;
            return got;
        }
        taken += span;
        if (span != 0) {
            ends_in_cr = start[span - 1] == '\r';
        }
        // A CR right before LF belongs to the line end, not to the line.
        if (taken - (ends_in_cr ? 1 : 0) > longest_) {
            return refuse();
        }
        whole = append_kept(line, start, span, keep) && whole;
        any = true;
        if (line_end != nullptr) {
            position_ += span + 1;
            // A CR cut off with the rest of a long line was not kept.
            if (whole && ends_in_cr) {
                line.pop_back();
            }
            ++lines_read_;
            return true;
        }
        position_ = available_;
    }
    if (taken > longest_) {  // a CR at the very end is the line's own
        return refuse();
    }
    lines_read_ += any ? 1 : 0;
    return any;
}

// A line that ends in the buffer, with no Ctrl-Z before its end and within
// the bound, is viewed where it lies; any other goes the general way.
bool TextReader::next_line(std::string_view& line, std::size_t keep) {
    if (position_ < available_) {
        const char* start = buffer_ + position_;
        const std::size_t size = available_ - position_;
        if (const char* end = static_cast<const char*>(std::memchr(start, '\n', size))) {
            const auto span = static_cast<std::size_t>(end - start);
            // A CR right before LF belongs to the line end, not to the line.
            const std::size_t length = span != 0 && start[span - 1] == '\r' ? span - 1 : span;
            if (length <= longest_ && std::memchr(start, kEndOfFile, span) == nullptr) {
                position_ += span + 1;
                ++lines_read_;
                line = std::string_view(start, length < keep ? length : keep);
                return true;
            }
        }
    }
    if (!next_line(spill_, keep)) {
        return false;
    }
    line = spill_;
    return true;
}

}  // namespace kvtocvl::vfs
