// The system watch: termination signals, power and display-power polling. Signals only
// write a byte to a pipe; the message loop wakes on the pipe's read end and the close then
// runs as an ordinary WM_CLOSE on the loop's thread. A signal also arms a deadline: when
// the loop has not taken the close by then (a start-up still running or stuck, a modal
// box), the process ends there with status 0, as ExitProcess(0) would.
#include "platform/x11/x11_internal.h"

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace x11 {

namespace {

int pipeRead = -1;
int pipeWrite = -1;
bool handlersInstalled = false;
bool started = false;
// The deadline: a one-shot timer that raises SIGALRM, armed by the first termination
// signal and disarmed when the loop takes the close.
const long kCloseDeadlineMs = 500;
timer_t closeDeadline;
bool closeDeadlineMade = false;
std::atomic<bool> closeDeadlineArmed{false};
// Whether the power and display polls have a current baseline; it is taken again after a
// time without windows, so that the pause itself is not mistaken for a suspend.
bool polling = false;
int64_t nextPollMs = 0;

int64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void setCloseDeadline(long milliseconds) {
    itimerspec due{};
    due.it_value.tv_sec = milliseconds / 1000;
    due.it_value.tv_nsec = milliseconds % 1000 * 1000000L;
    timer_settime(closeDeadline, 0, &due, nullptr);   // async-signal-safe; 0 disarms
}

// Only write(), timer_settime() and a lock-free atomic: all safe inside a signal handler.
void onTerminationSignal(int, siginfo_t*, void*) {
    int saved = errno;
    const char byte = 1;
    // A full pipe already holds a pending request; nothing is lost by dropping this one.
    ssize_t ignored = write(pipeWrite, &byte, 1);
    (void)ignored;
    // Later signals keep the first deadline instead of moving it on.
    if (closeDeadlineMade && !closeDeadlineArmed.exchange(true))
        setCloseDeadline(kCloseDeadlineMs);
    errno = saved;
}

// The loop did not take the close in time. Nothing here may take a lock another thread
// could hold (stdio, Xlib, the allocator), so the process ends without flushing.
void onCloseDeadline(int, siginfo_t* info, void*) {
    if (info->si_code == SI_TIMER)
        _exit(0);
}

void installHandler(int signalNumber, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signalNumber, &action, nullptr);
}

void makeCloseDeadline() {
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    if (timer_create(CLOCK_MONOTONIC, &event, &closeDeadline) != 0)
        return;
    installHandler(SIGALRM, onCloseDeadline);
    closeDeadlineMade = true;
}

void disarmCloseDeadline() {
    if (!closeDeadlineMade)
        return;
    setCloseDeadline(0);
    closeDeadlineArmed = false;
}

// Empties the pipe; true when at least one signal arrived.
bool drainSignals() {
    if (pipeRead < 0) return false;
    bool any = false;
    char buffer[64];
    for (;;) {
        ssize_t length = read(pipeRead, buffer, sizeof buffer);
        if (length > 0) {
            any = true;
            continue;
        }
        if (length < 0 && errno == EINTR) continue;
        break;   // empty (EAGAIN) or closed
    }
    return any;
}

struct PostRequest {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int posted;
};

void postIfTopLevel(HWND window, void* context) {
    PostRequest* request = static_cast<PostRequest*>(context);
    HWND parent = GetParent(window);
    if (parent && isOwnWindow(windowOf(parent))) return;
    if (PostMessageA(window, request->message, request->wParam, request->lParam)) ++request->posted;
}

void countWindow(HWND, void* context) { ++*static_cast<int*>(context); }

void beginPolling() {
    startPowerWatch();
    startDisplayPowerWatch();
    polling = true;
    nextPollMs = monotonicMs() + kPowerPollMs;
}

} // namespace

int postToOwnTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam) {
    PostRequest request{message, wParam, lParam, 0};
    forEachOwnWindow(postIfTopLevel, &request);
    return request.posted;
}

bool anyOwnWindow() {
    int count = 0;
    forEachOwnWindow(countWindow, &count);
    return count > 0;
}

void installTerminationHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    pipeRead = ends[0];
    pipeWrite = ends[1];
    makeCloseDeadline();
    installHandler(SIGTERM, onTerminationSignal);
    installHandler(SIGINT, onTerminationSignal);
    installHandler(SIGHUP, onTerminationSignal);
}

void startSystemWatch() {
    if (started) return;
    started = true;
    installTerminationHandlers();
    beginPolling();
}

int systemWatchFd() { return pipeRead; }

int systemWatchTimeoutMs() {
    if (!started || !anyOwnWindow()) return -1;
    if (!polling) return 0;   // take a fresh baseline at once
    int64_t remaining = nextPollMs - monotonicMs();
    if (remaining < 0) return 0;
    return static_cast<int>(remaining);
}

void serviceSystemWatch() {
    if (drainSignals()) {
        // The loop has taken the close: from here it ends the saver the ordinary way.
        disarmCloseDeadline();
        // With no window left to close, end the loop directly so the signal is not lost.
        if (postToOwnTopLevelWindows(WM_CLOSE, 0, 0) == 0) PostQuitMessage(0);
    }
    if (!started) return;
    if (!anyOwnWindow()) {
        polling = false;
        return;
    }
    if (!polling) {
        beginPolling();
        return;
    }
    if (monotonicMs() < nextPollMs) return;
    pollPowerWatch();
    pollDisplayPower();
    nextPollMs = monotonicMs() + kPowerPollMs;
}

} // namespace x11
