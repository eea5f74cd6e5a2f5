// The passthru table: PTARS.DAT from the "~FIDO~" users of the name
// index and the passthru areas of the area list.
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// Writes PTARS.DAT in the FidoNet module's passthrough directory from the
// "~FIDO~" users of the name index and the passthru areas of the area list
// (in conference order). 0 or 1.
[[nodiscard]] int write_ptars(RunContext& ctx) noexcept;

}  // namespace kvtocvl
