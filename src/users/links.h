// The link users: one board user per link of KECHOASN.DAT, in USERS,
// USERS.INF and CVLNDX.Z.
// Users layer: uses core (run context, area index), formats and platform.
#pragma once

#include "core/run_context.h"

namespace kvtocvl {

// Adds one board user per link of KECHOASN.DAT to the users file, the users
// information file and the name index, registered in the link's
// conferences. 0 when every link was handled, 1 when it stopped early.
[[nodiscard]] int read_links(RunContext& ctx) noexcept;

}  // namespace kvtocvl
