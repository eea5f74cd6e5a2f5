// The standard descriptors at the start of the program, on Windows.
// Platform layer: uses the C runtime's low-level file interface.
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/console_host.h"

namespace kvtocvl::platform::host {

// A process started without a standard handle has no valid one behind the
// C runtime's descriptor: -1, or -2 without a console.
bool is_closed(int descriptor) {
    intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2;
}

int open_null_device(int descriptor) {
    return _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
}

bool duplicate_onto(int from, int to) {
    return _dup2(from, to) == 0;
}

}  // namespace kvtocvl::platform::host
