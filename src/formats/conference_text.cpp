#include "formats/conference_text.h"

#include <algorithm>
#include <string>

#include "formats/mailer_string.h"

namespace kvtocvl {

namespace {

constexpr std::size_t kNumberRoom = 70;     // a number is appended while the text stays below this
constexpr std::size_t kSeparatorRoom = 68;  // "-" and " " only while the text is shorter

void append_number(std::string& text, unsigned number) {
    std::string digits = std::to_string(number);
    if (text.size() + digits.size() < kNumberRoom) {
        text += digits;
    }
}

void append_separator(std::string& text, char separator) {
    if (text.size() < kSeparatorRoom) {
        text += separator;
    }
}

}  // namespace

void conference_text(OwnershipTable& table, std::uint16_t hiconf, std::uint16_t owner,
                     char (&field)[70]) {
    const unsigned last = std::min<unsigned>(hiconf, kConferenceLimit - 1);
    auto belongs = [&](unsigned conference) { return table[conference] <= owner; };
    std::string text;
    for (unsigned c = 1; c <= last; ++c) {
        if (!belongs(c)) {
            continue;
        }
        append_number(text, c);
        table[c] = kTaken;
        if (c < last && belongs(c + 1)) {
            append_separator(text, '-');
            while (c < last && belongs(c + 1)) {
                ++c;
                table[c] = kTaken;
            }
            append_number(text, c);
        }
        append_separator(text, ' ');
    }
    set_field(field, text);
}

}  // namespace kvtocvl
