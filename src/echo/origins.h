// The origin lines: KORIGIN.DAT to ORIGINS.DAT, each line with its
// conference list.
// Echo layer: uses echo, users (the link users), core, formats and platform.
#pragma once

#include <cstdint>

#include "core/run_context.h"
#include "formats/conference_text.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// Reads the 35 origin lines of KORIGIN.DAT into the origin table, using
// `kvorigin` as the record buffer; a file of fewer records gives empty lines.
// 0, or 1 after its message.
[[nodiscard]] int read_origin_lines(RunContext& ctx, KAVRIN_ORIGIN& kvorigin);

// Builds each origin's conference list from `origins` (by conference number,
// the origin line its areas use) up to `hiconf`, writes ORIGINS.DAT with the
// origin lines that have conferences and releases the origin table.
// 0, or 1 after its message.
[[nodiscard]] int write_origins(RunContext& ctx, const OwnershipTable& origins,
                                std::uint16_t hiconf);

}  // namespace kvtocvl
