// Reads NODE1.CFG's fields at their offsets; missing bytes read as zero.
// Formats layer: uses formats and platform.
#include "formats/node1_cfg.h"

#include <algorithm>
#include <vector>

#include "platform/record_io.h"

namespace kvtocvl {

std::uint16_t read_node1_word(platform::File& file, std::uint64_t offset) {
    file.seek(offset);
    return platform::read_record<ule16>(file);
}

FIDOADR read_node1_address(platform::File& file) {
    file.seek(node1::kMainAddress);
    return platform::read_record<FIDOADR>(file);
}

std::string read_node1_string(platform::File& file, std::uint64_t offset, std::size_t limit) {
    file.seek(offset);
    u8 length = 0;
    file.read(&length, 1);
    std::vector<char> text(std::min<std::size_t>(length, limit), '\0');
    file.read(text.data(), text.size());
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

}  // namespace kvtocvl
