// Reads NODE1.CFG's fields at their offsets; missing bytes read as zero.
// Formats layer: uses formats and platform.
#include "formats/node1_cfg.h"

#include <algorithm>
#include <vector>

#include "vfs/record_io.h"

namespace kvtocvl {

// Each reader seeks to its offset before it reads, so calls may come in any order, and the first
// seek or read that fails ends the call and is returned to the caller.
Result<std::uint16_t> read_node1_word(vfs::File& file, std::uint64_t offset) {
    if (Status sought = file.seek(offset); !sought) {
        return sought.failure();
    }
    Result<ule16> word = vfs::read_record<ule16>(file);
    if (!word) {
        return word.failure();
    }
    return std::uint16_t{*word};
}

Result<FIDOADR> read_node1_address(vfs::File& file) {
    if (Status sought = file.seek(node1::kMainAddress); !sought) {
        return sought.failure();
    }
    return vfs::read_record<FIDOADR>(file);
}

Result<std::string> read_node1_string(vfs::File& file, std::uint64_t offset, std::size_t limit) {
    if (Status sought = file.seek(offset); !sought) {
        return sought.failure();
    }
    // Preset to zero so that a read delivering nothing leaves an empty string.
    u8 length = 0;
    if (Result<std::size_t> got = file.read(&length, 1); !got) {
        return got.failure();
    }
    std::vector<char> text(std::min<std::size_t>(length, limit), '\0');
    Result<std::size_t> delivered = file.read(text.data(), text.size());
    if (!delivered) {
        return delivered.failure();
    }
    // After a short read just the delivered characters count, and the first NUL among them ends
    // the text: "AB", NUL, "C" gives "AB".
    text.resize(*delivered);
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
}

}  // namespace kvtocvl
