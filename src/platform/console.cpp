// The console's printf-style listing and its standard-error lines, and the
// standard descriptors opened at the start of the program.
// Platform layer: uses the standard library only.
#include "platform/console.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/console_host.h"
#include "platform/native_file.h"
#include "platform/signals.h"

namespace kvtocvl::platform {

namespace {
constexpr std::size_t kFlushThreshold = 64 * 1024;

// Appends the formatted text to `text`, formatting in place: the listing
// is made of many short lines, and a string of its own for each would cost
// more than the formatting.
KVTOCVL_PRINTF_FORMAT(2, 0)
void append_formatted(std::string& text, const char* format, std::va_list args) {
    constexpr std::size_t kRoom = 256;
    const std::size_t start = text.size();
    std::va_list copy;
    va_copy(copy, args);
    text.resize(start + kRoom);
    int needed = std::vsnprintf(text.data() + start, kRoom, format, copy);
    va_end(copy);
    if (needed < 0) {
        text.resize(start);
        return;
    }
    const auto size = static_cast<std::size_t>(needed);
    if (size >= kRoom) {
        text.resize(start + size + 1);
        std::vsnprintf(text.data() + start, size + 1, format, args);
    }
    text.resize(start + size);
}
}  // namespace

Console::Console() = default;

// The console keeps the listing in blocks of its own; the stream's buffer
// would only split each block into several writes.
Console::Console(std::FILE* out, std::FILE* err) : out_(out), err_(err) {
    if (out_ != nullptr) {
        std::setvbuf(out_, nullptr, _IONBF, 0);
    }
}

Console::~Console() {
    flush();
}

void Console::print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    append_formatted(out_text_, format, args);
    va_end(args);
    flush_when_full();
}

void Console::write(std::string_view text) {
    out_text_ += text;
    flush_when_full();
}

void Console::flush_when_full() {
    if (out_ != nullptr && out_text_.size() >= kFlushThreshold) {
        flush();
    }
}

std::string printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            shown += kDigits[byte >> 4];
            shown += kDigits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

void Console::warn(const std::string& line) {
    std::string text = "kvtocvl: " + printable(line) + "\n";
    ++warnings_;
    if (err_ == nullptr) {
        err_text_ += text;
        return;
    }
    flush();
    std::fwrite(text.data(), 1, text.size(), err_);
    std::fflush(err_);
}

void Console::flush() {
    if (out_ == nullptr) {
        return;
    }
    if (!out_text_.empty()) {
        std::size_t size = out_text_.size();
        if (!out_failed_ && std::fwrite(out_text_.data(), 1, size, out_) != size) {
            listing_failed(errno);
        }
        out_text_.clear();
    }
    if (!out_failed_ && std::fflush(out_) != 0) {
        listing_failed(errno);
    }
}

bool Console::finish() {
    flush();
    if (out_ != nullptr && !out_failed_ && std::ferror(out_) != 0) {
        listing_failed(0);
    }
    return !out_failed_;
}

void Console::standard_output_was_closed() {
    listing_failed(EBADF);
}

// Once: the rest of the listing is dropped, the run stops at its next safe
// point, and it ends with status 1 (or by SIGPIPE, which a write to a pipe
// without a reader raised).
void Console::listing_failed(int code) {
    out_failed_ = true;
    note_listing_lost();
    std::string reason = code != 0 ? std::strerror(code) : "write error";
    std::string text = "kvtocvl: could not write the listing to standard output: " + reason +
                       listing_loss_consequence_ + "\n";
    if (err_ != nullptr) {
        std::fwrite(text.data(), 1, text.size(), err_);
        std::fflush(err_);
    }
}

namespace {

// True when `descriptor` was closed; the null device then takes it, or
// `left_closed` is set when it cannot be put there. The device opens as the
// lowest free descriptor, which is this one once those below it are open;
// else it is moved there.
bool open_null_device_if_closed(int descriptor, bool& left_closed) {
    if (!host::is_closed(descriptor)) {
        return false;
    }
    int opened = host::open_null_device(descriptor);
    if (opened < 0 || (opened != descriptor && !host::duplicate_onto(opened, descriptor))) {
        left_closed = true;
    }
    if (opened >= 0 && opened != descriptor) {
        (void)native::close_descriptor(opened);
    }
    return true;
}

}  // namespace

ClosedStandardStreams open_closed_standard_streams() noexcept {
    ClosedStandardStreams closed;
    closed.input = open_null_device_if_closed(0, closed.left_closed);
    closed.output = open_null_device_if_closed(1, closed.left_closed);
    closed.error = open_null_device_if_closed(2, closed.left_closed);
    return closed;
}

}  // namespace kvtocvl::platform
