// Builders for the mailer's records and NODE1.CFG, shared by the sample board
// and the tests; uses only formats.

#include "builders/mailer.h"

#include "formats/node1_cfg.h"

namespace kvtocvl::builders {

// Turns plain values into the mailer's fixed-layout records, one builder per record type. A
// builder starts from a value-initialised record, so a field it does not set stays zero, and
// strings go in through set_mailer, which writes the length byte and the characters together.
// Node1::bytes has no struct to fill: it lays down a background, writes words and strings at the
// offsets of node1_cfg.h, and cuts the result to the wanted size. The builders share no state, so
// the order of calls does not matter.
KAVRIN_TRANSLATE translation(const std::string& real, const std::string& translated,
                             const std::string& note) {
    KAVRIN_TRANSLATE record{};
    set_mailer(record.RealNumberLen, record.RealNumber, real);
    set_mailer(record.TranNumberLen, record.TranNumber, translated);
    set_mailer(record.DiscripLen, record.Descrip, note);
    return record;
}

KAVRIN_FREQ_PATH path_entry(const std::string& path, const std::string& password) {
    KAVRIN_FREQ_PATH record{};
    // Must be set explicitly: the zero left by the initialiser would name conference 0, which is a
    // real conference.
    record.CVL_Conference = kNoConference;
    set_mailer(record.PathLen, record.Path, path);
    set_mailer(record.PwdLen, record.Pwd, password);
    record.Secured = password.empty() ? 0 : 1;
    return record;
}

KAVRIN_FREQ_PATH conference_entry(std::uint16_t conference) {
    KAVRIN_FREQ_PATH record{};
    record.CVL_Conference = conference;
    return record;
}

KAVRIN_FREQ_MAGIC magic_entry(const std::string& magic, const std::vector<std::string>& names,
                              const std::string& password) {
    KAVRIN_FREQ_MAGIC record{};
    set_mailer(record.MagicLen, record.Magic, magic);
    // The two arrays pair by index, so both must list the slots in the same order. The second
    // holds pointers to whole arrays, because set_mailer deduces the field size from the type and
    // would not accept a plain char pointer.
    u8* lengths[] = {&record.Name1Len, &record.Name2Len, &record.Name3Len, &record.Name4Len,
                     &record.Name5Len};
    char(*fields[])[80] = {&record.Name1, &record.Name2, &record.Name3, &record.Name4,
                           &record.Name5};
    // Names after the fifth are dropped without notice; with fewer than five, the remaining slots
    // keep a zero length.
    for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
        set_mailer(*lengths[i], *fields[i], names[i]);
    }
    set_mailer(record.PwdLen, record.Pwd, password);
    record.Secured = password.empty() ? 0 : 1;
    return record;
}

KAVRIN_PRIVATE_NL private_nodelist(const std::string& name, const std::string& diff,
                                   std::uint16_t zone, std::uint16_t net) {
    KAVRIN_PRIVATE_NL record{};
    set_mailer(record.NodeLNameLen, record.NodeLName, name);
    set_mailer(record.NodediffNameLen, record.NodediffName, diff);
    record.Zone = zone;
    record.Net = net;
    // The one zone argument fills both fields; a record in which they differ has to be changed
    // after the call.
    record.DefaultZone = zone;
    return record;
}

KAVRIN_ORIGIN origin_line(const std::string& text, char rest) {
    KAVRIN_ORIGIN record{};
    set_mailer(record.OriginLen, record.Origin, text, rest);
    return record;
}

KAVRIN_AREA echo_area(const EchoArea& area) {
    KAVRIN_AREA record{};
    record.CVL_Conference = area.conference;
    record.KV_Area = area.kv_area;
    set_mailer(record.TagLen, record.Tag, area.tag, area.rest);
    record.HighMsg = area.high_msg;
    record.SecurityLevel = area.security_level;
    record.ConvertHighAscii = area.convert_high_ascii ? 1 : 0;
    record.ImportSeenBy = area.import_seen_by ? 1 : 0;
    record.KeepPrivate = area.keep_private ? 1 : 0;
    record.OriginIndex = area.origin;
    record.Group = area.group;
    return record;
}

KAVRIN_AKA alias(const FIDOADR& address, const std::string& domain, char rest) {
    KAVRIN_AKA record{};
    record.Akazone = address.zone;
    record.Akanet = address.net;
    record.Akanode = address.node;
    record.Akapoint = address.point;
    set_mailer(record.DomainLen, record.Domain, domain, rest);
    return record;
}

KAVRIN_USER link_record(const LinkRecord& link) {
    KAVRIN_USER record{};
    record.zone = link.address.zone;
    record.net = link.address.net;
    record.node = link.address.node;
    record.point = link.address.point;
    record.akazone = link.aka.zone;
    record.akanet = link.aka.net;
    record.akanode = link.aka.node;
    record.akapoint = link.aka.point;
    // An area number is used as the bit number itself, not less one: area 10 sets bit 2 of byte 1.
    // set_bit checks no bounds, so the numbers must fit the map.
    for (unsigned area : link.areas) {
        set_bit(record.selected_conferences, area);
    }
    record.security_level = link.security_level;
    set_mailer(record.AreaFixPwdLen, record.AreaFixPwd, link.areafix, link.rest);
    set_mailer(record.SessionPwdLen, record.SessionPwd, link.session, link.rest);
    set_mailer(record.PacketPwdLen, record.PacketPwd, link.packet, link.rest);
    set_mailer(record.SysopNameLen, record.SysopNam, link.sysop, link.rest);
    return record;
}

namespace {

constexpr std::size_t kNode1NameField = 12;       // the nodelist and nodediff names
constexpr std::size_t kNode1DirectoryField = 80;  // the nodelist directory

void put_word(Bytes& bytes, std::uint64_t offset, std::uint16_t value) {
    // Low byte first whatever the host's byte order: 234 is stored as EA 00.
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The length byte and the text; a text longer than the field runs on.
void put_string(Bytes& bytes, std::uint64_t offset, std::size_t field_size, const std::string& text,
                char rest) {
    // The offset is that of the length byte; field_size counts only the characters after it.
    bytes[offset] = static_cast<std::uint8_t>(text.size());
    std::memcpy(bytes.data() + offset + 1, text.data(), text.size());
    // Fills from the end of the text to the end of the field: "NODELIST" in a field of 12 gets
    // four filler bytes, at offset + 9 to offset + 12. With a zero rest the background stays
    // visible there.
    for (std::size_t i = text.size(); rest != '\0' && i < field_size; ++i) {
        bytes[offset + 1 + i] = static_cast<std::uint8_t>(rest);
    }
}

}  // namespace

Bytes Node1::bytes() const {
    // Even when size is small, the buffer has room for a length byte and 255 characters at the
    // directory's offset, so the writes below need no checks against size.
    Bytes bytes(std::max<std::size_t>(size, node1::kNodelistDirectory + 256), background);
    put_word(bytes, node1::kMainAddress, main_address.zone);
    put_word(bytes, node1::kMainAddress + 2, main_address.net);
    put_word(bytes, node1::kMainAddress + 4, main_address.node);
    put_word(bytes, node1::kMainAddress + 6, main_address.point);
    put_string(bytes, node1::kNodelistName, kNode1NameField, nodelist_name, rest);
    put_string(bytes, node1::kNodediffName, kNode1NameField, nodediff_name, rest);
    put_word(bytes, node1::kBadConference, bad_conference);
    put_word(bytes, node1::kNetmailConference, netmail_conference);
    put_string(bytes, node1::kNodelistDirectory, kNode1DirectoryField, nodelist_directory, rest);
    // A small size gives a file that ends before the later fields; otherwise the buffer already
    // has this length and nothing changes.
    bytes.resize(size);
    return bytes;
}

}  // namespace kvtocvl::builders
