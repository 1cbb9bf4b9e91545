// The message queue and loop. Retrieval follows Win32's order: messages sent from other
// processes (delivered straight to the procedure), posted messages, WM_QUIT, input, then
// WM_PAINT for a window whose update flag is set, and WM_TIMER last (one flag per timer,
// never queued copies). GetMessageA blocks in poll() on the X connection, the system-watch
// descriptor and the nearest deadline; it never spins. One GUI thread uses the queue.
#include "platform/x11/x11_internal.h"

#include <deque>
#include <vector>
#include <poll.h>
#include <time.h>

namespace x11 {

namespace {

struct Timer {
    HWND window;
    uintptr_t id;
    UINT elapse;
    TIMERPROC procedure;
    uint64_t dueAt;
    bool fired;
};

std::deque<MSG> sentQueue;
std::deque<MSG> postedQueue;
std::deque<MSG> inputQueue;
std::vector<Timer> timers;
bool quitPosted = false;
int quitCode = 0;
uint64_t watchDueAt = 0;
// Where the pointer was at the last event that told us; asking the server for every
// message would cost a round trip per frame.
POINT lastPointer{0, 0};
bool pointerKnown = false;

// Cross-process messages: the message number (with this bit when it was sent, not posted)
// and wParam and lParam split into 32-bit halves, as ClientMessage data carries 32 bits.
constexpr long sentFlag = 0x40000000L;

DWORD messageTime()
{
    return static_cast<DWORD>(monotonicMilliseconds());
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = messageTime();
    if (!pointerKnown)
        pointerKnown = GetCursorPos(&lastPointer) != FALSE;
    msg.pt = lastPointer;
    return msg;
}

bool matches(HWND message, UINT number, HWND filter, UINT first, UINT last)
{
    if (filter && message != filter)
        return false;
    if (first == 0 && last == 0)
        return true;
    return number >= first && number <= last;
}

bool takeFrom(std::deque<MSG>& queue, MSG* msg, HWND filter, UINT first, UINT last, bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!matches(it->hwnd, it->message, filter, first, last))
            continue;
        *msg = *it;
        if (remove)
            queue.erase(it);
        return true;
    }
    return false;
}

void markDueTimers(uint64_t now)
{
    for (Timer& timer : timers) {
        if (now >= timer.dueAt) {
            timer.fired = true;
            timer.dueAt = now + timer.elapse;
        }
    }
}

// Milliseconds until the next timer or system-watch deadline; -1 when there is none.
int millisecondsToNextDeadline(uint64_t now)
{
    int64_t best = -1;
    auto consider = [&](uint64_t at) {
        int64_t wait = at > now ? static_cast<int64_t>(at - now) : 0;
        if (best < 0 || wait < best)
            best = wait;
    };
    for (const Timer& timer : timers)
        if (!timer.fired)
            consider(timer.dueAt);
    if (systemWatchTimeoutMs() >= 0)
        consider(watchDueAt);
    if (best > 1000000)
        best = 1000000;
    return static_cast<int>(best);
}

void serviceWatch(uint64_t now)
{
    serviceSystemWatch();
    int timeout = systemWatchTimeoutMs();
    watchDueAt = now + (timeout >= 0 ? static_cast<uint64_t>(timeout) : 0);
}

void serviceWatchIfDue()
{
    uint64_t now = monotonicMilliseconds();
    bool due = systemWatchTimeoutMs() >= 0 && now >= watchDueAt;
    int fd = systemWatchFd();
    if (!due && fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        due = poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR));
    }
    if (due)
        serviceWatch(now);
}

void notePointer(const XEvent& event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        lastPointer = POINT{event.xkey.x_root, event.xkey.y_root};
        break;
    case ButtonPress:
    case ButtonRelease:
        lastPointer = POINT{event.xbutton.x_root, event.xbutton.y_root};
        break;
    case MotionNotify:
        lastPointer = POINT{event.xmotion.x_root, event.xmotion.y_root};
        break;
    case EnterNotify:
    case LeaveNotify:
        lastPointer = POINT{event.xcrossing.x_root, event.xcrossing.y_root};
        break;
    default:
        return;
    }
    pointerKnown = true;
}

// A window manager's close request (any client can send one) closes only windows a window
// manager manages: neither a topmost pop-up (override-redirect) nor a child window.
bool closableByWindowManager(Window window)
{
    if (!isOwnWindow(window))
        return false;
    const WindowRecord* record = findRecord(window);
    bool topmostPopup = (record->style & WS_POPUP) && (record->exStyle & WS_EX_TOPMOST);
    return !topmostPopup && !(record->style & WS_CHILD);
}

void handleEvent(XEvent& event)
{
    notePointer(event);
    if (event.type == ClientMessage && event.xclient.message_type == atoms().message) {
        if (isOwnWindow(event.xclient.window))
            queueFromOtherProcess(event.xclient);
        return;
    }
    if (event.type == ClientMessage && event.xclient.message_type == atoms().wmProtocols &&
        static_cast<Atom>(event.xclient.data.l[0]) == atoms().wmDeleteWindow) {
        if (closableByWindowManager(event.xclient.window))
            PostMessageA(handleOf(event.xclient.window), WM_CLOSE, 0, 0);
        return;
    }
    // Only the server can tell that a window has gone; another client's copy is not believed.
    if (event.type == DestroyNotify && event.xany.send_event)
        return;
    bool ours = findRecord(event.xany.window) != nullptr;
    if (!ours && handleHostEvent(event))
        return;
    switch (event.type) {
    case Expose:
    case DestroyNotify:
    case PropertyNotify:
    case ConfigureNotify:
        if (ours) {
            handleWindowEvent(event);
            return;
        }
        break;
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case GravityNotify:
    case CirculateNotify:
        if (ours) {
            noteOwnStructureEvent(event);
            return;
        }
        break;
    default:
        break;
    }
    if (!ours && handleForeignStructureEvent(event))
        return;
    translateInputEvent(event);
}

// Everything that can make a message due: X events, the system watch, the timers.
void pump()
{
    Display* d = display();
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        handleEvent(event);
    }
    updateVisibility();
    runDueStackingCheck(monotonicMicroseconds());
    serviceWatchIfDue();
    markDueTimers(monotonicMilliseconds());
}

void deliverSentMessages()
{
    while (!sentQueue.empty()) {
        MSG msg = sentQueue.front();
        sentQueue.pop_front();
        callProcedure(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

bool nextMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove)
{
    notePaintsReturned(monotonicMicroseconds());
    pump();
    deliverSentMessages();
    if (takeFrom(postedQueue, msg, filter, first, last, remove))
        return true;
    if (quitPosted && matches(nullptr, WM_QUIT, nullptr, first, last)) {
        *msg = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (remove)
            quitPosted = false;
        return true;
    }
    if (takeFrom(inputQueue, msg, filter, first, last, remove))
        return true;
    // Paint: the first own window whose update flag is set (never removed by retrieval;
    // only validation clears it), that is shown, and whose pacing deadline has come.
    if (matches(nullptr, WM_PAINT, nullptr, first, last)) {
        struct Search { HWND filter; HWND found; uint64_t now; } search{filter, nullptr,
                                                                         monotonicMicroseconds()};
        forEachOwnWindow([](HWND window, void* context) {
            auto* s = static_cast<Search*>(context);
            WindowRecord* record = findRecord(windowOf(window));
            if (!s->found && record && record->invalid && record->viewable &&
                !paintHeld(*record, s->now) && (!s->filter || s->filter == window))
                s->found = window;
        }, &search);
        if (search.found) {
            *msg = makeMessage(search.found, WM_PAINT, 0, 0);
            if (remove)
                notePaintDelivered(*findRecord(windowOf(search.found)), search.now);
            return true;
        }
    }
    for (Timer& timer : timers) {
        if (!timer.fired || !matches(timer.window, WM_TIMER, filter, first, last))
            continue;
        *msg = makeMessage(timer.window, WM_TIMER, timer.id,
                           reinterpret_cast<LPARAM>(timer.procedure));
        if (remove)
            timer.fired = false;
        return true;
    }
    return false;
}

void waitForWork()
{
    Display* d = display();
    XFlush(d);
    if (XEventsQueued(d, QueuedAlready) > 0)
        return;
    pollfd entries[2] = {{ConnectionNumber(d), POLLIN, 0}, {systemWatchFd(), POLLIN, 0}};
    int count = entries[1].fd >= 0 ? 2 : 1;
    // Timers count in milliseconds; a held paint and a deferred raise in microseconds, so
    // that paced frames keep their rate.
    int64_t waitMs = millisecondsToNextDeadline(monotonicMilliseconds());
    int64_t wait = waitMs >= 0 ? waitMs * 1000 : -1;
    uint64_t now = monotonicMicroseconds();
    for (int64_t other : {microsecondsToNextPaint(now), microsecondsToStackingCheck(now)})
        if (other >= 0 && (wait < 0 || other < wait))
            wait = other;
    timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
    int ready = ppoll(entries, static_cast<nfds_t>(count), wait >= 0 ? &timeout : nullptr, nullptr);
    if (ready > 0 && count == 2 && (entries[1].revents & (POLLIN | POLLHUP | POLLERR)))
        serviceWatch(monotonicMilliseconds());
}

} // namespace

uint64_t monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void queueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    inputQueue.push_back(makeMessage(window, message, wParam, lParam));
}

// What another process may post to our windows: only what this program's own calls send
// across processes (a preview forwards help and context-menu requests to its host window),
// and never sent. Creation, destruction, timers (whose lParam would be called), quit,
// close, input and everything else come only from this process and the X server, as on
// Windows, where they come from the system or cannot cross into a saver's desktop.
bool acceptedFromOtherProcess(UINT message, bool sent)
{
    return !sent && (message == WM_HELP || message == WM_CONTEXTMENU);
}

void queueFromOtherProcess(const XClientMessageEvent& event)
{
    auto half = [](long value) { return static_cast<uint64_t>(static_cast<uint32_t>(value)); };
    bool sent = (event.data.l[0] & sentFlag) != 0;
    UINT message = static_cast<UINT>(event.data.l[0] & ~sentFlag);
    if (event.format != 32 || !acceptedFromOtherProcess(message, sent))
        return;
    WPARAM wParam = static_cast<WPARAM>(half(event.data.l[1]) | (half(event.data.l[2]) << 32));
    LPARAM lParam = static_cast<LPARAM>(half(event.data.l[3]) | (half(event.data.l[4]) << 32));
    MSG msg = makeMessage(handleOf(event.window), message, wParam, lParam);
    if (sent)
        sentQueue.push_back(msg);
    else
        postedQueue.push_back(msg);
}

void forgetWindowMessages(HWND window)
{
    for (auto* queue : {&sentQueue, &postedQueue, &inputQueue})
        for (auto it = queue->begin(); it != queue->end();)
            it = it->hwnd == window ? queue->erase(it) : it + 1;
    for (auto it = timers.begin(); it != timers.end();)
        it = it->window == window ? timers.erase(it) : it + 1;
}

} // namespace x11

using namespace x11;

namespace {

// The procedure of a live timer whose address is `address`, or null.
TIMERPROC registeredTimerProcedure(LPARAM address)
{
    for (const Timer& timer : timers)
        if (timer.procedure && reinterpret_cast<LPARAM>(timer.procedure) == address)
            return timer.procedure;
    return nullptr;
}

// Delivers a message to a window of another process as a ClientMessage on that window.
BOOL sendToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool sent)
{
    Display* d = display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = windowOf(window);
    event.xclient.message_type = atoms().message;
    event.xclient.format = 32;
    uint64_t w = static_cast<uint64_t>(wParam), l = static_cast<uint64_t>(lParam);
    event.xclient.data.l[0] = static_cast<long>(message) | (sent ? 0x40000000L : 0);
    event.xclient.data.l[1] = static_cast<long>(w & 0xFFFFFFFFu);
    event.xclient.data.l[2] = static_cast<long>(w >> 32);
    event.xclient.data.l[3] = static_cast<long>(l & 0xFFFFFFFFu);
    event.xclient.data.l[4] = static_cast<long>(l >> 32);
    beginErrorTrap();
    Status ok = XSendEvent(d, windowOf(window), False, NoEventMask, &event);
    int errors = endErrorTrap();
    return ok && !errors ? TRUE : FALSE;
}

} // namespace

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    if (!msg || (window && !findRecord(windowOf(window))))
        return -1;   // as Win32 answers for a window that is not (or no longer) ours
    while (!nextMessage(msg, window, filterMin, filterMax, true))
        waitForWork();
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    return nextMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    // Characters are not needed: key messages carry everything the saver reads.
    (void)msg;
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // As Windows does: only a procedure that SetTimer registered is called; a timer
        // message naming any other address is dropped.
        TIMERPROC procedure = registeredTimerProcedure(msg->lParam);
        if (procedure)
            procedure(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    return callProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window || isOwnWindow(windowOf(window))) {
        postedQueue.push_back(makeMessage(window, message, wParam, lParam));
        return TRUE;
    }
    return sendToOtherProcess(window, message, wParam, lParam, false);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!window)
        return 0;
    if (findRecord(windowOf(window)))
        return callProcedure(window, message, wParam, lParam);
    // Another process's window: delivered without waiting for an answer.
    sendToOtherProcess(window, message, wParam, lParam, true);
    return 0;
}

void PostQuitMessage(int exitCode)
{
    quitPosted = true;
    quitCode = exitCode;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL)
{
    if (!window) {
        forEachOwnWindow([](HWND each, void*) { findRecord(windowOf(each))->invalid = true; }, nullptr);
        return TRUE;
    }
    WindowRecord* record = findRecord(windowOf(window));
    if (!record)
        return FALSE;
    record->invalid = true;
    return TRUE;
}

uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse, TIMERPROC timerFunc)
{
    if (window && !isOwnWindow(windowOf(window)))
        return 0;
    // As on Windows, intervals below 10 ms run at 10 ms.
    if (elapse < 10)
        elapse = 10;
    if (!window) {
        // A thread timer: the id is ours to choose.
        uintptr_t fresh = 1;
        for (bool used = true; used;) {
            used = false;
            for (const Timer& timer : timers)
                if (!timer.window && timer.id == fresh) {
                    used = true;
                    ++fresh;
                }
        }
        id = fresh;
    }
    uint64_t dueAt = monotonicMilliseconds() + elapse;
    for (Timer& timer : timers) {
        if (timer.window == window && timer.id == id) {
            timer.elapse = elapse;
            timer.procedure = timerFunc;
            timer.dueAt = dueAt;
            return window ? (id ? id : 1) : id;
        }
    }
    timers.push_back(Timer{window, id, elapse, timerFunc, dueAt, false});
    return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, uintptr_t id)
{
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->window == window && it->id == id) {
            timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}
