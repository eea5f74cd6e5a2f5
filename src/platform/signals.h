#pragma once

// The signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP): they are
// noted, the run stops at its next safe point and then ends by the same
// signal. Uses only the C and POSIX signal interface.

namespace kvtocvl::platform {

// From here on the three signals only note themselves.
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
