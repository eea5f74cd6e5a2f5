// The standard descriptors at the start of the program, on POSIX hosts.
// Platform layer: uses the POSIX file interface.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace kvtocvl::platform {

namespace {

// True when `descriptor` was closed; the null device then takes it, or
// `left_closed` is set when it cannot be opened.
bool open_null_device_if_closed(int descriptor, bool& left_closed) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
        return false;
    }
    // open gives the lowest free descriptor: this one, as those below it are
    // open by now.
    int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0 || (opened != descriptor && dup2(opened, descriptor) != descriptor)) {
        left_closed = true;
    }
    if (opened >= 0 && opened != descriptor) {
        close(opened);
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
