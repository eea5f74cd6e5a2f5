// Noting SIGINT, SIGTERM and SIGHUP, and ending the process by the noted
// signal.
// Platform layer: uses the C and POSIX signal interface.

#include "platform/signals.h"

#include <signal.h>

#include <csignal>

namespace kvtocvl::platform {

namespace {

volatile std::sig_atomic_t noted_signal = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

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
}

const char* stop_signal_name(int signal) noexcept {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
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
