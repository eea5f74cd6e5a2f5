// The mailer's string rule and the text of zero-terminated fields.
// Formats layer: uses formats and platform.
#include "formats/text_fields.h"

#include <algorithm>

namespace kvtocvl {

std::string mailer_string(u8 length, const char* field, std::size_t field_size, std::size_t limit) {
    return std::string(mailer_view(length, field, field_size, limit));
}

std::string_view mailer_view(u8 length, const char* field, std::size_t field_size,
                             std::size_t limit) {
    std::size_t count = std::min<std::size_t>({length, field_size, limit});
    const char* end = std::find(field, field + count, '\0');
    return {field, static_cast<std::size_t>(end - field)};
}

std::string field_text(const char* field, std::size_t field_size) {
    return std::string(field, std::find(field, field + field_size, '\0'));
}

}  // namespace kvtocvl
