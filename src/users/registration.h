// The conferences of one link user: the board conferences that carry the
// link's echo areas, with the areas' high message numbers as the user's
// last-message-read numbers. Conferences 0 to 39 go into USERDAT; from 40 on
// into the extended flags and the extended last-message-read values.
// Users layer: uses core (run context, area index), formats and platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/area_index.h"
#include "core/memory.h"
#include "formats/mailer_records.h"
#include "formats/user_records.h"

namespace kvtocvl {

struct ExtendedRegistration {
    explicit ExtendedRegistration(Memory& memory) : highlmr(nullptr, Release{&memory}) {}

    std::vector<u8> flags;  // ExtConfLen bytes; conference c at bit c - 40
    // One value per conference of the header, value k for conference 40 + k,
    // in one zero-filled block from the run's memory.
    std::unique_ptr<std::uint32_t[], Release> highlmr;
    std::size_t highlmr_count = 0;
    // What registrations set since the last reset, so that a reset touches
    // only that: the k of each value set, and each flag byte set.
    std::vector<std::uint32_t> highlmr_set;
    std::vector<std::uint32_t> flag_bytes_set;
    std::vector<std::uint16_t> link_areas;  // the areas of a link read from its record
};

// Allocates NumOfConf zero last-message-read values and sizes the flags for
// the layout. False when the values cannot be allocated.
[[nodiscard]] bool build_extended_registration(const InfoLayout& layout,
                                               ExtendedRegistration& extended);

// Before each link: every extended last-message-read value becomes 0 (only
// those set since the last reset are written).
void reset_highlmr(ExtendedRegistration& extended);

// Before each link's registration: the extended flags become all zero (only
// the bytes set since the last clear are written).
void clear_flags(ExtendedRegistration& extended);

// Registers a link in the conference of every area it carries (`carried`,
// its mailer area numbers in ascending order); the area with the highest
// number wins for a conference. Conference 0, passthru areas, areas missing
// from the list and conferences at or above NumAreas register nothing.
void register_link(std::span<const std::uint16_t> carried, const AreaIndex& areas,
                   std::uint32_t NumAreas, USERDAT& user, ExtendedRegistration& extended);

}  // namespace kvtocvl
