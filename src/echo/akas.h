// The AKAs: the main address and the aliases of KALIAS.DAT, each with
// its links' conferences, to AKAS.DAT.
// Echo layer: uses echo, core, formats and platform.
#pragma once

#include "core/run_context.h"
#include "formats/mailer_records.h"

namespace kvtocvl {

// The addresses in the order they are read: the main address, then the
// aliases; AKAS.DAT.
using AkaList = RecordList<THIS_ADDRESS_1522>;

// Creates one AKA node from the address words of `temp`, lists the address
// and appends the node; `primary` non-zero for the main address. 0, or 1 when
// the node cannot be allocated.
[[nodiscard]] int read_aka_1522(RunContext& ctx, AkaList& akas, const KAVRIN_AKA& temp,
                                int primary);

// Writes AKAS.DAT: the main address of NODE1.CFG, then the aliases of
// KALIAS.DAT, each with the conferences its links carry (from the area list).
// 0 on success and for an empty KALIAS.DAT (nothing written), 1 on a failure.
[[nodiscard]] int read_aka(RunContext& ctx) noexcept;

}  // namespace kvtocvl
