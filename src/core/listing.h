// Listing lines printed once per record, put together in place without a
// printf format: what "%s" and "%-Ns" print.
// Core layer: uses core, formats and platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/console.h"

namespace kvtocvl {

// A listing line put together in place and handed to the console in one
// write: the tables print a line or two for every record, and a write of
// each piece cost more than the pieces. A line longer than the room (no
// table's is) goes to the console in parts, in order.
class ListingLine {
  public:
    explicit ListingLine(platform::Console& out) : out_(out) {}
    ListingLine(const ListingLine&) = delete;
    ListingLine& operator=(const ListingLine&) = delete;

    ListingLine& text(std::string_view text) {
        if (text.size() > kRoom - size_) {
            print();
            if (text.size() > kRoom) {
                out_.write(text);
                return *this;
            }
        }
        // A copy of a variable length, not one the compiler puts in place
        // with a slow string instruction.
        std::copy_n(text.data(), text.size(), line_ + size_);
        size_ += text.size();
        return *this;
    }

    // What "%-Ns" prints: the text, then spaces up to `width` (none when the
    // text is as long or longer).
    ListingLine& padded(std::string_view text, std::size_t width) {
        this->text(text);
        return repeated(kSpaces, width > text.size() ? width - text.size() : 0);
    }

    // A password as the listing shows it: a star for each character.
    ListingLine& masked(std::string_view password) { return repeated(kStars, password.size()); }

    // Hands what is put together to the console.
    void print() {
        if (size_ != 0) {
            out_.write(std::string_view(line_, size_));
            size_ = 0;
        }
    }

  private:
    static constexpr std::size_t kRoom = 256;
    static constexpr std::string_view kSpaces = "                                                ";
    static constexpr std::string_view kStars = "****************";

    // `count` characters of `fill` (all alike).
    ListingLine& repeated(std::string_view fill, std::size_t count) {
        for (; count > fill.size(); count -= fill.size()) {
            text(fill);
        }
        return text(fill.substr(0, count));
    }

    platform::Console& out_;
    char line_[kRoom];
    std::size_t size_ = 0;
};

}  // namespace kvtocvl
