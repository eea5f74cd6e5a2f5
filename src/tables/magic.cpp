#include "tables/magic.h"

namespace kvtocvl {

// Not converted yet.
int read_magic(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
