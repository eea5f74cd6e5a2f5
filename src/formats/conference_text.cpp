// Builds the conference list texts of an ownership table, owner by
// owner, from one pass over the table.
// Formats layer: uses formats and platform.
#include "formats/conference_text.h"

#include <algorithm>
#include <string>

#include "formats/text_fields.h"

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

ConferenceTexts::ConferenceTexts(const OwnershipTable& table, std::uint16_t hiconf) {
    const unsigned last = std::min<unsigned>(hiconf, kConferenceLimit - 1);
    for (unsigned c = 1; c <= last; ++c) {
        std::uint16_t owner = table[c] == 0 ? 1 : table[c];
        if (owner < kTaken) {
            conferences_of_[owner].push_back(static_cast<std::uint16_t>(c));
        }
    }
}

void ConferenceTexts::conference_text(std::uint16_t owner, char (&field)[70]) const {
    std::string text;
    auto found = conferences_of_.find(owner);
    if (found != conferences_of_.end()) {
        const std::vector<std::uint16_t>& conferences = found->second;
        for (std::size_t i = 0; i < conferences.size(); ++i) {
            append_number(text, conferences[i]);
            if (i + 1 < conferences.size() && conferences[i + 1] == conferences[i] + 1) {
                append_separator(text, '-');
                while (i + 1 < conferences.size() && conferences[i + 1] == conferences[i] + 1) {
                    ++i;
                }
                append_number(text, conferences[i]);
            }
            append_separator(text, ' ');
        }
    }
    set_field(field, text);
}

}  // namespace kvtocvl
