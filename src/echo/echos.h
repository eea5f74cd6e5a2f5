// The echo step, read_echos: the echo areas and everything that hangs
// on them.
// Echo layer: uses echo, users (the link users), core, formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// The echo areas and everything that hangs on them: origin lines, AKAs, link
// users, area files, conference types, passthru areas. 0 on success (or an
// empty KECHOS.DAT), 1 on a failure.
[[nodiscard]] int read_echos(RunContext& ctx) noexcept;

}  // namespace kvtocvl
