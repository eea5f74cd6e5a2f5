// Reads NODE1.CFG's fields at their offsets; missing bytes read as zero.
// Formats layer: uses formats and platform.
#include "formats/node1_cfg.h"

#include <algorithm>
#include <vector>

#include "vfs/record_io.h"

namespace kvtocvl {

std::optional<std::uint16_t> read_node1_word(vfs::File& file, std::uint64_t offset) {
    if (!file.seek(offset)) {
        return std::nullopt;
    }
    std::optional<ule16> word = vfs::read_record<ule16>(file);
    if (!word) {
        return std::nullopt;
    }
    return std::uint16_t{*word};
}

std::optional<FIDOADR> read_node1_address(vfs::File& file) {
    if (!file.seek(node1::kMainAddress)) {
        return std::nullopt;
    }
    return vfs::read_record<FIDOADR>(file);
}

std::optional<std::string> read_node1_string(vfs::File& file, std::uint64_t offset,
                                             std::size_t limit) {
    if (!file.seek(offset)) {
        return std::nullopt;
    }
    u8 length = 0;
    if (!file.read(&length, 1)) {
        return std::nullopt;
    }
    std::vector<char> text(std::min<std::size_t>(length, limit), '\0');
    std::optional<std::size_t> delivered = file.read(text.data(), text.size());
    if (!delivered) {
        return std::nullopt;
    }
    text.resize(*delivered);
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

}  // namespace kvtocvl
