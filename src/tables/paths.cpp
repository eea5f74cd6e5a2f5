#include "tables/paths.h"

namespace kvtocvl {

// Not converted yet.
int read_paths(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
