#include "users/links.h"

namespace kvtocvl {

// Not converted yet.
int read_links(RunContext&) noexcept { return 0; }

}  // namespace kvtocvl
