// The requests to stop a run (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break and
// the console's close on Windows): noted, taken at the run's next safe point,
// and the process then ends as that host's stopped programs do.
// Platform layer: standard library interface; signals_posix.cpp and signals_windows.cpp.
#pragma once

namespace kvtocvl::platform {

// From here on the three signals only note themselves. On Windows a console
// control handler notes Ctrl-C, Ctrl-Break and the console's close as SIGINT,
// SIGBREAK and SIGTERM. Nothing above the platform layer changes; the run's
// status on a stop is 128 + stop_signal().
void catch_stop_signals() noexcept;

// The signal that asked the run to stop; 0 while none has.
[[nodiscard]] int stop_signal() noexcept;

// What the handler does; lets a test ask for a stop without a signal.
void note_stop_signal(int signal) noexcept;
void forget_stop_signal() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP" ("Ctrl-C", "Ctrl-Break", "the console's
// closing" on Windows), or "a signal".
const char* stop_signal_name(int signal) noexcept;

// Restores the default action of the noted signal and raises it, so that the
// process ends as if the signal had not been caught (a shell sees 128 + its
// number). Windows has no signal to raise: the process ends with
// STATUS_CONTROL_C_EXIT, as Ctrl-C's default action ends it. Returns only
// when no signal was noted or it did not end the process.
void end_by_stop_signal() noexcept;

}  // namespace kvtocvl::platform
