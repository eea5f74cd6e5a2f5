// The area list: mailer areas to area2 nodes kept in tag order
// (storeit2), and the re-sort by conference (resort).
// Echo layer: uses echo, users (the link users), core, formats and platform.
#include "echo/area_list.h"

#include "formats/text_fields.h"

namespace kvtocvl {

namespace {

std::string tag_of(const area2& node) {
    return field_text(node.area.Area_Name);
}

}  // namespace

AreaListBuilder::AreaListBuilder(RecordList<area2>& list) : list_(list.nodes()) {
    for (auto node = list_.begin(); node != list_.end(); ++node) {
        std::string tag = tag_of(*node);
        stored_tags_.insert(tag);
        if (maxima_.empty() || maxima_.rbegin()->first < tag) {
            note_maximum(node, tag);
        }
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

void AreaListBuilder::note_maximum(AreaNodes::iterator node, const std::string& tag) {
    maxima_.emplace(tag, node);
}

void AreaListBuilder::storeit2(AreaNodes& holder) {
    if (holder.empty()) {
        return;
    }
    std::string tag = tag_of(holder.front());
    if (!stored_tags_.insert(tag).second) {
        holder.clear();
        return;
    }
    auto node = holder.begin();
    bool greatest = maxima_.empty() || maxima_.rbegin()->first < tag;
    if (is_passthru(*node)) {
        list_.splice(list_.end(), holder, node);
    } else {
        auto next_greater = maxima_.upper_bound(tag);
        list_.splice(next_greater == maxima_.end() ? list_.end() : next_greater->second, holder,
                     node);
        greatest = true;  // greater than every tag in front of it
    }
    if (greatest) {
        note_maximum(node, tag);
    }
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

    ctx.out.print("%-60s ", area.Area_Name);
    if (is_passthru(node)) {
        ctx.out.print("Passthru\r");
    } else {
        ctx.out.print("%8u\r", static_cast<unsigned>(area.CVL_Conference));
    }
    builder.storeit2(holder);
    return 0;
}

void resort(RecordList<area2>& list) {
    std::uint16_t position = 0;
    for (area2& node : list) {
        node.index = ++position;
    }
    list.nodes().sort([](const area2& a, const area2& b) {
        return a.area.CVL_Conference < b.area.CVL_Conference;
    });
}

}  // namespace kvtocvl
