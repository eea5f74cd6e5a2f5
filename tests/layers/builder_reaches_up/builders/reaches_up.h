// A record builder that reaches up into the run context: the layer check must
// refuse it, as the builders may use only formats and platform.
#include "core/run_context.h"
