// The area list: nodes in one vector in list order; areas stored in tag
// order are appended as they come and put in their places at the next walk.
// Core layer: uses core, formats and platform.
#include "core/area_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <numeric>
#include <string_view>
#include <type_traits>

namespace kvtocvl {

namespace {

static_assert(std::is_trivially_copyable_v<area2>);

using Index = std::uint32_t;  // of a node in the vector
constexpr Index kNone = ~Index{0};

// The node's tag, kept in the node itself.
std::string_view tag_of(const area2& node) {
    return {node.area.Area_Name, strnlen(node.area.Area_Name, sizeof node.area.Area_Name)};
}

bool is_passthru(const area2& node) {
    return node.area.CVL_Conference == kPassthruConference;
}

// Puts the node at place source[p] at place p, for every p. Each cycle of
// the permutation is followed once, one node held aside, so that every node
// moves once and no second vector is needed.
void put_in_order(std::vector<area2>& nodes, std::vector<Index>& source) {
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

// Where the nodes go when each, in the order they stand, is stored in tag
// order in turn; the first `listed` of them are the list's own, in list
// order already, and are never dropped.
//
// The first node whose tag is greater than a tag t is always a left-to-right
// maximum of the list (a node whose tag is greater than every tag in front
// of it): a conference area goes in front of such a node and becomes a
// maximum itself, and a passthru area goes to the tail, behind the greatest
// tag there. So the list is its maxima in tag order; behind each maximum,
// the passthru areas that came while it was the greatest, in the order they
// came; and in front of each maximum, the conference areas that came when a
// greater tag was stored already and whose tags lie between it and the
// maximum before it, in tag order. The maxima are met in tag order: only the
// other nodes, few on a board whose areas come in tag order, are sorted.
class Placement {
  public:
    Placement(const std::vector<area2>& nodes, std::size_t listed)
        : nodes_(nodes), listed_(listed) {
        take_maxima();
        drop_repeated_tags();
        place();
    }

    // The nodes in list order, then the dropped ones.
    std::vector<Index>& source() { return source_; }
    std::size_t kept() const { return kept_; }
    bool moves_nothing() const { return others_.empty() && dropped_.empty(); }

  private:
    // A node that is not a maximum. `behind` is the maximum that was the
    // greatest when it came; a conference area goes in front of `before`.
    struct Other {
        std::string_view tag;
        Index node;
        Index behind;
        bool conference;
        bool dropped = false;
        Index before = kNone;
    };

    // The first 16 bytes of a tag, zero-padded, as two numbers that compare
    // as the bytes do: most tags differ in them, and the sort then needs
    // the tags themselves only for the rest.
    struct SortKey {
        std::uint64_t high;
        std::uint64_t low;
        Index other;
    };

    static std::uint64_t big_endian(const unsigned char* bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            value = value << 8 | bytes[i];
        }
        return value;
    }

    SortKey sort_key(Index other) const {
        unsigned char prefix[16] = {};
        const std::string_view stored = others_[other].tag;
        std::memcpy(prefix, stored.data(), std::min(stored.size(), sizeof prefix));
        return {big_endian(prefix), big_endian(prefix + 8), other};
    }

    std::string_view tag(Index node) const { return tag_of(nodes_[node]); }
    bool droppable(Index node) const { return node >= listed_; }

    void take_maxima() {
        maxima_.reserve(nodes_.size());
        std::string_view greatest;
        for (Index node = 0; node < nodes_.size(); ++node) {
            const std::string_view stored = tag(node);
            if (maxima_.empty() || greatest < stored) {
                maxima_.push_back(node);
                greatest = stored;
            } else if (droppable(node) && stored == greatest) {
                dropped_.push_back(node);
            } else {
                const bool conference = droppable(node) && !is_passthru(nodes_[node]);
                others_.push_back(
                    {stored, node, static_cast<Index>(maxima_.size() - 1), conference});
            }
        }
    }

    // The other nodes by tag, of equal tags as they came.
    void sort_others() {
        std::vector<SortKey> keys;
        keys.reserve(others_.size());
        for (Index other = 0; other < others_.size(); ++other) {
            keys.push_back(sort_key(other));
        }
        std::stable_sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) {
            if (a.high != b.high || a.low != b.low) {
                return a.high != b.high ? a.high < b.high : a.low < b.low;
            }
            return others_[a.other].tag < others_[b.other].tag;
        });
        by_tag_.reserve(keys.size());
        for (const SortKey& key : keys) {
            by_tag_.push_back(key.other);
        }
    }

    // Of the nodes of one tag the first stays. A maximum came before every
    // node of its tag that is not a maximum, being the first greater than
    // the tags before it; of the others the first is found by sorting them.
    // The sorted others and the maxima, both in tag order, are walked
    // together (each search starting where the last one ended), which also
    // finds the maximum each goes in front of.
    void drop_repeated_tags() {
        sort_others();
        std::size_t m = 0;  // the first maximum not less than the last tag
        std::string_view previous;
        for (std::size_t k = 0; k < by_tag_.size(); ++k) {
            Other& other = others_[by_tag_[k]];
            m = static_cast<std::size_t>(
                std::lower_bound(
                    maxima_.begin() + static_cast<std::ptrdiff_t>(m), maxima_.end(), other.tag,
                    [this](Index maximum, std::string_view t) { return tag(maximum) < t; }) -
                maxima_.begin());
            const bool equal = m < maxima_.size() && tag(maxima_[m]) == other.tag;
            const std::size_t greater = equal ? m + 1 : m;
            other.before = greater < maxima_.size() ? maxima_[greater] : kNone;
            if (droppable(other.node) && (equal || (k > 0 && other.tag == previous))) {
                other.dropped = true;
                dropped_.push_back(other.node);
            }
            previous = other.tag;
        }
    }

    // The maxima in order, each with the conference areas in front of it
    // (in tag order) and the passthru areas behind it (as they came).
    void place() {
        source_.reserve(nodes_.size());
        std::size_t next_conference = 0;  // in by_tag_
        std::size_t next_other = 0;       // in others_
        for (Index m = 0; m < maxima_.size(); ++m) {
            for (; next_conference < by_tag_.size(); ++next_conference) {
                const Other& other = others_[by_tag_[next_conference]];
                if (!other.conference || other.dropped) {
                    continue;
                }
                if (other.before != maxima_[m]) {
                    break;
                }
                source_.push_back(other.node);
            }
            source_.push_back(maxima_[m]);
            for (; next_other < others_.size() && others_[next_other].behind == m; ++next_other) {
                const Other& other = others_[next_other];
                if (!other.conference && !other.dropped) {
                    source_.push_back(other.node);
                }
            }
        }
        kept_ = source_.size();
        source_.insert(source_.end(), dropped_.begin(), dropped_.end());
    }

    const std::vector<area2>& nodes_;
    const std::size_t listed_;
    std::vector<Index> maxima_;  // in the order they came, which is tag order
    std::vector<Other> others_;  // in the order they came
    std::vector<Index> by_tag_;  // others_ by tag, of equal tags as they came
    std::vector<Index> dropped_;
    std::vector<Index> source_;
    std::size_t kept_ = 0;
};

}  // namespace

AreaList::AreaList(Memory& memory) : memory_(memory) {}

AreaList::~AreaList() {
    release();
}

std::vector<area2>& AreaList::nodes() {
    place_stored();
    return vector_;
}

const std::vector<area2>& AreaList::nodes() const {
    place_stored();
    return vector_;
}

void AreaList::reserve(std::size_t nodes) {
    try {
        vector_.reserve(nodes);
    } catch (const std::bad_alloc&) {
        // the vector grows as the nodes come
    }
}

area2* AreaList::append() {
    if (!memory_.admit()) {
        return nullptr;
    }
    try {
        place_stored();
        by_conference_.clear();
        vector_.emplace_back();  // value-initialised: zero-filled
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
        by_conference_.clear();
        vector_.emplace_back();  // value-initialised: zero-filled
    } catch (const std::bad_alloc&) {
        memory_.give_back(1);
        return nullptr;
    }
    pending_live_ = true;
    return &vector_.back();
}

void AreaList::store_in_tag_order() {
    if (pending_live_) {
        pending_live_ = false;
        ++stored_;
    }
}

void AreaList::release() {
    memory_.give_back(count_ + stored_ + (pending_live_ ? 1 : 0));
    count_ = 0;
    stored_ = 0;
    pending_live_ = false;
    std::vector<area2>().swap(vector_);
    std::vector<AREA_INDEX_ENTRY>().swap(by_conference_);
}

void AreaList::drop_pending() const {
    if (pending_live_) {
        vector_.pop_back();
        memory_.give_back(1);
        pending_live_ = false;
    }
}

void AreaList::place_stored() const {
    drop_pending();
    if (stored_ == 0) {
        return;
    }
    Placement placement(vector_, count_);  // the one part that may throw
    const std::size_t dropped = vector_.size() - placement.kept();
    if (!placement.moves_nothing()) {
        put_in_order(vector_, placement.source());
    }
    vector_.erase(vector_.begin() + static_cast<std::ptrdiff_t>(placement.kept()), vector_.end());
    memory_.give_back(dropped);
    count_ = vector_.size();
    stored_ = 0;
}

}  // namespace kvtocvl
