// A converter that reaches up into the program: the layer check must refuse it.
#include "app/run.h"
