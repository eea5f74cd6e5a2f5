// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, users (the link users), core, formats and platform.
#include "echo/area_list.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <vector>

#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

// The node's tag, kept in the node itself: list nodes stay where they are
// when spliced, so the builder keys on views of them.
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

AreaListBuilder::AreaListBuilder(RecordList<area2>& list) : list_(list.nodes()) {
    for (auto node = list_.begin(); node != list_.end(); ++node) {
        std::string_view tag = tag_of(*node);
        note_at_end(node, tag, exceeds_every_maximum(tag));
    }
}

bool AreaListBuilder::allocate_node(AreaNodes& holder) const {
    try {
        holder.emplace_back();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void AreaListBuilder::note_maximum(Maxima::iterator next_greater, AreaNodes::iterator node,
                                   std::string_view tag) {
    maxima_.emplace_hint(next_greater, tag, node);
}

bool AreaListBuilder::exceeds_every_maximum(std::string_view tag) const {
    return maxima_.empty() || maxima_.rbegin()->first < tag;
}

void AreaListBuilder::note_at_end(AreaNodes::iterator node, std::string_view tag, bool greatest) {
    if (greatest) {
        note_maximum(maxima_.end(), node, tag);
    } else {
        other_tags_.insert(tag);
    }
}

bool AreaListBuilder::is_stored(Maxima::iterator next_greater, std::string_view tag) const {
    if (next_greater != maxima_.begin() && std::prev(next_greater)->first == tag) {
        return true;
    }
    return other_tags_.contains(tag);
}

void AreaListBuilder::storeit2(AreaNodes& holder) {
    if (holder.empty()) {
        return;
    }
    std::string_view tag = tag_of(holder.front());
    // Every stored tag is at most the greatest maximum, so a greater one is
    // new; tags that arrive in order are each the greatest.
    const bool greatest = exceeds_every_maximum(tag);
    auto next_greater = greatest ? maxima_.end() : maxima_.upper_bound(tag);
    if (!greatest && is_stored(next_greater, tag)) {
        holder.clear();
        return;
    }
    auto node = holder.begin();
    if (is_passthru(*node)) {
        list_.splice(list_.end(), holder, node);
        note_at_end(node, tag, greatest);
        return;
    }
    list_.splice(next_greater == maxima_.end() ? list_.end() : next_greater->second, holder, node);
    note_maximum(next_greater, node, tag);  // greater than every tag in front of it
}

int read_echo_1522(RunContext& ctx, const KAVRIN_AREA& record, AreaNodes& holder,
                   std::uint16_t netmail, AreaListBuilder& builder) {
    area2& node = holder.front();
    AREA_STRUCT_1522& area = node.area;
    area.CVL_Conference = record.CVL_Conference;
    set_field(area.Area_Name, mailer_string(record.TagLen, record.Tag));
    area.Aka_index = 1;
    area.Origin_index = static_cast<std::uint16_t>(static_cast<std::int16_t>(record.OriginIndex));
    area.HighAscii = record.ConvertHighAscii == 1 ? 'C' : 'N';
    area.AllowPrivate = record.KeepPrivate == 1 ? 'Y' : 'N';
    area.AllowAttach = netmail != 0 ? 'Y' : 'N';
    node.KV_Area = record.KV_Area;
    node.LMR = record.HighMsg;

    list_area(ctx, node);
    builder.storeit2(holder);
    return 0;
}

// Conference numbers are 16 bits, so the stable sort is a counting sort: the
// nodes are counted per number, placed in a table in their new order, then
// spliced to the end of the list one after the other.
void resort(RecordList<area2>& list) {
    AreaNodes& nodes = list.nodes();
    std::uint16_t position = 0;
    std::vector<std::size_t> starts((std::size_t{1} << 16) + 1);
    for (area2& node : nodes) {
        node.index = ++position;
        ++starts[std::size_t{node.area.CVL_Conference} + 1];
    }
    for (std::size_t number = 1; number < starts.size(); ++number) {
        starts[number] += starts[number - 1];
    }
    std::vector<AreaNodes::iterator> order(nodes.size());
    for (auto node = nodes.begin(); node != nodes.end(); ++node) {
        order[starts[node->area.CVL_Conference]++] = node;
    }
    for (AreaNodes::iterator node : order) {
        nodes.splice(nodes.end(), nodes, node);
    }
}

}  // namespace kvtocvl
