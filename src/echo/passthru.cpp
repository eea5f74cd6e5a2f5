#include "echo/passthru.h"

namespace kvtocvl {

// Not converted yet.
int write_ptars(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
