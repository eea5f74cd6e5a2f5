// Noting SIGINT, SIGTERM, SIGHUP and SIGPIPE, and ending the process by the
// noted signal.
// Platform layer: uses the C and POSIX signal interface.

#include "platform/signals.h"

#include <signal.h>

#include <csignal>

namespace kvtocvl::platform {

namespace {

volatile std::sig_atomic_t noted_signal = 0;
volatile std::sig_atomic_t lost_listing = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void note_from_handler(int signal) {
    if (noted_signal == 0) {
        noted_signal = signal;
    }
}

}  // namespace

void catch_stop_signals() noexcept {
    for (int signal : kStopSignals) {
        struct sigaction action {};
        action.sa_handler = note_from_handler;
        sigemptyset(&action.sa_mask);
        // Reads and writes go on where they were: the run checks the note
        // only where stopping leaves the board consistent.
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int stop_signal() noexcept {
    return noted_signal;
}

void note_stop_signal(int signal) noexcept {
    note_from_handler(signal);
}

void forget_stop_signal() noexcept {
    noted_signal = 0;
    lost_listing = 0;
}

void note_listing_lost() noexcept {
    lost_listing = 1;
}

bool listing_lost() noexcept {
    return lost_listing != 0;
}

bool stopped_by_listing() noexcept {
    return noted_signal == SIGPIPE || (noted_signal == 0 && lost_listing != 0);
}

const char* stop_signal_name(int signal) noexcept {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "a signal";
    }
}

void end_by_stop_signal() noexcept {
    const int signal = noted_signal;
    if (signal == 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal);
    sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
    raise(signal);
}

}  // namespace kvtocvl::platform
