// The magic names: KMAGIC.DAT to MAGICNAM.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// KMAGIC.DAT to MAGICNAM.DAT. 0 on success, 1 on a failure.
[[nodiscard]] int read_magic(RunContext& ctx) noexcept;

}  // namespace kvtocvl
