// The requests to stop a run (SIGINT, SIGTERM, SIGHUP): noted, taken at the
// run's next safe point, and the process then ends by the same signal.
// Platform layer: the interface is the standard library's only; signals.cpp
// implements it with POSIX sigaction.
#pragma once

namespace kvtocvl::platform {

// From here on the three signals only note themselves. A Windows build
// implements these functions in its own source file instead of signals.cpp:
// a console control handler notes Ctrl-C, Ctrl-Break and the console's close
// (as SIGINT, SIGBREAK and SIGTERM, say), stop_signal_name names them, and
// end_by_stop_signal ends the process as that system's tools do. Nothing
// above the platform layer changes; the run's status on a stop is
// 128 + stop_signal().
void catch_stop_signals() noexcept;

// The signal that asked the run to stop; 0 while none has.
[[nodiscard]] int stop_signal() noexcept;

// What the handler does; lets a test ask for a stop without a signal.
void note_stop_signal(int signal) noexcept;
void forget_stop_signal() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP", or "a signal".
const char* stop_signal_name(int signal) noexcept;

// Restores the default action of the noted signal and raises it, so that the
// process ends as if the signal had not been caught. Returns only when no
// signal was noted or it did not end the process.
void end_by_stop_signal() noexcept;

}  // namespace kvtocvl::platform
