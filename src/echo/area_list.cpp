// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, core, formats and platform.
#include "echo/area_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

// The node's tag, up to its NUL.
std::string_view tag_of(const area2& node) {
    return {node.area.Area_Name, strnlen(node.area.Area_Name, sizeof node.area.Area_Name)};
}

// The listing line "%-60s Passthru\r" or "%-60s %8u\r" (the conference), put
// together without a format: there is one for every area.
void list_area(RunContext& ctx, const area2& node) {
    constexpr std::size_t kColumn = 60;
    constexpr std::size_t kNumberWidth = 8;
    char line[kColumn + 1 + kNumberWidth + 1];
    const std::string_view tag = tag_of(node);  // at most 59 characters
    char* end = std::copy(tag.begin(), tag.end(), line);
    end = std::fill_n(end, kColumn - tag.size(), ' ');
    *end++ = ' ';
    if (is_passthru(node)) {
        end = std::copy_n("Passthru", 8, end);
    } else {
        char number[kNumberWidth];
        const unsigned conference = node.area.CVL_Conference;
        auto [digits_end, error] = std::to_chars(number, number + sizeof number, conference);
        (void)error;  // five digits at most
        const auto digits = static_cast<std::size_t>(digits_end - number);
        end = std::fill_n(end, kNumberWidth - digits, ' ');
        end = std::copy(number, digits_end, end);
    }
    *end++ = '\r';
    ctx.out.write(std::string_view(line, static_cast<std::size_t>(end - line)));
}

}  // namespace

int read_echo_1522(RunContext& ctx, const KAVRIN_AREA& record, area2& node, std::uint16_t netmail) {
    AREA_STRUCT_1522& area = node.area;
    area.CVL_Conference = record.CVL_Conference;
    set_field(area.Area_Name, mailer_view(record.TagLen, record.Tag));
    area.Aka_index = 1;
    area.Origin_index = static_cast<std::uint16_t>(static_cast<std::int16_t>(record.OriginIndex));
    area.HighAscii = record.ConvertHighAscii == 1 ? 'C' : 'N';
    area.AllowPrivate = record.KeepPrivate == 1 ? 'Y' : 'N';
    area.AllowAttach = netmail != 0 ? 'Y' : 'N';
    node.KV_Area = record.KV_Area;
    node.LMR = record.HighMsg;

    list_area(ctx, node);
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
