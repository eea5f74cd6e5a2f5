#include "tables/nodelist.h"

namespace kvtocvl {

// Not converted yet.
int read_nodelist(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
