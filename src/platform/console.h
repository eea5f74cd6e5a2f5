// The console: the listing on standard output, and hints and warnings
// on standard error as one "kvtocvl: " line each.
// Platform layer: uses the standard library only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

// printf format checking where the compiler has it (MinGW's runtime
// follows the C standard's formats: gnu_printf there).
#if defined(__MINGW32__)
#define KVTOCVL_PRINTF_FORMAT(format_index, first_index) \
    __attribute__((format(gnu_printf, format_index, first_index)))
#elif defined(__GNUC__) || defined(__clang__)
#define KVTOCVL_PRINTF_FORMAT(format_index, first_index) \
    __attribute__((format(printf, format_index, first_index)))
#else
#define KVTOCVL_PRINTF_FORMAT(format_index, first_index)
#endif

namespace kvtocvl::platform {

// Which of the standard descriptors 0, 1 and 2 were closed when the program
// started.
struct ClosedStandardStreams {
    bool input = false;
    bool output = false;
    bool error = false;
    bool left_closed = false;  // the null device could not be opened on one
};

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later can take one of them (and the listing
// or a warning be written into a board's file). Called first in main, before
// anything else is opened.
ClosedStandardStreams open_closed_standard_streams() noexcept;

// `text` with each control byte (0x00 to 0x1F, 0x7F) shown as \xNN: names
// from the board's files and the command line reach standard error this way,
// so that an escape or a line end in one cannot change the terminal or split
// a line. Other bytes (UTF-8 host paths) stay.
std::string printable(std::string_view text);

// The listing goes to standard output, buffered; hints and warnings go to
// standard error, one line each, prefixed with "kvtocvl: ". A console built
// without streams keeps both in memory (tests read them back).
class Console {
  public:
    Console();  // in-memory
    Console(std::FILE* out, std::FILE* err);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    void print(const char* format, ...) KVTOCVL_PRINTF_FORMAT(2, 3);
    void write(std::string_view text);
    // One line "kvtocvl: LINE" on standard error, LINE made printable.
    void warn(const std::string& line);
    // How many lines warn() has written.
    std::size_t warnings() const { return warnings_; }
    void flush();
    // Flushes standard output for the last time; false when any part of the
    // listing could not be written (a line on standard error said so).
    [[nodiscard]] bool finish();

    // Standard output was closed when the program started: the listing
    // fails at once (one line on standard error, as a failed write does).
    void standard_output_was_closed();

    // A failed write of the listing is told in one line on standard error,
    // and asks the run to stop (note_listing_lost in signals.h). While a run
    // goes on, that line also says what follows for it: `consequence` is
    // appended to it ("; ..."); empty for none.
    void set_listing_loss_consequence(std::string consequence) {
        listing_loss_consequence_ = std::move(consequence);
    }

    // In-memory consoles only: everything printed so far.
    const std::string& output() const { return out_text_; }
    const std::string& errors() const { return err_text_; }
    void clear() {
        out_text_.clear();
        err_text_.clear();
    }

  private:
    void flush_when_full();
    void listing_failed(int code);

    std::FILE* out_ = nullptr;
    bool out_failed_ = false;
    std::size_t warnings_ = 0;
    std::FILE* err_ = nullptr;
    std::string listing_loss_consequence_;
    std::string out_text_;
    std::string err_text_;
};

}  // namespace kvtocvl::platform
