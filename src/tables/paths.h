#pragma once

#include "driver/run_context.h"

namespace kvtocvl {

// KRPATH.DAT to FREQPATH.DAT, with the download directories of conference entries. 0 on success, 1 on a failure.
int read_paths(RunContext& ctx) noexcept;

}  // namespace kvtocvl
