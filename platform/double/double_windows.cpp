// The double's windows, message queue and GDI. Windows are records; the queue hands out
// messages in the Win32 order: posted messages, then the quit message, then input, then
// WM_PAINT for a window whose update flag is set, then WM_TIMER. SendMessageA calls the
// window procedure at once (the double has one thread, so no sent message ever waits).
#include "platform/double/double_state.h"

#include <cstdio>
#include <cstring>

namespace platform_double {

namespace {

HWND handleOf(uintptr_t key) { return reinterpret_cast<HWND>(key); }
// A window handle is its map key's value cast to HWND, and back.
uintptr_t keyOf(HWND window) { return reinterpret_cast<uintptr_t>(window); }

HWND newWindow(Window record)
{
    World& w = world();
    uintptr_t key = w.nextWindow;
    // Keys start at the world's nextWindow and step by 4. Dead windows stay in the map, so a
    // handle is never reused.
    w.nextWindow += 4;
    w.windows[key] = std::move(record);
    return handleOf(key);
}

bool inFilter(const MSG& msg, HWND window, UINT filterMin, UINT filterMax)
{
    // A null window matches every message, and a 0, 0 range matches every message number, as in
    // Win32.
    if (window && msg.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Time and cursor are stamped when the message is made (posted or injected), not when it is
    // retrieved.
    msg.time = world().ticks;
    msg.pt = world().cursor;
    return msg;
}

bool takeFromQueue(std::deque<MSG>& queue, MSG* msg, HWND window, UINT filterMin,
                   UINT filterMax, bool remove)
{
    // The first matching message is taken; skipped ones keep their place, so a filtered call can
    // take a later message first.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!inFilter(*it, window, filterMin, filterMax))
            continue;
        *msg = *it;
        if (remove)
            queue.erase(it);
        return true;
    }
    return false;
}

// The earliest pending timer that passes the filter; with advance, time moves on to the
// next due timer when none is pending yet (the double's clock stands still otherwise).
bool takeTimer(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove,
               bool advance)
{
    MSG probe = makeMessage(window, WM_TIMER, 0, 0);
    // Checks only the range (the window is null here): if WM_TIMER is outside it, no timer work is
    // done.
    if (!inFilter(probe, nullptr, filterMin, filterMax))
        return false;
    World& w = world();
    Window* best = nullptr;
    Timer* bestTimer = nullptr;
    uintptr_t bestKey = 0;
    for (auto& entry : w.windows) {
        if (!entry.second.alive || (window && handleOf(entry.first) != window))
            continue;
        for (Timer& timer : entry.second.timers) {
            // Signed difference keeps the order right across the tick counter's wrap: due
            // 0xFFFFFFF0 against due 0x10 gives 0x20, so 0xFFFFFFF0 comes first. Ties go to the
            // first timer found, in key order.
            if (!bestTimer || static_cast<int32_t>(timer.due - bestTimer->due) < 0) {
                best = &entry.second;
                bestTimer = &timer;
                bestKey = entry.first;
            }
        }
    }
    if (!bestTimer)
        return false;
    // A timer not yet due: PeekMessageA (no advance) gets nothing, while GetMessageA jumps the
    // clock to its due time.
    if (static_cast<int32_t>(bestTimer->due - w.ticks) > 0) {
        if (!advance)
            return false;
        w.ticks = bestTimer->due;
    }
    (void)best;
    *msg = makeMessage(handleOf(bestKey), WM_TIMER, bestTimer->id,
                       reinterpret_cast<LPARAM>(bestTimer->proc));
    if (remove)
        bestTimer->due = w.ticks + (bestTimer->elapse ? bestTimer->elapse : 1);
    return true;
}

bool takePaint(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    for (auto& entry : world().windows) {
        // Foreign windows are never painted. Nothing is removed here: the WM_PAINT comes again
        // until the window's flag is cleared.
        if (!entry.second.alive || entry.second.foreign || !entry.second.invalid)
            continue;
        MSG paint = makeMessage(handleOf(entry.first), WM_PAINT, 0, 0);
        if (inFilter(paint, window, filterMin, filterMax)) {
            *msg = paint;
            return true;
        }
    }
    return false;
}

bool retrieve(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove,
              bool advanceTime)
{
    World& w = world();
    if (takeFromQueue(w.posted, msg, window, filterMin, filterMax, remove))
        return true;
    // WM_QUIT ignores the window and range filters and comes before any input.
    if (w.quitPosted) {
        *msg = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(w.quitCode), 0);
        if (remove)
            w.quitPosted = false;
        return true;
    }
    if (takeFromQueue(w.input, msg, window, filterMin, filterMax, remove))
        return true;
    if (takePaint(msg, window, filterMin, filterMax))
        return true;
    // Only GetMessageA passes advanceTime, so only it moves the clock forward to a timer.
    return takeTimer(msg, window, filterMin, filterMax, remove, advanceTime);
}

void reportStall(const char* why)
{
    // Tests read stalls() to see that a loop ran dry or ran past the limit.
    ++world().stalls;
    std::fprintf(stderr, "platform double: GetMessageA %s; returning 0 to end the loop\n", why);
}

void destroyTree(HWND window);

void destroyChildren(HWND parent)
{
    // Children are collected first, so windows made or destroyed by procedures during teardown do
    // not disturb the walk.
    std::vector<HWND> children;
    for (auto& entry : world().windows)
        if (entry.second.alive && entry.second.parent == parent)
            children.push_back(handleOf(entry.first));
    for (HWND child : children)
        destroyTree(child);
}

// Win32 order: the window gets WM_DESTROY first, then its children.
void destroyTree(HWND window)
{
    Window* record = findWindow(window);
    // A WM_DESTROY handler that calls DestroyWindow on its own window returns here at once; dead
    // windows return too.
    if (!record || record->destroying)
        return;
    record->destroying = true;
    // Timers go before WM_DESTROY, so a dying window gets no more WM_TIMER.
    record->timers.clear();
    if (!record->foreign && record->proc)
        record->proc(window, WM_DESTROY, 0, 0);
    destroyChildren(window);
    // Looked up again because procedures have run since the first lookup.
    record = findWindow(window);
    if (record)
        record->alive = false;
    if (world().foreground == window)
        world().foreground = nullptr;
}

} // namespace

Window* findWindow(HWND window)
{
    // Dead windows stay in the map; this treats them as absent.
    auto it = world().windows.find(keyOf(window));
    if (it == world().windows.end() || !it->second.alive)
        return nullptr;
    return &it->second;
}

HWND addForeignWindow(const char* className, const char* title, RECT client, HWND parent)
{
    Window record;
    // Foreign windows have no procedure: messages sent, posted or dispatched to them reach no
    // code.
    record.foreign = true;
    record.className = className ? className : "";
    record.title = title ? title : "";
    record.parent = parent;
    record.rect = client;
    return newWindow(std::move(record));
}

void removeWindow(HWND window) { destroyTree(window); }
HWND foregroundWindow() { return world().foreground; }
// Unlike SetForegroundWindow, this takes any handle, dead ones included.
void setForeground(HWND window) { world().foreground = window; }

void setDesktopWindow(HWND window) { world().desktop = window; }

bool windowIsInvalid(HWND window)
{
    Window* record = findWindow(window);
    return record && record->invalid;
}

std::vector<MSG> postedMessages()
{
    // A copy in delivery order; posted messages already retrieved are gone from it.
    return std::vector<MSG>(world().posted.begin(), world().posted.end());
}

void injectInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Input waits behind posted messages and a pending quit, as in the queue order above.
    world().input.push_back(makeMessage(window, message, wParam, lParam));
}

} // namespace platform_double

using namespace platform_double;

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    std::string name = windowClass->lpszClassName ? windowClass->lpszClassName : "";
    record("RegisterClassA", nullptr,
           {static_cast<intptr_t>(windowClass->style), reinterpret_cast<intptr_t>(windowClass->lpfnWndProc),
            windowClass->cbClsExtra, windowClass->cbWndExtra,
            reinterpret_cast<intptr_t>(windowClass->hInstance), reinterpret_cast<intptr_t>(windowClass->hIcon),
            reinterpret_cast<intptr_t>(windowClass->hCursor),
            reinterpret_cast<intptr_t>(windowClass->hbrBackground),
            reinterpret_cast<intptr_t>(windowClass->lpszMenuName)},
           name);
    World& w = world();
    // Failures return 0 only after recording, so tests still see the attempt.
    if (w.registerClassFails || !windowClass->lpfnWndProc)
        return 0;
    for (const WindowClass& existing : w.classes)
        if (upperCase(existing.name) == upperCase(name))
            return 0;   // as on Windows: a class is registered once
    WindowClass entry;
    entry.description = *windowClass;
    entry.name = name;
    w.classes.push_back(entry);
    // The atom follows from the count of classes: the first class gets 0xC001.
    return static_cast<ATOM>(0xC000 + w.classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param)
{
    record("CreateWindowExA", parent,
           {static_cast<intptr_t>(exStyle), static_cast<intptr_t>(style), x, y, width, height,
            reinterpret_cast<intptr_t>(parent), reinterpret_cast<intptr_t>(menu),
            reinterpret_cast<intptr_t>(instance), reinterpret_cast<intptr_t>(param)},
           className ? className : "", windowName ? windowName : "");
    World& w = world();
    if (w.createWindowFails)
        return nullptr;
    // A WS_CHILD window needs a live parent; without WS_CHILD the parent is stored unchecked.
    if ((style & WS_CHILD) && !findWindow(parent))
        return nullptr;
    const WindowClass* windowClass = nullptr;
    for (const WindowClass& entry : w.classes)
        if (className && upperCase(entry.name) == upperCase(className))
            windowClass = &entry;
    if (!windowClass)
        return nullptr;

    Window record;
    record.className = windowClass->name;
    record.title = windowName ? windowName : "";
    record.style = style;
    record.exStyle = exStyle;
    record.parent = parent;
    // Width and height become right and bottom: x 10 with width 100 gives left 10, right 110.
    record.rect = {x, y, x + width, y + height};
    record.proc = windowClass->description.lpfnWndProc;
    // Invisible windows start valid and get no WM_PAINT until InvalidateRect.
    record.invalid = (style & WS_VISIBLE) != 0;   // a new visible window needs painting
    // The window is stored before WM_CREATE, so its procedure can already use API calls on its
    // handle.
    HWND window = newWindow(std::move(record));

    // proc is never null, since RegisterClassA refuses classes without one. WM_CREATE arrives with
    // wParam and lParam 0; an answer of -1 destroys the window, WM_DESTROY included.
    if (findWindow(window)->proc(window, WM_CREATE, 0, 0) == -1) {
        destroyTree(window);
        return nullptr;
    }
    // A WM_CREATE handler may destroy its own window; then the caller gets null.
    return findWindow(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    record("DestroyWindow", window);
    // Unknown or dead windows give FALSE, but the call is still recorded.
    if (!findWindow(window))
        return FALSE;
    destroyTree(window);
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    record("DefWindowProcA", window,
           {static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam});
    Window* record = findWindow(window);
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        // In the code shown this is the only place the flag clears, so a procedure must pass
        // WM_PAINT here or GetMessageA hands it out again.
        if (record)
            record->invalid = false;
        return 0;
    case WM_SETTEXT:
        if (record)
            record->title = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    default:
        return 0;
    }
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    record("GetMessageA", window, {static_cast<intptr_t>(filterMin), static_cast<intptr_t>(filterMax)});
    World& w = world();
    // The count rises before retrieval and is never lowered, so once past the limit every later
    // call returns 0.
    if (++w.messagesRetrieved > w.messageLimit) {
        reportStall("went past the message limit");
        *msg = MSG{};
        return 0;
    }
    if (!retrieve(msg, window, filterMin, filterMax, true, true)) {
        // A real loop would block for ever here; the double ends it so that a test fails
        // instead of hanging.
        reportStall("found nothing to deliver (no message, no invalid window, no timer)");
        *msg = MSG{};
        return 0;
    }
    // WM_QUIT yields 0 with the code in wParam; any other message yields 1.
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    record("PeekMessageA", window,
           {static_cast<intptr_t>(filterMin), static_cast<intptr_t>(filterMax), static_cast<intptr_t>(removeFlags)});
    // Never moves the clock, so timers not yet due stay hidden from it; WM_PAINT is never removed
    // here either.
    return retrieve(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    record("TranslateMessage", msg->hwnd, {static_cast<intptr_t>(msg->message)});
    // No character messages are made from key input.
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    record("DispatchMessageA", msg->hwnd,
           {static_cast<intptr_t>(msg->message), static_cast<intptr_t>(msg->wParam), msg->lParam});
    Window* record = findWindow(msg->hwnd);
    if (!record || record->foreign || !record->proc)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam)
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return record->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    record("PostMessageA", window,
           {static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam});
    Window* record = findWindow(window);
    if (!record)
        return FALSE;
    // Messages to another program's window leave this process: only the record shows them.
    if (!record->foreign)
        world().posted.push_back(makeMessage(window, message, wParam, lParam));
    return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    record("SendMessageA", window,
           {static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam});
    Window* record = findWindow(window);
    // Unknown, dead or foreign windows get nothing and return 0.
    if (!record || record->foreign || !record->proc)
        return 0;
    return record->proc(window, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    record("PostQuitMessage", nullptr, {exitCode});
    // Only one quit is pending; a second call before retrieval replaces the code.
    world().quitPosted = true;
    world().quitCode = exitCode;
}

UINT RegisterWindowMessageA(LPCSTR name)
{
    record("RegisterWindowMessageA", nullptr, {}, name ? name : "");
    World& w = world();
    std::string key = upperCase(name ? name : "");
    auto it = w.registeredMessages.find(key);
    if (it != w.registeredMessages.end())
        return it->second;
    // Ids are handed out from 0xC100 in order of first use; the same name, in any case, gets the
    // same id.
    UINT id = 0xC100 + static_cast<UINT>(w.registeredMessages.size());
    w.registeredMessages[key] = id;
    return id;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    record("FindWindowA", nullptr, {}, className ? className : "", windowName ? windowName : "");
    for (auto& entry : world().windows) {
        const Window& window = entry.second;
        // Only top-level windows are searched. A null class or title matches any; the class
        // compares case-insensitively, the title exactly, and the earliest created match wins.
        if (!window.alive || window.parent)
            continue;
        if (className && upperCase(window.className) != upperCase(className))
            continue;
        if (windowName && window.title != windowName)
            continue;
        return reinterpret_cast<HWND>(entry.first);
    }
    return nullptr;
}

BOOL IsWindow(HWND window)
{
    record("IsWindow", window);
    return findWindow(window) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window)
{
    record("SetForegroundWindow", window);
    if (!findWindow(window))
        return FALSE;
    world().foreground = window;
    return TRUE;
}

HWND GetForegroundWindow()
{
    record("GetForegroundWindow", nullptr);
    return world().foreground;
}

HWND GetParent(HWND window)
{
    record("GetParent", window);
    Window* record = findWindow(window);
    return record ? record->parent : nullptr;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    record("GetClientRect", window);
    Window* record = findWindow(window);
    if (!record)
        return FALSE;
    *rect = {0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    record("GetWindowRect", window);
    Window* record = findWindow(window);
    if (!record)
        return FALSE;
    *rect = record->rect;
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    record("GetWindowTextA", window, {maxCount});
    Window* record = findWindow(window);
    if (!record || maxCount <= 0)
        return 0;
    int length = static_cast<int>(record->title.size());
    // Cut to fit with its terminator: title "Screen" with maxCount 4 gives "Scr" and returns 3.
    if (length > maxCount - 1)
        length = maxCount - 1;
    std::memcpy(text, record->title.data(), static_cast<size_t>(length));
    text[length] = '\0';
    return length;
}

int GetSystemMetrics(int index)
{
    record("GetSystemMetrics", nullptr, {index});
    // The primary-screen metrics return the virtual screen's size, since the double has one
    // screen.
    const RECT& screen = world().virtualScreen;
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return screen.right - screen.left;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return screen.bottom - screen.top;
    case SM_XVIRTUALSCREEN:
        return screen.left;
    case SM_YVIRTUALSCREEN:
        return screen.top;
    default:
        return 0;
    }
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    record("InvalidateRect", window, {reinterpret_cast<intptr_t>(rect), erase});
    Window* record = findWindow(window);
    if (!record)
        return FALSE;
    // rect and erase are ignored; the whole window is marked.
    record->invalid = true;
    return TRUE;
}

uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse, TIMERPROC timerFunc)
{
    record("SetTimer", window,
           {static_cast<intptr_t>(id), static_cast<intptr_t>(elapse), reinterpret_cast<intptr_t>(timerFunc)});
    Window* record = findWindow(window);
    if (!record)
        return 0;
    Timer timer;
    timer.id = id;
    timer.elapse = elapse;
    // Due from the current clock: ticks 1000 and elapse 50 give due 1050.
    timer.due = world().ticks + elapse;
    timer.proc = timerFunc;
    for (Timer& existing : record->timers) {
        if (existing.id == id) {
            existing = timer;   // setting an existing id restarts it
            // Returns the id, or 1 when the id is 0.
            return id ? id : 1;
        }
    }
    record->timers.push_back(timer);
    return id ? id : 1;
}

BOOL KillTimer(HWND window, uintptr_t id)
{
    record("KillTimer", window, {static_cast<intptr_t>(id)});
    Window* record = findWindow(window);
    if (!record)
        return FALSE;
    for (auto it = record->timers.begin(); it != record->timers.end(); ++it) {
        if (it->id == id) {
            record->timers.erase(it);
            return TRUE;
        }
    }
    // FALSE when the window has no timer with this id.
    return FALSE;
}

// GDI: a device context is the window's handle plus one; the screen's is a fixed value.
namespace {
const uintptr_t screenDc = 0xD0;
}

HDC GetDC(HWND window)
{
    record("GetDC", window);
    // A null window gives the screen's DC; an unknown or dead one gives null.
    if (!window)
        return reinterpret_cast<HDC>(screenDc);
    if (!findWindow(window))
        return nullptr;
    // Window handles start at 0x10000 and step by 4, so handle + 1 never equals another handle or
    // the screen's value.
    return reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(window) + 1);
}

int ReleaseDC(HWND window, HDC dc)
{
    record("ReleaseDC", window, {reinterpret_cast<intptr_t>(dc)});
    // Device contexts are not tracked; release always reports 1.
    return 1;
}

int GetClipBox(HDC dc, RECT* rect)
{
    record("GetClipBox", nullptr, {reinterpret_cast<intptr_t>(dc)});
    if (reinterpret_cast<uintptr_t>(dc) == screenDc) {
        *rect = world().screenClipBox;
        return 2;   // SIMPLEREGION
    }
    HWND window = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(dc) - 1);
    // Any other DC is taken as window + 1; a dead window gives 0, an error region.
    if (!GetClientRect(window, rect))
        return 0;
    return 2;
}

HGDIOBJ GetStockObject(int object)
{
    record("GetStockObject", nullptr, {object});
    // Each index maps to a fixed handle, the same on every call.
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x5000 + object));
}

int SetBkMode(HDC dc, int mode)
{
    record("SetBkMode", nullptr, {reinterpret_cast<intptr_t>(dc), mode});
    // No DC state is kept: these setters return fixed values instead of the previous setting.
    return OPAQUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    record("SetTextColor", nullptr, {reinterpret_cast<intptr_t>(dc), static_cast<intptr_t>(color)});
    return 0;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    record("SetTextAlign", nullptr, {reinterpret_cast<intptr_t>(dc), static_cast<intptr_t>(align)});
    return TA_LEFT;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    record("TextOutA", nullptr, {reinterpret_cast<intptr_t>(dc), x, y, length},
           text ? std::string(text, static_cast<size_t>(length < 0 ? 0 : length)) : "");
    return TRUE;
}
