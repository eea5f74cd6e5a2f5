// A wrong-way include for the layer check's test: no layer may use the fuzz
// targets' code.
#include "fuzz/memory_file_system.h"
