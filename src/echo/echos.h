// The echo step's first rows: its work records, the echo areas of
// KECHOS.DAT into the area list, and the NETMAIL and BAD areas.
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// Takes the echo step's work records in the DOS tool's order, each with its
// message when it cannot be had. 0, or 1 after the message.
[[nodiscard]] int allocate_work_records(RunContext& ctx);

// The areas of KECHOS.DAT into the area list in tag order, with the origin
// line of each conference and the highest conference number in ctx.echo. An
// empty file is no failure: it sets ctx.echo.no_areas. 0, or 1 after its
// message.
[[nodiscard]] int read_echo_areas(RunContext& ctx);

// The NETMAIL and BAD areas of NODE1.CFG into the area list, each built over
// the intake's last record. 0, or 1 after its message.
[[nodiscard]] int add_netmail_and_bad(RunContext& ctx);

}  // namespace kvtocvl
