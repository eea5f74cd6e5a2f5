// The nodelists: NODE1.CFG and KPNODE.DAT to NODELIST.DAT.
// Tables layer: uses core (run context, table files), formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// NODE1.CFG and KPNODE.DAT to NODELIST.DAT. 0 on success, 1 on a failure.
[[nodiscard]] int read_nodelist(RunContext& ctx) noexcept;

}  // namespace kvtocvl
