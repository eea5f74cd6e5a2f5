// The area list: nodes in one vector in list order, linked by their places
// while areas are stored in tag order.
// Core layer: uses core, formats and platform.
#include "core/area_list.h"

#include <algorithm>
#include <cstring>
#include <functional>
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

// Room for `size` elements, growing by doubling.
template <typename T>
void make_room(std::vector<T>& elements, std::size_t size) {
    if (elements.capacity() < size) {
        elements.reserve(std::max(size, 2 * elements.capacity()));
    }
}

}  // namespace

bool AreaList::TagLess::operator()(Index a, Index b) const {
    return tag_of((*nodes)[a]) < tag_of((*nodes)[b]);
}
bool AreaList::TagLess::operator()(std::string_view a, Index b) const {
    return a < tag_of((*nodes)[b]);
}
bool AreaList::TagLess::operator()(Index a, std::string_view b) const {
    return tag_of((*nodes)[a]) < b;
}
std::size_t AreaList::TagHash::operator()(Index node) const {
    return std::hash<std::string_view>{}(tag_of((*nodes)[node]));
}
bool AreaList::TagEqual::operator()(Index a, Index b) const {
    return tag_of((*nodes)[a]) == tag_of((*nodes)[b]);
}

// The sets live in the pool and go with it: their nodes are never taken
// apart one by one.
AreaList::TagIndex::TagIndex(const std::vector<area2>& nodes)
    : maxima(*new (pool.allocate(sizeof(std::pmr::set<Index, TagLess>),
                                 alignof(std::pmr::set<Index, TagLess>)))
                 std::pmr::set<Index, TagLess>(TagLess{&nodes}, &pool)),
      other_tags(*new (pool.allocate(sizeof(std::pmr::unordered_set<Index, TagHash, TagEqual>),
                                     alignof(std::pmr::unordered_set<Index, TagHash, TagEqual>)))
                     std::pmr::unordered_set<Index, TagHash, TagEqual>(0, TagHash{&nodes},
                                                                       TagEqual{&nodes}, &pool)) {}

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

void AreaList::reserve(std::size_t nodes) {
    try {
        vector_.reserve(nodes);
        links_.next.reserve(nodes);
        links_.prev.reserve(nodes);
    } catch (const std::bad_alloc&) {
        // the vectors grow as the nodes come
    }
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
    drop_pending();  // the last new node was never stored
    if (!memory_.admit()) {
        return nullptr;
    }
    try {
        link_nodes();
        make_room(links_.next, count_ + 1);
        make_room(links_.prev, count_ + 1);
        clear(vector_.emplace_back());
    } catch (const std::bad_alloc&) {
        memory_.give_back(1);
        return nullptr;
    }
    pending_live_ = true;
    return &vector_.back();
}

void AreaList::store_in_tag_order() {
    if (!pending_live_) {
        return;
    }
    const auto node = static_cast<Index>(count_);
    TagIndex& tags = *tags_;
    const std::string_view stored_tag = tag(node);
    // Every stored tag is at most the greatest maximum, so a greater one is
    // new; tags that arrive in order are each the greatest.
    const bool greatest = exceeds_every_maximum(stored_tag);
    auto next_greater = greatest ? tags.maxima.end() : tags.maxima.upper_bound(stored_tag);
    if (!greatest &&
        ((next_greater != tags.maxima.begin() && tag(*std::prev(next_greater)) == stored_tag) ||
         tags.other_tags.contains(node))) {
        drop_pending();  // an area of this tag is stored: this one is dropped
        return;
    }
    pending_live_ = false;
    // Reserved by new_node(): these cannot throw.
    links_.next.push_back(kNone);
    links_.prev.push_back(kNone);
    ++count_;
    if (is_passthru(vector_[node])) {
        link_at_end(node);
        note_at_end(node, greatest);
        return;
    }
    if (next_greater == tags.maxima.end()) {
        link_at_end(node);
    } else {
        link_before(node, *next_greater);
    }
    tags.maxima.emplace_hint(next_greater, node);  // greater than every tag in front of it
}

void AreaList::release() {
    drop_pending();
    memory_.give_back(count_);
    count_ = 0;
    std::vector<area2>().swap(vector_);
    links_ = Links{};
    tags_.reset();
    linked_ = false;
}

void AreaList::drop_pending() const {
    if (pending_live_) {
        vector_.pop_back();
        memory_.give_back(1);
        pending_live_ = false;
    }
}

std::string_view AreaList::tag(Index node) const {
    return tag_of(vector_[node]);
}

void AreaList::link_at_end(Index node) {
    links_.prev[node] = links_.tail;
    (links_.tail != kNone ? links_.next[links_.tail] : links_.head) = node;
    links_.tail = node;
}

void AreaList::link_before(Index node, Index next) {
    links_.next[node] = next;
    links_.prev[node] = links_.prev[next];
    (links_.prev[next] != kNone ? links_.next[links_.prev[next]] : links_.head) = node;
    links_.prev[next] = node;
}

void AreaList::note_at_end(Index node, bool greatest) {
    if (greatest) {
        tags_->maxima.emplace_hint(tags_->maxima.end(), node);
    } else {
        tags_->other_tags.insert(node);
    }
}

bool AreaList::exceeds_every_maximum(std::string_view stored_tag) const {
    return tags_->maxima.empty() || tag(*tags_->maxima.rbegin()) < stored_tag;
}

void AreaList::link_nodes() {
    if (linked_) {
        return;
    }
    tags_ = std::make_unique<TagIndex>(vector_);
    // The links keep the room reserve() gave them.
    links_.head = kNone;
    links_.tail = kNone;
    links_.next.assign(count_, kNone);
    links_.prev.assign(count_, kNone);
    for (Index node = 0; node < count_; ++node) {
        link_at_end(node);
        note_at_end(node, exceeds_every_maximum(tag(node)));
    }
    linked_ = true;
}

// The node that belongs at each place is found by walking the links.
void AreaList::gather_nodes() const {
    if (!linked_) {
        return;
    }
    drop_pending();
    tags_.reset();
    std::vector<Index> source = std::move(links_.prev);  // of each place, from here on
    Index place = 0;
    for (Index node = links_.head; node != kNone; node = links_.next[node]) {
        source[place++] = node;
    }
    links_ = Links{};
    linked_ = false;
    put_in_order(vector_, source);
}

void AreaList::reorder(std::vector<std::uint32_t>& source) {
    put_in_order(nodes(), source);
}

// Each cycle of the permutation is followed once, one node held aside, so
// that every node moves once and no second vector is needed.
void AreaList::put_in_order(std::vector<area2>& nodes, std::vector<Index>& source) {
    for (Index start = 0; start < nodes.size(); ++start) {
        if (source[start] == start || source[start] == kNone) {
            continue;
        }
        const area2 held = nodes[start];
        Index at = start;
        while (source[at] != start) {
            const Index from = source[at];
            nodes[at] = nodes[from];
            source[at] = kNone;  // in place
            at = from;
        }
        nodes[at] = held;
        source[at] = kNone;
    }
}

}  // namespace kvtocvl
