// SIGTERM (how screensaver daemons end their programs) and SIGINT become a
// request to close the program's windows, served by the next poll of the
// window thread (a frame, or a wait that wakes at least every quarter of a
// second), so that the program ends through its own clean-up, whichever
// backend runs it. A second signal while that is under way ends the process
// at once.
//
// The handler only sets a flag, on whichever thread the signal lands. The
// signals stay unblocked: programs the saver starts (a browser for its web
// page) inherit the signal mask, and must not inherit these blocked.
#include <windows.h>

#include <signal.h>

#include <csignal>

#include "win32/window_system.h"

namespace kwin {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
bool g_stopServed = false;  // the window thread's own

void OnStopSignal(int signal)
{
    if (g_stopSignal) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_stopSignal = signal;
}

}  // namespace

void CatchStopSignals()
{
    for (int signal : {SIGTERM, SIGINT}) {
        struct sigaction current = {};
        // A signal the parent chose to ignore (nohup) stays ignored, and one
        // already caught (by an earlier call) is left as it is.
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

bool StopSignalPending() { return g_stopSignal != 0 && !g_stopServed; }

void ServeStopSignal()
{
    if (!StopSignalPending())
        return;
    g_stopServed = true;
    RequestClose();
}

void RequestClose()
{
    bool any = false;
    for (HWND handle : WindowHandles()) {
        const Window* w = LookupWindow(handle);
        if (w && !w->destroying && (!(w->style & WS_CHILD) || w->foreignParent)) {
            PostQueued(handle, WM_CLOSE, 0, 0);
            any = true;
        }
    }
    if (!any)
        PostQuitMessage(0);
}

}  // namespace kwin
