// The requests to stop a run (SIGINT, SIGTERM, SIGHUP, SIGPIPE; Ctrl-C,
// Ctrl-Break and the console's close on Windows; a listing that cannot be
// written): noted, taken at the run's next safe point, and the process then
// ends as that host's stopped programs do.
// Platform layer: standard library interface; signals_posix.cpp and signals_windows.cpp.
#pragma once

namespace kvtocvl::platform {

// From here on the four signals only note themselves (SIGPIPE too: a write
// to a pipe whose reader has gone then fails with EPIPE, and the run stops
// as for the others). On Windows a console control handler notes Ctrl-C,
// Ctrl-Break and the console's close as SIGINT, SIGBREAK and SIGTERM. Nothing
// above the platform layer changes; the run's status on a stop is
// 128 + stop_signal().
void catch_stop_signals() noexcept;

// The signal that asked the run to stop; 0 while none has. The first one
// noted stays: a later one changes nothing.
[[nodiscard]] int stop_signal() noexcept;

// What the handler does; lets a test ask for a stop without a signal.
void note_stop_signal(int signal) noexcept;
// Forgets the noted signal and a lost listing.
void forget_stop_signal() noexcept;

// A write of the listing failed (the console calls it): the run stops at its
// next safe point as for a signal, and ends with status 1 unless a signal
// was noted (SIGPIPE, when the reader of a pipe has gone).
void note_listing_lost() noexcept;
[[nodiscard]] bool listing_lost() noexcept;

// Whether the first request to stop came from the listing: SIGPIPE, or a
// failed write of it with no signal noted. The console's line about the
// listing then tells the stop.
[[nodiscard]] bool stopped_by_listing() noexcept;

// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE" ("Ctrl-C", "Ctrl-Break", "the
// console's closing" on Windows), or "a signal".
const char* stop_signal_name(int signal) noexcept;

// Restores the default action of the noted signal and raises it, so that the
// process ends as if the signal had not been caught (a shell sees 128 + its
// number). Windows has no signal to raise: the process ends with
// STATUS_CONTROL_C_EXIT, as Ctrl-C's default action ends it. Returns only
// when no signal was noted or it did not end the process.
void end_by_stop_signal() noexcept;

}  // namespace kvtocvl::platform
