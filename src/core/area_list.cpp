// The area list: nodes in one vector in list order, linked in chunks of
// slots while areas are stored in tag order.
// Core layer: uses core, formats and platform.
#include "core/area_list.h"

#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

namespace kvtocvl {

namespace {

static_assert(std::is_trivially_copyable_v<area2>);

void clear(area2& node) {
    std::memset(static_cast<void*>(&node), 0, sizeof node);
}

// The node's tag, kept in the node itself.
std::string_view tag_of(const area2& node) {
    return {node.area.Area_Name, strnlen(node.area.Area_Name, sizeof node.area.Area_Name)};
}

bool is_passthru(const area2& node) {
    return node.area.CVL_Conference == kPassthruConference;
}

}  // namespace

AreaList::AreaList(Memory& memory) : memory_(memory) {}

AreaList::~AreaList() {
    release();
}

std::vector<area2>& AreaList::nodes() {
    gather_nodes();
    return vector_;
}

const std::vector<area2>& AreaList::nodes() const {
    gather_nodes();
    return vector_;
}

area2* AreaList::append() {
    if (!memory_.admit()) {
        return nullptr;
    }
    try {
        gather_nodes();
        clear(vector_.emplace_back());
    } catch (const std::bad_alloc&) {
        memory_.give_back(1);
        return nullptr;
    }
    ++count_;
    return &vector_.back();
}

area2* AreaList::new_node() {
    if (pending_live_) {
        memory_.give_back(1);  // the last new node was never stored
        pending_live_ = false;
    }
    if (!memory_.admit()) {
        return nullptr;
    }
    try {
        link_nodes();
        if (!pending_) {
            pending_ = std::make_unique<area2>();
        }
    } catch (const std::bad_alloc&) {
        memory_.give_back(1);
        return nullptr;
    }
    pending_live_ = true;
    clear(*pending_);
    return pending_.get();
}

void AreaList::store_in_tag_order() {
    if (!pending_live_) {
        return;
    }
    pending_live_ = false;
    const area2& node = *pending_;
    TagIndex& tags = *tags_;
    const std::string_view stored_tag = tag_of(node);
    // Every stored tag is at most the greatest maximum, so a greater one is
    // new; tags that arrive in order are each the greatest.
    const bool greatest = exceeds_every_maximum(stored_tag);
    auto next_greater = greatest ? tags.maxima.end() : tags.maxima.upper_bound(stored_tag);
    if (!greatest &&
        ((next_greater != tags.maxima.begin() && std::prev(next_greater)->first == stored_tag) ||
         tags.other_tags.contains(stored_tag))) {
        memory_.give_back(1);  // an area of this tag is stored: this one is dropped
        return;
    }
    Slot* slot = new_slot();
    slot->node = node;
    const std::string_view tag = tag_of(slot->node);  // the slot's own, for the index
    ++count_;
    if (is_passthru(slot->node)) {
        link_at_end(slot);
        note_at_end(slot, tag, greatest);
        return;
    }
    if (next_greater == tags.maxima.end()) {
        link_at_end(slot);
    } else {
        link_before(slot, next_greater->second);
    }
    tags.maxima.emplace_hint(next_greater, tag, slot);  // greater than every tag in front of it
}

void AreaList::release() {
    memory_.give_back(count_ + (pending_live_ ? 1 : 0));
    count_ = 0;
    pending_live_ = false;
    pending_.reset();
    std::vector<area2>().swap(vector_);
    chunks_.clear();
    slots_used_ = 0;
    head_ = nullptr;
    tail_ = nullptr;
    tags_.reset();
    linked_ = false;
}

AreaList::Slot* AreaList::new_slot() {
    if (chunks_.empty() || slots_used_ == kChunkSlots) {
        chunks_.push_back(std::unique_ptr<Slot[]>(new Slot[kChunkSlots]));
        slots_used_ = 0;
    }
    Slot* slot = &chunks_.back()[slots_used_++];
    slot->next = nullptr;
    slot->prev = nullptr;
    return slot;
}

void AreaList::link_at_end(Slot* slot) {
    slot->prev = tail_;
    (tail_ != nullptr ? tail_->next : head_) = slot;
    tail_ = slot;
}

void AreaList::link_before(Slot* slot, Slot* next) {
    slot->next = next;
    slot->prev = next->prev;
    (next->prev != nullptr ? next->prev->next : head_) = slot;
    next->prev = slot;
}

void AreaList::note_at_end(Slot* slot, std::string_view tag, bool greatest) {
    if (greatest) {
        tags_->maxima.emplace_hint(tags_->maxima.end(), tag, slot);
    } else {
        tags_->other_tags.insert(tag);
    }
}

bool AreaList::exceeds_every_maximum(std::string_view tag) const {
    return tags_->maxima.empty() || tags_->maxima.rbegin()->first < tag;
}

void AreaList::link_nodes() {
    if (linked_) {
        return;
    }
    tags_ = std::make_unique<TagIndex>();
    for (const area2& node : vector_) {
        Slot* slot = new_slot();
        slot->node = node;
        link_at_end(slot);
        const std::string_view tag = tag_of(slot->node);
        note_at_end(slot, tag, exceeds_every_maximum(tag));
    }
    std::vector<area2>().swap(vector_);
    linked_ = true;
}

void AreaList::gather_nodes() const {
    if (!linked_) {
        return;
    }
    std::vector<area2> gathered;
    gathered.reserve(count_);
    for (const Slot* slot = head_; slot != nullptr; slot = slot->next) {
        gathered.push_back(slot->node);
    }
    vector_.swap(gathered);
    tags_.reset();
    chunks_.clear();
    slots_used_ = 0;
    head_ = nullptr;
    tail_ = nullptr;
    linked_ = false;
}

}  // namespace kvtocvl
