// The fields of every record type, as data: name, offset, size and kind, taken
// from the record structs themselves, and the decoding of a record's bytes into
// named values. Uses the record headers of formats and the user records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/le.h"
#include "formats/mbf.h"

namespace kvtocvl {

enum class FieldKind {
    unsigned_int,       // 1, 2 or 4 bytes, little-endian
    signed_int,         // 1, 2 or 4 bytes, little-endian, two's complement
    character,          // one byte of text
    text,               // zero-terminated, zero-filled
    padded_text,        // space-filled, no terminator
    mailer_string,      // a length byte (at length_offset) and the characters
    address,            // four words: zone, net, node, point
    bitmap,             // bit n of the bytes selects number base + n
    board_single,       // bsreal
    board_double,       // bdreal
    board_single_list,  // bsreal[n]: one value per number from base
    unsigned_list,      // 32-bit words: one value per number from base
    ieee_double,        // little-endian IEEE 754 double
    bytes,              // reserved or undecoded bytes
};

struct FieldDescriptor {
    std::string name;
    std::size_t offset = 0;
    std::size_t size = 0;
    FieldKind kind = FieldKind::bytes;
    bool secret = false;            // a password: masked unless asked for
    std::size_t length_offset = 0;  // mailer_string only
    std::uint32_t base = 0;         // bitmap and lists: the number of the first entry
};

struct RecordLayout {
    std::string name;  // the record type
    std::size_t size = 0;
    std::vector<FieldDescriptor> fields;
};

// One decoded field. Which members hold the value depends on `type`.
struct FieldValue {
    enum class Type { integer, text, address, numbers, real, values, bytes, missing };

    std::string name;
    Type type = Type::missing;
    bool secret = false;
    std::int64_t integer = 0;
    std::string text;                    // text; for bytes the raw bytes
    std::uint16_t address[4] = {};       // zone, net, node, point
    std::vector<std::uint32_t> numbers;  // numbers: the selected numbers
    double real = 0;
    std::uint32_t base = 0;      // values: the number of entry 0
    std::vector<double> values;  // one value per number, from base
    std::string note;            // something wrong with the stored value
    // A bytes field too long to hold keeps only its first bytes in `text`.
    struct Cut {
        std::uint64_t length = 0;  // of the whole field
        std::uint64_t digest = 0;  // a hash of the whole field's bytes
        bool zero = false;         // every byte of it is 0
        bool operator==(const Cut&) const = default;
    };
    std::optional<Cut> cut;

    bool same_value(const FieldValue& other) const;
};

// Decodes the fields of `layout` from `record`, which may be shorter than the
// layout (the end of a file): fields that lie beyond it come out as missing.
// `prefix` is put before every field name.
std::vector<FieldValue> decode_record(const RecordLayout& layout, std::span<const u8> record,
                                      std::string_view prefix = {});

// The values of the board's reals (0 when the exponent byte is 0).
double bsreal_value(const bsreal& real);
double bdreal_value(const bdreal& real);

// Ascending numbers as the listing writes them: "1-3 5 9-12" (no trailing
// blank, no length limit).
std::string number_ranges(const std::vector<std::uint32_t>& numbers);

// The layouts of the record types.
namespace layouts {
const RecordLayout& kavrin_translate();
const RecordLayout& kavrin_freq_path();
const RecordLayout& kavrin_freq_magic();
const RecordLayout& kavrin_private_nl();
const RecordLayout& kavrin_origin();
const RecordLayout& kavrin_area();
const RecordLayout& kavrin_aka();
const RecordLayout& kavrin_user();
const RecordLayout& node1_cfg();  // the fields read at fixed offsets
const RecordLayout& translate_1521();
const RecordLayout& freq_path_1522();
const RecordLayout& freq_magic_1522();
const RecordLayout& this_address_1522();
const RecordLayout& nodelist_1521();
const RecordLayout& area_struct_1522();
const RecordLayout& origin_1522();
const RecordLayout& area_index_entry();
const RecordLayout& fidoadr();
const RecordLayout& directories_1522();
const RecordLayout& cvlconftype();
const RecordLayout& addconftype();
const RecordLayout& userdat();
const RecordLayout& cvlndx();
const RecordLayout& hdrtype();
const RecordLayout& apptype();
const RecordLayout& rectype();
const RecordLayout& addresstype();
const RecordLayout& aliastype();
const RecordLayout& notestype();
const RecordLayout& qwkconfigtype();
const RecordLayout& verifytype();
const RecordLayout& passwordtype();
const RecordLayout& callerstattype();
const RecordLayout& accounttype();
}  // namespace layouts

}  // namespace kvtocvl
