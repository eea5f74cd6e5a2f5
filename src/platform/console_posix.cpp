// The standard descriptors at the start of the program, on POSIX hosts.
// Platform layer: uses the POSIX file interface.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_host.h"

namespace kvtocvl::platform::host {

bool is_closed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

int open_null_device(int descriptor) {
    return open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
}

bool duplicate_onto(int from, int to) {
    return dup2(from, to) == to;
}

}  // namespace kvtocvl::platform::host
