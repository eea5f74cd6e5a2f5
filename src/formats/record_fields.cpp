// The field tables of the record types and the decoding of record bytes into
// named values. Offsets and sizes come from the record structs, so a table
// cannot drift from its record. Uses the record headers and the user records.

#include "formats/record_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "formats/board_records.h"
#include "formats/mailer_records.h"
#include "formats/node1_cfg.h"
#include "formats/user_records.h"

namespace kvtocvl {

namespace {

// Decodes raw record bytes into named values by walking tables of field descriptors. The macros
// below build a descriptor from a struct member, and each function in `layouts` gathers
// descriptors into one table, built on its first call and shared from then on. decode_record takes
// such a table and a span of bytes, checks each field against the span with fits, and passes those
// that fit to decode_value, which switches on the field's kind. The numeric and text helpers ahead
// of it serve that switch. A field that does not fit still yields a value, with a note in place of
// content.
#define KV_FIELD(R, member, kind)                                        \
    FieldDescriptor {                                                    \
#member, offsetof(R, member), sizeof(R::member), FieldKind::kind \
    }
// The same descriptor with the secret flag set. The flag does not change the decoding:
// decode_record copies it into the value, and the text is still filled in, so whoever prints the
// value has to look at the flag.
#define KV_SECRET(R, member, kind)                                             \
    FieldDescriptor {                                                          \
#member, offsetof(R, member), sizeof(R::member), FieldKind::kind, true \
    }
// A mailer string needs two positions: `offset` and `size` describe the characters, and the last
// initializer gives the place of the length byte, which is a member of its own. The initializers
// are positional, so their order has to match the members of FieldDescriptor.
#define KV_MAILER(R, length, member, secret)                                               \
    FieldDescriptor {                                                                      \
#member, offsetof(R, member), sizeof(R::member), FieldKind::mailer_string, secret, \
            offsetof(R, length)                                                            \
    }
// An address held as four word members in a row, shown as one field.
#define KV_ADDRESS(R, name, zone_member)                      \
    FieldDescriptor {                                         \
        name, offsetof(R, zone_member), 8, FieldKind::address \
    }

// The elements of an array of fixed-size texts, as fields "name[0]" ...
void add_text_array(std::vector<FieldDescriptor>& fields, const std::string& name,
                    std::size_t offset, std::size_t count, std::size_t size, FieldKind kind,
                    bool secret = false) {
    // Element i starts i * size bytes after the first, so the elements must lie without gaps, as
    // those of a C array do. With a size of 60, "Line[2]" would start 120 bytes after the array's
    // offset.
    for (std::size_t i = 0; i < count; ++i) {
        fields.push_back(FieldDescriptor{name + "[" + std::to_string(i) + "]", offset + i * size,
                                         size, kind, secret});
    }
}

// Starts at the last byte, the most significant one, and shifts it up as lower bytes join: 34 12
// (hex) gives 0x12, then 0x1234. An empty span gives 0. The result holds eight bytes; in a longer
// span the highest ones would be shifted out.
std::uint64_t little_endian(std::span<const u8> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Reads the bytes as unsigned and then applies two's complement for their width. The span must
// hold at least one byte, since the sign test shifts by the width less one.
std::int64_t signed_value(std::span<const u8> bytes) {
    std::uint64_t value = little_endian(bytes);
    const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
    // A set top bit means a negative number, so 2 to the width is subtracted: FE FF reads as
    // 65534, and 65534 - 65536 is -2. Eight bytes skip this branch, because shifting by 64 is
    // undefined; the plain cast below already gives their signed value.
    if (bits < 64 && (value >> (bits - 1)) != 0) {
        return static_cast<std::int64_t>(value) - (std::int64_t{1} << bits);
    }
    return static_cast<std::int64_t>(value);
}

// Reals of the board: the mantissa bytes least significant first, the sign in
// the top bit of the byte before the exponent.
double board_real(std::span<const u8> bytes) {
    // The width comes from the span, so one routine serves both real formats: 4 bytes give last =
    // 3 and 23 mantissa bits, 8 bytes give last = 7 and 55 mantissa bits. At least two bytes are
    // needed, for the exponent and the byte with the sign.
    const std::size_t last = bytes.size() - 1;
    unsigned exponent = bytes[last];
    // A zero exponent byte means zero whatever the sign and mantissa bytes hold. This has to be
    // tested first, or the formula below would return a tiny nonzero number.
    if (exponent == 0) {
        return 0.0;
    }
    const bool negative = (bytes[last - 1] & 0x80u) != 0;
    const int mantissa_bits = static_cast<int>(last * 8 - 1);
    // The top mantissa byte goes in without its sign bit, then the lower bytes follow from the
    // most significant down. A double carries 53 significant bits, so the lowest bits of a 55-bit
    // mantissa may be rounded, while a 23-bit one stays exact.
    double mantissa = bytes[last - 1] & 0x7Fu;
    for (std::size_t i = last - 1; i-- > 0;) {
        mantissa = mantissa * 256.0 + bytes[i];
    }
    // Puts back the leading 1 that is not stored and removes the exponent bias. Bytes 00 00 20 83
    // (hex): the mantissa is 0x200000 of 2^23, or 0.25, the exponent is 131 - 129 = 2, and 1.25 *
    // 4 gives 5. With A0 in place of 20 the sign bit is set and the result is -5.
    double value =
        std::ldexp(1.0 + std::ldexp(mantissa, -mantissa_bits), static_cast<int>(exponent) - 129);
    return negative ? -value : value;
}

// Without a NUL the whole span becomes the text and `terminated` is false; bytes after the first
// NUL are dropped. The caller decides whether a missing NUL matters: a plain text field gets a
// note for it, a mailer string does not.
std::string text_before_nul(std::span<const u8> bytes, bool& terminated) {
    auto end = std::find(bytes.begin(), bytes.end(), u8{0});
    terminated = end != bytes.end();
    return std::string(bytes.begin(), end);
}

// Takes as many characters as the length byte says, held to two limits: the field's own size and
// the bytes left in the record. fits must have accepted the field first, because the length byte
// is read and the offset is subtracted from the record's size without another check.
void decode_mailer_string(const FieldDescriptor& field, std::span<const u8> record,
                          FieldValue& value) {
    const unsigned length = record[field.length_offset];
    std::size_t count = std::min<std::size_t>(length, field.size);
    const std::size_t available = std::min(field.size, record.size() - field.offset);
    // The count was already cut by the minimum above; this only records it. A length byte of 90
    // for the 80-character Path takes 80 characters and says so.
    if (length > field.size) {
        value.note = "length byte " + std::to_string(length) + " is above the field's " +
                     std::to_string(field.size) + " characters; cut at the field";
    }
    // Can happen only where the data ends inside the field. With 10 bytes left and a length byte
    // of 20, 10 characters are taken. If the length was above the field's size as well, this note
    // replaces the earlier one.
    if (count > available) {
        count = available;
        value.note = "length byte " + std::to_string(length) + " reaches past the end of the file";
    }
    bool terminated = false;
    // The length byte is an upper bound, not the last word: a NUL inside the counted characters
    // ends the text earlier.
    value.text = text_before_nul(record.subspan(field.offset, count), terminated);
    value.type = FieldValue::Type::text;
}

// Sets `type` and then the one member of the value that belongs to it, so a reader must look at
// `type` before choosing a member. The other members keep the defaults that decode_record started
// with. Call it only for a field that fits has accepted.
void decode_value(const FieldDescriptor& field, std::span<const u8> record, FieldValue& value) {
    std::span<const u8> bytes = record.subspan(field.offset, field.size);
    switch (field.kind) {
        case FieldKind::unsigned_int:
            value.type = FieldValue::Type::integer;
            // The value is widened to 64 bits, so a four-byte field holding FF FF FF FF shows as
            // 4294967295 and not as -1.
            value.integer = static_cast<std::int64_t>(little_endian(bytes));
            break;
        case FieldKind::signed_int:
            value.type = FieldValue::Type::integer;
            value.integer = signed_value(bytes);
            break;
        case FieldKind::character:
            value.type = FieldValue::Type::text;
            // Every byte is taken as it is, so a zero byte becomes a one-character text and not an
            // empty one.
            value.text.assign(bytes.begin(), bytes.end());
            break;
        case FieldKind::text: {
            bool terminated = false;
            value.type = FieldValue::Type::text;
            value.text = text_before_nul(bytes, terminated);
            // A field filled to its last byte is still decoded whole; the note tells it apart from
            // a field with a regular ending.
            if (!terminated) {
                value.note = "fills the field, no terminating zero";
            }
            break;
        }
        case FieldKind::padded_text: {
            value.type = FieldValue::Type::text;
            value.text.assign(bytes.begin(), bytes.end());
            // The explicit length 2 is needed: built from the literal alone, the view would stop
            // at the NUL and only spaces would be trimmed. Only the tail is trimmed, so a space or
            // NUL between other characters stays in the text.
            auto last = value.text.find_last_not_of(std::string_view(" \0", 2));
            // "JOHN" and four spaces: the last kept character is at 3, so everything from 4 on is
            // erased. A field of padding alone finds no such character and is emptied from
            // position 0.
            value.text.erase(last == std::string::npos ? 0 : last + 1);
            break;
        }
        case FieldKind::mailer_string:
            decode_mailer_string(field, record, value);
            break;
        case FieldKind::address:
            value.type = FieldValue::Type::address;
            // Word i lies at byte 2 * i, so the eight bytes of an address fill the four elements
            // in the order in which they are stored.
            for (std::size_t i = 0; i < 4; ++i) {
                value.address[i] =
                    static_cast<std::uint16_t>(little_endian(bytes.subspan(i * 2, 2)));
            }
            break;
        case FieldKind::bitmap:
            value.type = FieldValue::Type::numbers;
            // Bits count from the lowest of each byte, the same numbering as is_connected uses.
            // With a base of 0, a value of 05 (hex) in byte 2 gives 16 and 18. The numbers come
            // out ascending without duplicates, which lets number_ranges join neighbours.
            for (std::size_t byte = 0; byte < bytes.size(); ++byte) {
                for (unsigned bit = 0; bit < 8; ++bit) {
                    if ((bytes[byte] & (1u << bit)) != 0) {
                        value.numbers.push_back(
                            static_cast<std::uint32_t>(field.base + byte * 8 + bit));
                    }
                }
            }
            break;
        case FieldKind::board_single:
        case FieldKind::board_double:
            value.type = FieldValue::Type::real;
            // Both kinds share this call because board_real tells the formats apart by the length
            // of the span.
            value.real = board_real(bytes);
            break;
        case FieldKind::board_single_list:
        case FieldKind::unsigned_list:
            value.type = FieldValue::Type::values;
            // Here the base is passed on with the list and does not change the elements, unlike
            // the bitmap case, which adds it to each number.
            value.base = field.base;
            // Elements are four bytes each in both list kinds. The condition asks for a whole
            // element, so one to three bytes left at the end are ignored: 10 bytes give 2
            // elements.
            for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
                auto entry = bytes.subspan(at, 4);
                // Unsigned entries are held as doubles so that both kinds can share one vector; a
                // double represents each 32-bit integer exactly.
                value.values.push_back(field.kind == FieldKind::board_single_list
                                           ? board_real(entry)
                                           : static_cast<double>(little_endian(entry)));
            }
            break;
        case FieldKind::ieee_double:
            value.type = FieldValue::Type::real;
            // Putting the integer together from bytes first makes the result independent of the
            // host's byte order. The field must be eight bytes, since the bits are reinterpreted
            // and not converted.
            value.real = std::bit_cast<double>(little_endian(bytes));
            break;
        case FieldKind::bytes:
            value.type = FieldValue::Type::bytes;
            // The text serves as a byte container here: zero bytes are kept and its length is the
            // field's size.
            value.text.assign(bytes.begin(), bytes.end());
            break;
    }
}

// Decides from positions alone, before the field's bytes are read. Only mailer strings may be cut
// short by the end of the data, since their decoder can take fewer characters and say so; a number
// with missing bytes would come out wrong.
bool fits(const FieldDescriptor& field, std::size_t record_size) {
    if (field.kind == FieldKind::mailer_string) {
        // The characters may be cut by the end of the file; the length byte
        // and the first character must be there.
        return field.length_offset < record_size && field.offset <= record_size;
    }
    // The field must lie whole in the data: a word at offset 4890 needs at least 4892 bytes.
    return field.offset + field.size <= record_size;
}

// Takes its arguments by value and moves them into the result, so the tables below can pass a
// braced list of descriptors directly.
RecordLayout layout(std::string name, std::size_t size, std::vector<FieldDescriptor> fields) {
    return RecordLayout{std::move(name), size, std::move(fields)};
}

}  // namespace

// Compares content only: `name`, `secret` and `note` are left out, so two fields with different
// names or notes can still be equal. All content members are compared whatever the type, which
// works because those that a type does not use keep equal defaults.
bool FieldValue::same_value(const FieldValue& other) const {
    // Reals are compared by their bits. A NaN then equals an identical NaN, which == would deny,
    // and 0.0 differs from -0.0, which == would call equal.
    auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    if (type != other.type || integer != other.integer || text != other.text ||
        !std::equal(std::begin(address), std::end(address), std::begin(other.address)) ||
        numbers != other.numbers || bits(real) != bits(other.real) || base != other.base ||
        values.size() != other.values.size() || cut != other.cut) {
        return false;
    }
    // The lists were found equally long above, so one index serves both.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (bits(values[i]) != bits(other.values[i])) {
            return false;
        }
    }
    return true;
}

// Returns exactly one value per field, in the order of the table, even for fields the data does
// not reach, so results from two records of one layout can be paired by index. The size stored in
// the layout is not consulted; bytes beyond the last field are ignored.
std::vector<FieldValue> decode_record(const RecordLayout& layout, std::span<const u8> record,
                                      std::string_view prefix) {
    std::vector<FieldValue> values;
    values.reserve(layout.fields.size());
    for (const FieldDescriptor& field : layout.fields) {
        FieldValue value;
        // The prefix goes directly in front, so a separator has to be part of it: "User." and
        // "Name" give "User.Name".
        value.name = std::string(prefix) + field.name;
        value.secret = field.secret;
        if (fits(field, record.size())) {
            decode_value(field, record, value);
        } else {
            // Nothing is decoded here, so the value keeps its default content; the note is what
            // tells a missing field from one that is really zero or empty.
            value.note = "beyond the end of the data";
        }
        values.push_back(std::move(value));
    }
    return values;
}

double bsreal_value(const bsreal& real) {
    return board_real(real);
}
// Differs from bsreal_value only in the array's size, which becomes the span's length and so
// selects the 55-bit mantissa.
double bdreal_value(const bdreal& real) {
    return board_real(real);
}

// Writes runs of consecutive numbers as "first-last", separated by spaces: 1, 2, 3, 7 gives "1-3
// 7", and a run of two gives "4-5". The list is not sorted first, so 3, 2 stays "3 2", and a
// repeated number is written again. An empty list gives an empty text.
std::string number_ranges(const std::vector<std::uint32_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(numbers[i]);
        std::size_t last = i;
        // Moves `last` to the end of the run that starts at i. For 1, 2, 3, 7 it goes from index 0
        // to 2 and stops because 7 is not 3 + 1.
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) {
            ++last;
        }
        if (last > i) {
            text += '-';
            text += std::to_string(numbers[last]);
            i = last;
        }
    }
    return text;
}

namespace layouts {

// The length bytes have no entry of their own in the table; they show up through the strings they
// belong to. RealNumber has its length at offset 0 and its characters at 1 to 45, and Cost is read
// from 118. The names come from the members as they are spelled in the struct, so the third string
// is "Descrip".
const RecordLayout& kavrin_translate() {
    using R = ::kvtocvl::KAVRIN_TRANSLATE;
    static const RecordLayout l = layout("KAVRIN_TRANSLATE", sizeof(R),
                                         {
                                             KV_MAILER(R, RealNumberLen, RealNumber, false),
                                             KV_MAILER(R, TranNumberLen, TranNumber, false),
                                             KV_MAILER(R, DiscripLen, Descrip, false),
                                             KV_FIELD(R, Cost, unsigned_int),
                                             KV_FIELD(R, Pad, bytes),
                                         });
    return l;
}

// CVL_Conference has to be unsigned, because 65535 marks a plain directory entry and a signed
// reading would show -1. Only the password is marked secret.
const RecordLayout& kavrin_freq_path() {
    using R = ::kvtocvl::KAVRIN_FREQ_PATH;
    static const RecordLayout l = layout("KAVRIN_FREQ_PATH", sizeof(R),
                                         {
                                             KV_FIELD(R, CVL_Conference, unsigned_int),
                                             KV_MAILER(R, PathLen, Path, false),
                                             KV_MAILER(R, PwdLen, Pwd, true),
                                             KV_FIELD(R, Secured, unsigned_int),
                                             KV_FIELD(R, Pad, bytes),
                                         });
    return l;
}

// The five names repeat every 81 bytes, one length byte and 80 characters, with length bytes at
// 21, 102, 183, 264 and 345. Each one is listed with its own length member; pairing a name with
// its neighbour's length would cut it at the wrong place and raise no error.
const RecordLayout& kavrin_freq_magic() {
    using R = ::kvtocvl::KAVRIN_FREQ_MAGIC;
    static const RecordLayout l = layout("KAVRIN_FREQ_MAGIC", sizeof(R),
                                         {
                                             KV_MAILER(R, MagicLen, Magic, false),
                                             KV_MAILER(R, Name1Len, Name1, false),
                                             KV_MAILER(R, Name2Len, Name2, false),
                                             KV_MAILER(R, Name3Len, Name3, false),
                                             KV_MAILER(R, Name4Len, Name4, false),
                                             KV_MAILER(R, Name5Len, Name5, false),
                                             KV_MAILER(R, PwdLen, Pwd, true),
                                             KV_FIELD(R, Secured, unsigned_int),
                                             KV_FIELD(R, Pad, bytes),
                                         });
    return l;
}

// Zone, Net, Node and Point lie side by side at offsets 87 to 94, which is what lets one address
// field cover them. DefaultZone follows at 95 and stays a separate number. The u1 and u2 areas are
// shown as raw bytes, so no part of the record goes unseen.
const RecordLayout& kavrin_private_nl() {
    using R = ::kvtocvl::KAVRIN_PRIVATE_NL;
    static const RecordLayout l = layout("KAVRIN_PRIVATE_NL", sizeof(R),
                                         {
                                             KV_MAILER(R, NodeLNameLen, NodeLName, false),
                                             KV_FIELD(R, u1, bytes),
                                             KV_FIELD(R, Pointlist, unsigned_int),
                                             KV_ADDRESS(R, "Address", Zone),
                                             KV_FIELD(R, DefaultZone, unsigned_int),
                                             KV_MAILER(R, NodediffNameLen, NodediffName, false),
                                             KV_FIELD(R, u2, bytes),
                                         });
    return l;
}

// The length byte and its 60 characters make up the whole 61-byte record, so a single field
// describes it.
const RecordLayout& kavrin_origin() {
    using R = ::kvtocvl::KAVRIN_ORIGIN;
    static const RecordLayout l =
        layout("KAVRIN_ORIGIN", sizeof(R), {KV_MAILER(R, OriginLen, Origin, false)});
    return l;
}

// The eu-style one-byte settings are read as signed, following their s8 members: FF (hex) shows as
// -1. CVL_Conference stays unsigned so that its mark for a passthru area shows as 65535. The
// struct has no gaps, so HighMsg sits at the odd-looking offset 86 and is put together byte by
// byte.
const RecordLayout& kavrin_area() {
    using R = ::kvtocvl::KAVRIN_AREA;
    static const RecordLayout l = layout("KAVRIN_AREA", sizeof(R),
                                         {
                                             KV_FIELD(R, u0, unsigned_int),
                                             KV_FIELD(R, CVL_Conference, unsigned_int),
                                             KV_FIELD(R, KV_Area, unsigned_int),
                                             KV_MAILER(R, TagLen, Tag, false),
                                             KV_FIELD(R, HighMsg, unsigned_int),
                                             KV_FIELD(R, SecurityLevel, unsigned_int),
                                             KV_FIELD(R, ConvertHighAscii, signed_int),
                                             KV_FIELD(R, ImportSeenBy, signed_int),
                                             KV_FIELD(R, ImportPath, signed_int),
                                             KV_FIELD(R, KeepPrivate, signed_int),
                                             KV_FIELD(R, pad, unsigned_int),
                                             KV_FIELD(R, OriginIndex, signed_int),
                                             KV_FIELD(R, Group, signed_int),
                                             KV_FIELD(R, ScanPrivate, signed_int),
                                             KV_FIELD(R, Mandatory, signed_int),
                                             KV_FIELD(R, ForcePrivate, signed_int),
                                             KV_FIELD(R, pad2, bytes),
                                         });
    return l;
}

// Two addresses lie back to back: "Aka" takes the words at offsets 0 to 7 and "Apply" those at 8
// to 15. Each is named by hand, since no single member holds the four words.
const RecordLayout& kavrin_aka() {
    using R = ::kvtocvl::KAVRIN_AKA;
    static const RecordLayout l = layout("KAVRIN_AKA", sizeof(R),
                                         {
                                             KV_ADDRESS(R, "Aka", Akazone),
                                             KV_ADDRESS(R, "Apply", Applyzone),
                                             KV_MAILER(R, DomainLen, Domain, false),
                                             KV_FIELD(R, Reserved, bytes),
                                         });
    return l;
}

// The bitmap covers bytes 16 to 1265, 1250 bytes for 10000 areas, and decodes to the list of
// connected area numbers; the last one, 9999, is bit 7 of its byte 1249. The three passwords, for
// area requests, sessions and packets, are marked secret, while the name after them is not.
const RecordLayout& kavrin_user() {
    using R = ::kvtocvl::KAVRIN_USER;
    static const RecordLayout l = layout("KAVRIN_USER", sizeof(R),
                                         {
                                             KV_ADDRESS(R, "address", zone),
                                             KV_ADDRESS(R, "aka", akazone),
                                             KV_FIELD(R, selected_conferences, bitmap),
                                             KV_FIELD(R, mailflags, signed_int),
                                             KV_FIELD(R, u1, bytes),
                                             KV_FIELD(R, archiver_index, unsigned_int),
                                             KV_FIELD(R, security_level, unsigned_int),
                                             KV_MAILER(R, AreaFixPwdLen, AreaFixPwd, true),
                                             KV_FIELD(R, groups, bytes),
                                             KV_FIELD(R, u2, bytes),
                                             KV_MAILER(R, SessionPwdLen, SessionPwd, true),
                                             KV_MAILER(R, PacketPwdLen, PacketPwd, true),
                                             KV_MAILER(R, SysopNameLen, SysopNam, false),
                                             KV_FIELD(R, AreafixFwd, signed_int),
                                             KV_FIELD(R, Passive, signed_int),
                                             KV_FIELD(R, ExpireDate, unsigned_int),
                                             KV_FIELD(R, SendExpireMsg, signed_int),
                                             KV_FIELD(R, ExtendedNames, signed_int),
                                             KV_FIELD(R, u3, bytes),
                                             KV_FIELD(R, RemoteMaint, signed_int),
                                             KV_FIELD(R, u4, bytes),
                                         });
    return l;
}

// No struct stands behind this table: the offsets are the constants that the NODE1.CFG readers
// use, so a changed constant moves both together.
const RecordLayout& node1_cfg() {
    // The strings have no field size of their own: the length byte counts, up
    // to 255 characters, as the readers take them.
    auto string_at = [](const char* name, std::uint64_t offset) {
        // The constant points at the length byte, so the characters start one byte later: for the
        // nodelist name, 4503 and 4504. The 255-byte window of one string may overlap later
        // fields, as that of the nodediff name, 4843 to 5097, overlaps the words at 4890 and 5004.
        // That does no harm, since the length byte decides how much of the window is text.
        return FieldDescriptor{name,  static_cast<std::size_t>(offset + 1),
                               255,   FieldKind::mailer_string,
                               false, static_cast<std::size_t>(offset)};
    };
    // The size reaches to the end of the last field: a length byte at 7189 and up to 255
    // characters make 256 bytes, so the layout ends at 7445. A shorter file can still be decoded,
    // because each field is checked on its own.
    static const RecordLayout l = layout(
        "NODE1.CFG", node1::kNodelistDirectory + 256,
        {
            FieldDescriptor{"main_address", node1::kMainAddress, 8, FieldKind::address},
            string_at("nodelist_name", node1::kNodelistName),
            string_at("nodediff_name", node1::kNodediffName),
            FieldDescriptor{"bad_conference", node1::kBadConference, 2, FieldKind::unsigned_int},
            FieldDescriptor{"netmail_conference", node1::kNetmailConference, 2,
                            FieldKind::unsigned_int},
            string_at("nodelist_directory", node1::kNodelistDirectory),
        });
    return l;
}

// The FidoNet module's tables store text ended by a NUL, with no length bytes, so plain text
// fields replace the mailer strings used for the same data in KTRANS.DAT.
const RecordLayout& translate_1521() {
    using R = ::kvtocvl::TRANSLATE_1521;
    static const RecordLayout l =
        layout("TRANSLATE_1521", sizeof(R),
               {KV_FIELD(R, in, text), KV_FIELD(R, out, text), KV_FIELD(R, reserved, bytes)});
    return l;
}

// KV_SECRET and not KV_FIELD for the password; used by mistake, KV_FIELD would decode the same
// text and only lose the mark.
const RecordLayout& freq_path_1522() {
    using R = ::kvtocvl::FREQ_PATH_1522;
    static const RecordLayout l = layout(
        "FREQ_PATH_1522", sizeof(R),
        {KV_FIELD(R, str, text), KV_SECRET(R, password, text), KV_FIELD(R, reserved, bytes)});
    return l;
}

// Holds one real name per record, where a record of KMAGIC.DAT has room for five.
const RecordLayout& freq_magic_1522() {
    using R = ::kvtocvl::FREQ_MAGIC_1522;
    static const RecordLayout l =
        layout("FREQ_MAGIC_1522", sizeof(R),
               {KV_FIELD(R, magic_name, text), KV_FIELD(R, real_name, text),
                KV_SECRET(R, password, text), KV_FIELD(R, reserved, bytes)});
    return l;
}

// The address starts at this_zone and takes eight bytes, so the three words after that member must
// stay next to it in the struct. The four flags are read as signed numbers.
const RecordLayout& this_address_1522() {
    using R = ::kvtocvl::THIS_ADDRESS_1522;
    static const RecordLayout l = layout("THIS_ADDRESS_1522", sizeof(R),
                                         {
                                             KV_ADDRESS(R, "address", this_zone),
                                             KV_FIELD(R, primary, signed_int),
                                             KV_FIELD(R, seen_by, signed_int),
                                             KV_FIELD(R, present, signed_int),
                                             KV_FIELD(R, UpDownLink, signed_int),
                                             KV_FIELD(R, conference_str, text),
                                             KV_FIELD(R, reserved, bytes),
                                         });
    return l;
}

// last_compile is read as signed, so stored bytes that are all FF would show as -1 and not as a
// large number.
const RecordLayout& nodelist_1521() {
    using R = ::kvtocvl::NODELIST_1521;
    static const RecordLayout l =
        layout("NODELIST_1521", sizeof(R),
               {KV_FIELD(R, basename, text), KV_FIELD(R, diffname, text),
                KV_FIELD(R, last_compile, signed_int), KV_FIELD(R, reserved, bytes)});
    return l;
}

// Member names turn into the displayed names letter for letter, "LastAcivity" included. Renaming a
// member therefore changes the decoded output as well as the code.
const RecordLayout& area_struct_1522() {
    using R = ::kvtocvl::AREA_STRUCT_1522;
    static const RecordLayout l = layout("AREA_STRUCT_1522", sizeof(R),
                                         {
                                             KV_FIELD(R, CVL_Conference, unsigned_int),
                                             KV_FIELD(R, Area_Name, text),
                                             KV_FIELD(R, Aka_index, unsigned_int),
                                             KV_FIELD(R, Origin_index, unsigned_int),
                                             KV_FIELD(R, HighAscii, unsigned_int),
                                             KV_FIELD(R, LastAcivity, unsigned_int),
                                             KV_FIELD(R, AllowPrivate, unsigned_int),
                                             KV_FIELD(R, AllowAttach, unsigned_int),
                                             KV_FIELD(R, reserved, bytes),
                                         });
    return l;
}

// Conferences is decoded as plain text and not split into numbers, so the value shows the stored
// characters up to the first NUL.
const RecordLayout& origin_1522() {
    using R = ::kvtocvl::ORIGIN_1522;
    static const RecordLayout l = layout(
        "ORIGIN_1522", sizeof(R),
        {KV_FIELD(R, Origin, text), KV_FIELD(R, Conferences, text), KV_FIELD(R, Pad2, bytes)});
    return l;
}

// One entry is a pair of numbers, a conference and an index. Both are unsigned, so a value with
// its top bit set stays positive.
const RecordLayout& area_index_entry() {
    using R = ::kvtocvl::AREA_INDEX_ENTRY;
    static const RecordLayout l =
        layout("AREA_INDEX_ENTRY", sizeof(R),
               {KV_FIELD(R, CVL_Conference, unsigned_int), KV_FIELD(R, index, unsigned_int)});
    return l;
}

// The registry names this as the record type of PTARS.DAT, where it describes one address and not
// the file as a whole: the names and status bytes between the addresses have no field here.
const RecordLayout& fidoadr() {
    using R = ::kvtocvl::FIDOADR;
    static const RecordLayout l = layout("FIDOADR", sizeof(R), {KV_ADDRESS(R, "address", zone)});
    return l;
}

// Offsets count from the start of the block, not of the file. In CVLFIDO.CFG the version word
// comes first, so the bytes handed to decode_record must begin at offset 2, or each path would
// start two bytes early.
const RecordLayout& directories_1522() {
    using R = ::kvtocvl::DIRECTORIES_1522;
    static const RecordLayout l = layout("DIRECTORIES_1522", sizeof(R),
                                         {
                                             KV_FIELD(R, incoming_packets, text),
                                             KV_FIELD(R, outgoing_packets, text),
                                             KV_FIELD(R, outgoing_msg, text),
                                             KV_FIELD(R, bad_packets, text),
                                             KV_FIELD(R, nodelist_path, text),
                                             KV_FIELD(R, work_directory, text),
                                             KV_FIELD(R, passthrough, text),
                                             KV_FIELD(R, securemail, text),
                                             KV_FIELD(R, messages, text),
                                         });
    return l;
}

// The conference file states its own record size, and the registry keeps 0 for it, so the bytes
// given may be fewer or more than sizeof(R). Fields that a shorter record does not reach get the
// note about the end of the data; extra bytes of a longer one are ignored.
const RecordLayout& cvlconftype() {
    using R = ::kvtocvl::cvlconftype;
    static const RecordLayout l = layout("cvlconftype", sizeof(R),
                                         {
                                             KV_FIELD(R, Name, text),
                                             KV_FIELD(R, PublicConf, unsigned_int),
                                             KV_FIELD(R, AutoRejoin, unsigned_int),
                                             KV_FIELD(R, ViewMembers, unsigned_int),
                                             KV_FIELD(R, PrivUplds, unsigned_int),
                                             KV_FIELD(R, PrivMsgs, unsigned_int),
                                             KV_FIELD(R, EchoMail, unsigned_int),
                                             KV_FIELD(R, ReqSecLevel, signed_int),
                                             KV_FIELD(R, AddSec, signed_int),
                                             KV_FIELD(R, AddTime, signed_int),
                                             KV_FIELD(R, MsgBlocks, unsigned_int),
                                             KV_FIELD(R, MsgFile, text),
                                             KV_FIELD(R, UserMenu, text),
                                             KV_FIELD(R, SysopMenu, text),
                                             KV_FIELD(R, NewsFile, text),
                                             KV_FIELD(R, PubUpldSort, unsigned_int),
                                             KV_FIELD(R, UpldDir, text),
                                             KV_FIELD(R, PubUpldLoc, text),
                                             KV_FIELD(R, PrvUpldSort, unsigned_int),
                                             KV_FIELD(R, PrivDir, text),
                                             KV_FIELD(R, PrvUpldLoc, text),
                                             KV_FIELD(R, DrsMenu, text),
                                             KV_FIELD(R, DrsFile, text),
                                             KV_FIELD(R, BltMenu, text),
                                             KV_FIELD(R, BltNameLoc, text),
                                             KV_FIELD(R, ScrMenu, text),
                                             KV_FIELD(R, ScrNameLoc, text),
                                             KV_FIELD(R, DirMenu, text),
                                             KV_FIELD(R, DirNameLoc, text),
                                             KV_FIELD(R, PthNameLoc, text),
                                         });
    return l;
}

// The three charge members and RegFlags are shown as raw bytes and not turned into numbers or
// text. Password is the one secret field. Name2 comes last, after the reserved area, as a text of
// its own beside the name in cvlconftype.
const RecordLayout& addconftype() {
    using R = ::kvtocvl::addconftype;
    static const RecordLayout l = layout("addconftype", sizeof(R),
                                         {
                                             KV_FIELD(R, ForceEcho, signed_int),
                                             KV_FIELD(R, ReadOnly, signed_int),
                                             KV_FIELD(R, NoPrivateMsgs, signed_int),
                                             KV_FIELD(R, RetReceiptLevel, signed_int),
                                             KV_FIELD(R, RecordOrigin, signed_int),
                                             KV_FIELD(R, PromptForRouting, signed_int),
                                             KV_FIELD(R, AllowAliases, signed_int),
                                             KV_FIELD(R, ShowIntroOnRA, signed_int),
                                             KV_FIELD(R, ReqLevelToEnter, signed_int),
                                             KV_SECRET(R, Password, text),
                                             KV_FIELD(R, Intro, text),
                                             KV_FIELD(R, AttachLoc, text),
                                             KV_FIELD(R, RegFlags, bytes),
                                             KV_FIELD(R, AttachLevel, signed_int),
                                             KV_FIELD(R, CarbonLimit, signed_int),
                                             KV_FIELD(R, CmdLst, text),
                                             KV_FIELD(R, OldIndex, signed_int),
                                             KV_FIELD(R, LongToNames, signed_int),
                                             KV_FIELD(R, CarbonLevel, signed_int),
                                             KV_FIELD(R, ConfType, signed_int),
                                             KV_FIELD(R, ExportPtr, signed_int),
                                             KV_FIELD(R, ChargeTime, bytes),
                                             KV_FIELD(R, ChargeMsgRead, bytes),
                                             KV_FIELD(R, ChargeMsgWrite, bytes),
                                             KV_FIELD(R, Reserved, bytes),
                                             KV_FIELD(R, Name2, text),
                                         });
    return l;
}

// Most of the texts are padded, not ended by a NUL, so trailing blanks are trimmed and a full
// field is nothing special. The byte totals are board_double, the exponent-last format that
// board_real reads; declaring them ieee_double would give wrong numbers and no error. LMR is a
// list of four-byte reals, and the three bitmaps decode to the numbers of their set bits.
const RecordLayout& userdat() {
    using R = ::kvtocvl::USERDAT;
    static const RecordLayout l = layout("USERDAT", sizeof(R),
                                         {
                                             KV_FIELD(R, Name, padded_text),
                                             KV_FIELD(R, City, padded_text),
                                             KV_SECRET(R, Password, padded_text),
                                             KV_FIELD(R, BDPhone, padded_text),
                                             KV_FIELD(R, HVPhone, padded_text),
                                             KV_FIELD(R, LastDateOn, padded_text),
                                             KV_FIELD(R, LastTimeon, padded_text),
                                             KV_FIELD(R, ExpertMode, character),
                                             KV_FIELD(R, Xfer_protocol, character),
                                             KV_FIELD(R, Flags1, unsigned_int),
                                             KV_FIELD(R, LastDirScan, padded_text),
                                             KV_FIELD(R, Security, unsigned_int),
                                             KV_FIELD(R, TimesOn, unsigned_int),
                                             KV_FIELD(R, PageLength, unsigned_int),
                                             KV_FIELD(R, NumUploads, unsigned_int),
                                             KV_FIELD(R, NumDownLoads, unsigned_int),
                                             KV_FIELD(R, TotalDLToday, board_double),
                                             KV_FIELD(R, Comment1, padded_text),
                                             KV_FIELD(R, Comment2, padded_text),
                                             KV_FIELD(R, OnTime, unsigned_int),
                                             KV_FIELD(R, ExpireDate, padded_text),
                                             KV_FIELD(R, ExpireSecurity, unsigned_int),
                                             KV_FIELD(R, LastConf, unsigned_int),
                                             KV_FIELD(R, Regflags, bitmap),
                                             KV_FIELD(R, ExpRegFlags, bitmap),
                                             KV_FIELD(R, UserSelFlags, bitmap),
                                             KV_FIELD(R, TotalBytesDL, board_double),
                                             KV_FIELD(R, TotalULToday, board_double),
                                             KV_FIELD(R, DeleteUser, character),
                                             KV_FIELD(R, LMR, board_single_list),
                                             KV_FIELD(R, UserInfRec, unsigned_int),
                                             KV_FIELD(R, Flags2, unsigned_int),
                                             KV_FIELD(R, reserved, bytes),
                                             KV_FIELD(R, LastConfNew, unsigned_int),
                                         });
    return l;
}

// Ties a padded name to a record number. The number is shown as stored, with no conversion between
// counting from 0 and from 1.
const RecordLayout& cvlndx() {
    using R = ::kvtocvl::CVLNDX;
    static const RecordLayout l = layout(
        "CVLNDX", sizeof(R), {KV_FIELD(R, RecNum, unsigned_int), KV_FIELD(R, Name, padded_text)});
    return l;
}

// Describes the header at the start of the users information file, the same struct whose size
// header_size returns for that layout. The sizes in it are only shown here; nothing in the
// decoding uses them to find later parts of the file.
const RecordLayout& hdrtype() {
    using R = ::kvtocvl::hdrtype;
    static const RecordLayout l = layout("hdrtype", sizeof(R),
                                         {
                                             KV_FIELD(R, Version, unsigned_int),
                                             KV_FIELD(R, NumOfConf, unsigned_int),
                                             KV_FIELD(R, SizeOfRec, unsigned_int),
                                             KV_FIELD(R, SizeOfConf, unsigned_int),
                                             KV_FIELD(R, NumOfApps, unsigned_int),
                                             KV_FIELD(R, TotalRecSize, unsigned_int),
                                         });
    return l;
}

// Describes a single application descriptor. Name and KeyWord end at a NUL, unlike the padded name
// in rectype, so the two text kinds must not be swapped: a padded text would keep whatever bytes
// follow the NUL.
const RecordLayout& apptype() {
    using R = ::kvtocvl::apptype;
    static const RecordLayout l = layout("apptype", sizeof(R),
                                         {
                                             KV_FIELD(R, Name, text),
                                             KV_FIELD(R, Version, unsigned_int),
                                             KV_FIELD(R, SizeOfRec, unsigned_int),
                                             KV_FIELD(R, SizeOfConfRec, unsigned_int),
                                             KV_FIELD(R, KeyWord, text),
                                             KV_FIELD(R, Offset, unsigned_int),
                                         });
    return l;
}

// Covers only the leading part of a users information record. The registry gives the size as 0
// because the file's header decides it, and the bytes after these three fields are ignored when a
// whole record is decoded.
const RecordLayout& rectype() {
    using R = ::kvtocvl::rectype;
    static const RecordLayout l = layout("rectype", sizeof(R),
                                         {
                                             KV_FIELD(R, Name, padded_text),
                                             KV_FIELD(R, MsgsRead, unsigned_int),
                                             KV_FIELD(R, MsgsLeft, unsigned_int),
                                         });
    return l;
}

const RecordLayout& addresstype() {
    using R = ::kvtocvl::addresstype;
    // A lambda builds the table because the elements of an array are added by a loop, which a
    // braced list cannot hold. It runs once, when the static is initialized on the first call.
    static const RecordLayout l = [] {
        RecordLayout r{"addresstype", sizeof(R), {}};
        // Gives "Street[0]" and "Street[1]". The count 2 is written by hand while the element size
        // comes from the struct, so a change to the array's length has to be repeated here.
        add_text_array(r.fields, "Street", offsetof(R, Street), 2, sizeof(R::Street[0]),
                       FieldKind::padded_text);
        r.fields.push_back(KV_FIELD(R, City, padded_text));
        r.fields.push_back(KV_FIELD(R, State, padded_text));
        r.fields.push_back(KV_FIELD(R, Zip, padded_text));
        r.fields.push_back(KV_FIELD(R, Country, padded_text));
        return r;
    }();
    return l;
}

// A single padded text is the whole description, so an alias of nothing but blanks decodes to an
// empty text.
const RecordLayout& aliastype() {
    using R = ::kvtocvl::aliastype;
    static const RecordLayout l = layout("aliastype", sizeof(R), {KV_FIELD(R, Alias, padded_text)});
    return l;
}

const RecordLayout& notestype() {
    using R = ::kvtocvl::notestype;
    static const RecordLayout l = [] {
        RecordLayout r{"notestype", sizeof(R), {}};
        // Five fields, "Line[0]" to "Line[4]", each trimmed separately, so a blank line in the
        // middle stays as an empty value and the later ones keep their numbers.
        add_text_array(r.fields, "Line", offsetof(R, Line), 5, sizeof(R::Line[0]),
                       FieldKind::padded_text);
        return r;
    }();
    return l;
}

// The four limits are unsigned, so a two-byte limit with all bits set would read as 65535 and not
// as -1.
const RecordLayout& qwkconfigtype() {
    using R = ::kvtocvl::qwkconfigtype;
    static const RecordLayout l = layout("qwkconfigtype", sizeof(R),
                                         {
                                             KV_FIELD(R, MaxMsgs, unsigned_int),
                                             KV_FIELD(R, MaxMsgsPerConf, unsigned_int),
                                             KV_FIELD(R, PersonalAttachLimit, unsigned_int),
                                             KV_FIELD(R, PublicAttachLimit, unsigned_int),
                                             KV_FIELD(R, Reserved, bytes),
                                         });
    return l;
}

// Name is not marked secret, so its value carries no flag for whoever prints it.
const RecordLayout& verifytype() {
    using R = ::kvtocvl::verifytype;
    static const RecordLayout l = layout("verifytype", sizeof(R), {KV_FIELD(R, Name, padded_text)});
    return l;
}

const RecordLayout& passwordtype() {
    using R = ::kvtocvl::passwordtype;
    static const RecordLayout l = [] {
        RecordLayout r{"passwordtype", sizeof(R), {}};
        // The last argument marks all three elements as secret. It defaults to false, so leaving
        // it out would still compile and would drop the mark from the earlier passwords.
        add_text_array(r.fields, "Previous", offsetof(R, Previous), 3, sizeof(R::Previous[0]),
                       FieldKind::padded_text, true);
        r.fields.push_back(KV_FIELD(R, LastChange, unsigned_int));
        r.fields.push_back(KV_FIELD(R, TimesChanged, unsigned_int));
        r.fields.push_back(KV_FIELD(R, ExpireDate, unsigned_int));
        return r;
    }();
    return l;
}

// All counters are unsigned numbers, and so is FirstDateOn: a date is shown as the stored integer
// and not turned into a calendar date.
const RecordLayout& callerstattype() {
    using R = ::kvtocvl::callerstattype;
    static const RecordLayout l = layout("callerstattype", sizeof(R),
                                         {
                                             KV_FIELD(R, FirstDateOn, unsigned_int),
                                             KV_FIELD(R, NumSysopPages, unsigned_int),
                                             KV_FIELD(R, NumGroupChats, unsigned_int),
                                             KV_FIELD(R, NumComments, unsigned_int),
                                             KV_FIELD(R, Num300, unsigned_int),
                                             KV_FIELD(R, Num1200, unsigned_int),
                                             KV_FIELD(R, Num2400, unsigned_int),
                                             KV_FIELD(R, Num9600, unsigned_int),
                                             KV_FIELD(R, Num14400, unsigned_int),
                                             KV_FIELD(R, NumSecViol, unsigned_int),
                                             KV_FIELD(R, NumNotReg, unsigned_int),
                                             KV_FIELD(R, NumReachDnldLim, unsigned_int),
                                             KV_FIELD(R, NumFileNotFound, unsigned_int),
                                             KV_FIELD(R, NumPwrdErrors, unsigned_int),
                                             KV_FIELD(R, NumVerifyErrors, unsigned_int),
                                         });
    return l;
}

// The amounts are IEEE doubles, unlike the eight-byte totals in USERDAT, and the stored bytes do
// not reveal which format they are in. The value 1.0 ends in F0 3F (hex) here; read as a board
// real, those bytes give exponent 63 and a set sign bit, a tiny negative number. The kind in the
// table is therefore the only thing that keeps the two apart.
const RecordLayout& accounttype() {
    using R = ::kvtocvl::accounttype;
    static const RecordLayout l = layout("accounttype", sizeof(R),
                                         {
                                             KV_FIELD(R, StartingBalance, ieee_double),
                                             KV_FIELD(R, StartThisSession, ieee_double),
                                             KV_FIELD(R, DebitCall, ieee_double),
                                             KV_FIELD(R, DebitTime, ieee_double),
                                             KV_FIELD(R, DebitMsgRead, ieee_double),
                                             KV_FIELD(R, DebitMsgReadCapture, ieee_double),
                                             KV_FIELD(R, DebitMsgWrite, ieee_double),
                                             KV_FIELD(R, DebitMsgWriteEchoed, ieee_double),
                                             KV_FIELD(R, DebitMsgWritePrivate, ieee_double),
                                             KV_FIELD(R, DebitDownloadFile, ieee_double),
                                             KV_FIELD(R, DebitDownloadBytes, ieee_double),
                                             KV_FIELD(R, DebitGroupChat, ieee_double),
                                             KV_FIELD(R, DebitTPU, ieee_double),
                                             KV_FIELD(R, DebitSpecial, ieee_double),
                                             KV_FIELD(R, CreditUploadFile, ieee_double),
                                             KV_FIELD(R, CreditUploadBytes, ieee_double),
                                             KV_FIELD(R, CreditSpecial, ieee_double),
                                             KV_FIELD(R, DropSecLevel, signed_int),
                                         });
    return l;
}

}  // namespace layouts

}  // namespace kvtocvl
