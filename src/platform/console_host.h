// The host's own calls under open_closed_standard_streams(): one
// implementation for POSIX hosts (console_posix.cpp), one for Windows
// (console_windows.cpp).
// Platform layer: uses the standard library only.
#pragma once

namespace kvtocvl::platform::host {

// Whether standard descriptor `descriptor` (0, 1 or 2) has nothing behind it.
bool is_closed(int descriptor);
// The null device, opened for reading as descriptor 0 is and for writing as
// 1 and 2 are; -1 when it cannot be opened.
int open_null_device(int descriptor);
// Makes `to` a duplicate of `from`.
bool duplicate_onto(int from, int to);

}  // namespace kvtocvl::platform::host
