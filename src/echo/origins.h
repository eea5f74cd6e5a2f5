// The origin lines: KORIGIN.DAT to ORIGINS.DAT, each line with its
// conference list.
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// Reads the 35 origin lines of KORIGIN.DAT into the origin table through the
// work record ctx.echo.kvorigin, which is given back afterwards; a file of
// fewer records gives empty lines. 0, or 1 after its message.
[[nodiscard]] int read_origin_lines(RunContext& ctx);

// Builds each origin's conference list from the intake's ctx.echo.origins
// (by conference number, the origin line its areas use) up to its hiconf,
// writes ORIGINS.DAT with the origin lines that have conferences and
// releases the origin table. 0, or 1 after its message.
[[nodiscard]] int write_origins(RunContext& ctx);

}  // namespace kvtocvl
