// An echo row that reaches beside its layer into the link users (both are
// built on core): the layer check must refuse it.
#include "users/links.h"
