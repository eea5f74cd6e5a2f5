// Whether the operator asked the run to stop (a stop signal), or the listing
// could not be written any more. Converters look at it only at points where
// stopping leaves the board consistent (between links, between steps) and
// end there as a failed step does.
// Core layer: uses platform.
#pragma once

#include "platform/signals.h"

namespace kvtocvl {

[[nodiscard]] inline bool stop_requested() noexcept {
    return platform::stop_signal() != 0 || platform::listing_lost();
}

}  // namespace kvtocvl
