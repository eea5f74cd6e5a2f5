// Registers a link user in the conferences of its echo areas, with the
// areas' high message numbers as last-message-read numbers.
// Users layer: uses core (run context, area index), formats and platform.
#include "users/registration.h"

#include <algorithm>

#include "formats/board_records.h"
#include "formats/mbf.h"

namespace kvtocvl {

namespace {

// Bit 0 is the lowest bit of byte 0: bit 10 sets mask 0x04 in byte 1. Nothing checks the bitmap's
// size, so the caller keeps `bit` in range.
void set_bit(u8* bitmap, std::uint32_t bit) {
    bitmap[bit / 8] = static_cast<u8>(bitmap[bit / 8] | (1u << (bit % 8)));
}

void register_conference(std::uint32_t cvlconf, const area2& area, USERDAT& user,
                         ExtendedRegistration& extended) {
    if (cvlconf < kBaseConferences) {
        set_bit(user.Regflags, cvlconf);
        set_bit(user.UserSelFlags, cvlconf);
        double LastMessageR = static_cast<double>(area.LMR);
        bsreal tempbsreal{};
        doubletobsreal(tempbsreal, LastMessageR);
        user.LMR[cvlconf] = tempbsreal;
        return;
    }
    // Conference 45 gives k = 5: bit 5 of flag byte 0, and highlmr[5].
    const std::uint32_t k = cvlconf - kBaseConferences;
    set_bit(extended.flags.data(), k);
    // Two areas in one conference enter the same byte and the same k twice; the resets then just
    // write zero again.
    extended.flag_bytes_set.push_back(k / 8);
    extended.highlmr[k] = area.LMR;
    extended.highlmr_set.push_back(k);
}

}  // namespace

bool build_extended_registration(const InfoLayout& layout, ExtendedRegistration& extended) {
    extended.flags.assign(layout.ExtConfLen, 0);
    extended.highlmr_set.clear();
    extended.flag_bytes_set.clear();
    // Stays 0 when the allocation fails, matching the null block.
    extended.highlmr_count = 0;
    // The deleter carries the run's memory and survives reset(), so the new block is released
    // where it was allocated.
    Memory& memory = *extended.highlmr.get_deleter().memory;
    extended.highlmr.reset(static_cast<std::uint32_t*>(
        memory.allocate(std::size_t{layout.NumOfConf} * sizeof(std::uint32_t))));
    if (!extended.highlmr) {
        return false;
    }
    extended.highlmr_count = layout.NumOfConf;
    return true;
}

void reset_highlmr(ExtendedRegistration& extended) {
    for (std::uint32_t k : extended.highlmr_set) {
        extended.highlmr[k] = 0;
    }
    extended.highlmr_set.clear();
}

void clear_flags(ExtendedRegistration& extended) {
    for (std::uint32_t byte : extended.flag_bytes_set) {
        extended.flags[byte] = u8{0};
    }
    extended.flag_bytes_set.clear();
}

void register_link(std::span<const std::uint16_t> carried, const AreaIndex& areas,
                   std::uint32_t NumAreas, USERDAT& user, ExtendedRegistration& extended) {
    // Later areas overwrite earlier ones: if areas 3 and 7 share conference 12, the value of 7
    // stays. Flags in `user` are only added, never cleared here.
    for (std::uint32_t tag : carried) {
        const area2* area = areas.find(tag);
        // A missing area becomes conference 0, so the test below skips it before `*area` is
        // dereferenced.
        std::uint32_t cvlconf = area == nullptr ? 0 : area->area.CVL_Conference.get();
        if (cvlconf == kPassthruConference || cvlconf == 0 || cvlconf >= NumAreas) {
            continue;
        }
        register_conference(cvlconf, *area, user, extended);
    }
}

}  // namespace kvtocvl
