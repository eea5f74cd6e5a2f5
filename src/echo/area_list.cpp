// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, core, formats and platform.
#include "echo/area_list.h"

#include <cstring>
#include <utility>
#include <vector>

#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

// The listing line "%-60s Passthru\r" or "%-60s %8u\r" (the conference), put
// together without a format: there is one for every area. `tag` is the
// node's, at most 59 characters and no NUL, so the line is always 70 bytes.
void list_area(RunContext& ctx, std::string_view tag, std::uint16_t conference) {
    constexpr std::size_t kColumn = 60;
    constexpr std::size_t kNumberWidth = 8;
    char line[kColumn + 1 + kNumberWidth + 1];
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, tag.data(), tag.size());
    char* number = line + kColumn + 1;
    if (conference == kPassthruConference) {
        std::memcpy(number, "Passthru", kNumberWidth);
    } else {
        char* digit = number + kNumberWidth;  // right-aligned, five digits at most
        unsigned rest = conference;
        do {
            *--digit = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest != 0);
    }
    line[sizeof line - 1] = '\r';
    ctx.out.write(std::string_view(line, sizeof line));
}

}  // namespace

int read_echo_1522(RunContext& ctx, const KAVRIN_AREA& record, area2& node, std::uint16_t netmail) {
    AREA_STRUCT_1522& area = node.area;
    area.CVL_Conference = record.CVL_Conference;
    // The tag as the node keeps it: up to its first NUL, cut to leave room
    // for the NUL that ends it.
    const std::string_view tag =
        mailer_view(record.TagLen, record.Tag).substr(0, sizeof area.Area_Name - 1);
    set_field(area.Area_Name, tag);
    area.Aka_index = 1;
    area.Origin_index = static_cast<std::uint16_t>(static_cast<std::int16_t>(record.OriginIndex));
    area.HighAscii = record.ConvertHighAscii == 1 ? 'C' : 'N';
    area.AllowPrivate = record.KeepPrivate == 1 ? 'Y' : 'N';
    area.AllowAttach = netmail != 0 ? 'Y' : 'N';
    node.KV_Area = record.KV_Area;
    node.LMR = record.HighMsg;

    list_area(ctx, tag, record.CVL_Conference);
    storeit2(ctx.area2_list);
    return 0;
}

// Conference numbers are 16 bits, so the stable sort is a counting sort: the
// nodes are counted per number, which gives each place the entry that goes
// there. The conferences are read from the nodes once.
void resort(AreaList& list) {
    const std::vector<area2>& nodes = list.nodes();
    std::vector<std::uint16_t> conferences(nodes.size());
    std::vector<std::uint32_t> starts((std::size_t{1} << 16) + 1);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        conferences[i] = nodes[i].area.CVL_Conference;
        ++starts[std::size_t{conferences[i]} + 1];
    }
    for (std::size_t number = 1; number < starts.size(); ++number) {
        starts[number] += starts[number - 1];
    }
    std::vector<AREA_INDEX_ENTRY> order(nodes.size());
    std::uint16_t position = 0;
    for (const std::uint16_t conference : conferences) {
        order[starts[conference]++] = AREA_INDEX_ENTRY{conference, ++position};
    }
    list.set_by_conference(std::move(order));
}

}  // namespace kvtocvl
