// The phone number translations: KTRANS.DAT to PHONEX.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// KTRANS.DAT to PHONEX.DAT. 0 on success, 1 on a failure, 2 for an empty
// KTRANS.DAT (which ends the run).
[[nodiscard]] int read_phones(RunContext& ctx) noexcept;

}  // namespace kvtocvl
