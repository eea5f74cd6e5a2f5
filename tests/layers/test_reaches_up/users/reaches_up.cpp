// A users test that includes an echo header: the layer check must refuse it.
#include "echo/passthru.h"
#include "support/board.h"
#include "users/links.h"
