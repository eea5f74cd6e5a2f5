#include "echo/echos.h"

namespace kvtocvl {

// Not converted yet.
int read_echos(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
