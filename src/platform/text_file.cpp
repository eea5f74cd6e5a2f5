// The DOS text-mode line reader: LF or CR LF end a line, Ctrl-Z ends
// the file.
// Platform layer: uses the standard library only.
#include "platform/text_file.h"

namespace kvtocvl::platform {

namespace {
constexpr char kEndOfFile = 0x1A;
}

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

bool TextReader::next_line(std::string& line) {
    line.clear();
    bool any = false;
    while (true) {
        if (position_ == available_ && !fill()) {
            break;
        }
        char c = buffer_[position_++];
        if (c == kEndOfFile) {
            ended_ = true;
            available_ = position_ = 0;
            break;
        }
        any = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line += c;
    }
    return any;
}

}  // namespace kvtocvl::platform
