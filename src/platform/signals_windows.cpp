// Noting Ctrl-C, Ctrl-Break and the console's close (as SIGINT, SIGBREAK and
// SIGTERM), and ending the process as a console program stopped by Ctrl-C
// does on Windows.
// Platform layer: uses the C library and the Win32 console API.

#include "platform/signals.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace kvtocvl::platform {

namespace {

// The handler runs on a thread of its own, hence an atomic.
std::atomic<int> noted_signal{0};
std::atomic<bool> lost_listing{false};

void note(int signal) noexcept {
    int none = 0;
    noted_signal.compare_exchange_strong(none, signal);
}

BOOL WINAPI note_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            note(SIGINT);
            return TRUE;
        case CTRL_BREAK_EVENT:
            note(SIGBREAK);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            note(SIGTERM);
            // The system ends the process as soon as this returns (or after
            // a few seconds): until then the run goes on to its next safe
            // point and ends the process itself.
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void catch_stop_signals() noexcept {
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

int stop_signal() noexcept {
    return noted_signal.load();
}

void note_stop_signal(int signal) noexcept {
    note(signal);
}

void forget_stop_signal() noexcept {
    noted_signal.store(0);
    lost_listing.store(false);
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails, and
// the listing is lost as with any other failed write.
void note_listing_lost() noexcept {
    lost_listing.store(true);
}

bool listing_lost() noexcept {
    return lost_listing.load();
}

bool stopped_by_listing() noexcept {
    return noted_signal.load() == 0 && lost_listing.load();
}

const char* stop_signal_name(int signal) noexcept {
    switch (signal) {
        case SIGINT:
            return "Ctrl-C";
        case SIGBREAK:
            return "Ctrl-Break";
        case SIGTERM:
            return "the console's closing";
        default:
            return "a signal";
    }
}

// Windows has no signal to raise again: a console program that Ctrl-C,
// Ctrl-Break or the console's close stops by default ends with
// STATUS_CONTROL_C_EXIT, the code its callers know for an interruption. The
// same exit, after the C library's streams are flushed.
void end_by_stop_signal() noexcept {
    if (noted_signal.load() == 0) {
        return;
    }
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace kvtocvl::platform
