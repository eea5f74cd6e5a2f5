// The standard descriptors at the start of the program, on Windows.
// Platform layer: uses the C runtime's low-level file interface.
#include <fcntl.h>
#include <io.h>

#include "platform/console.h"

namespace kvtocvl::platform {

namespace {

// A process started without a standard handle has no valid one behind the
// C runtime's descriptor (-1, or -2 without a console): the null device is
// put there, so that no file opened later can take the descriptor.
bool open_null_device_if_closed(int descriptor, bool& left_closed) {
    intptr_t handle = _get_osfhandle(descriptor);
    if (handle != -1 && handle != -2) {
        return false;
    }
    int opened = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0 || (opened != descriptor && _dup2(opened, descriptor) != 0)) {
        left_closed = true;
    }
    if (opened >= 0 && opened != descriptor) {
        _close(opened);
    }
    return true;
}

}  // namespace

ClosedStandardStreams open_closed_standard_streams() noexcept {
    ClosedStandardStreams closed;
    closed.input = open_null_device_if_closed(0, closed.left_closed);
    closed.output = open_null_device_if_closed(1, closed.left_closed);
    closed.error = open_null_device_if_closed(2, closed.left_closed);
    return closed;
}

}  // namespace kvtocvl::platform
