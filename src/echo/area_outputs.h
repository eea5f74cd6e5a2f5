// The area files: AREAS.DAT, AREAS.IDX and conference type 5 in the
// conference file's .ADD companion.
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// AREAS.DAT: every conference area of the list, in list order; a spinner
// step for every node. 0, or 1 after its message.
[[nodiscard]] int write_areas(RunContext& ctx);

// Numbers the areas in their tag order, then orders the list by conference
// (resort). Always 0.
[[nodiscard]] int resort_areas(RunContext& ctx);

// AREAS.IDX: (conference, index) for every conference area, in the re-sort's
// conference order.
[[nodiscard]] int write_area_index(RunContext& ctx);

// Sets the conference type of every conference area (in the re-sort's
// conference order) to 5 in the conference file's .ADD companion, in place, reading each record
// into the work record ctx.echo.tempac. A conference whose record is not wholly in the file is left
// alone.
[[nodiscard]] int set_conference_types(RunContext& ctx);

}  // namespace kvtocvl
