// The full-screen saver window (a topmost pop-up) stays on top and covers the screen. When
// another window is mapped or raised above it (a notification, a volume display: windows
// that no window manager stacks below a saver), it is raised again, as X11 savers do, at
// most a few times a second so that two programs that both want the top do not fight in a
// tight loop. When RandR changes the monitors or the screen's size, it moves and sizes to
// the new virtual screen, and the refresh rates used for paint pacing are read again.
#include "platform/x11/x11_core.h"

#include <GL/glx.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace x11 {

namespace {

constexpr uint64_t raiseInterval = 250000;   // microseconds between two raises at least

bool selectedRandr = false;
bool watchingStacking = false;
bool stackingStale = false;
uint64_t lastRaiseAt = 0;

bool isTopmostPopup(const WindowRecord& record)
{
    return (record.style & WS_POPUP) && (record.exStyle & WS_EX_TOPMOST) && !record.destroying;
}

bool anyTopmostPopup()
{
    bool found = false;
    forEachOwnWindow([](HWND window, void* context) {
        WindowRecord* record = findRecord(windowOf(window));
        if (record && isTopmostPopup(*record))
            *static_cast<bool*>(context) = true;
    }, &found);
    return found;
}

// Our highest viewable topmost pop-up among the root's children, when a window of another
// program that shows on the screen lies above it; None otherwise.
Window coveredTopmostWindow()
{
    Display* d = display();
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window covered = None;
    beginErrorTrap();
    if (XQueryTree(d, rootWindow(), &root, &parent, &children, &count) && children) {
        int ours = -1;
        for (unsigned int i = 0; i < count; ++i) {
            WindowRecord* record = findRecord(children[i]);
            if (record && isTopmostPopup(*record) && record->viewable)
                ours = static_cast<int>(i);
        }
        for (unsigned int i = ours + 1; ours >= 0 && i < count && covered == None; ++i) {
            if (findRecord(children[i]))
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.c_class == InputOutput)
                covered = children[ours];
        }
    }
    if (children)
        XFree(children);
    endErrorTrap();
    return covered;
}

// The virtual screen as the saver's creation reads it.
RECT virtualScreenRect()
{
    int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void followScreenChange()
{
    if (!anyTopmostPopup())
        return;
    RECT screen = virtualScreenRect();
    int width = screen.right - screen.left, height = screen.bottom - screen.top;
    if (width <= 0 || height <= 0)
        return;
    struct Target { RECT screen; int width, height; } target{screen, width, height};
    forEachOwnWindow([](HWND window, void* context) {
        auto* t = static_cast<Target*>(context);
        WindowRecord* record = findRecord(windowOf(window));
        if (!record || !isTopmostPopup(*record))
            return;
        if (record->x == t->screen.left && record->y == t->screen.top &&
            record->width == t->width && record->height == t->height)
            return;
        beginErrorTrap();
        XMoveResizeWindow(display(), record->id, t->screen.left, t->screen.top,
                          static_cast<unsigned int>(t->width), static_cast<unsigned int>(t->height));
        endErrorTrap();
        record->invalid = true;
    }, &target);
    stackingStale = true;
}

// Structure events of the root's children, selected on the root.
bool isRootChildEvent(const XEvent& event)
{
    if (event.xany.window != rootWindow())
        return false;
    switch (event.type) {
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case CirculateNotify:
    case CreateNotify:
    case DestroyNotify:
    case ReparentNotify:
    case GravityNotify:
        return true;
    default:
        return false;
    }
}

} // namespace

void watchScreenFor(WindowRecord& record)
{
    Display* d = display();
    if (!selectedRandr && randrEventBase() >= 0) {
        selectedRandr = true;
        XRRSelectInput(d, rootWindow(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                                            RROutputChangeNotifyMask);
    }
    if (!watchingStacking && isTopmostPopup(record)) {
        watchingStacking = true;
        addEventMask(rootWindow(), SubstructureNotifyMask);
    }
}

void letEngineHearStructure(Window window)
{
    // The engine reads its window's size from ConfigureNotify on its own connection; for a
    // window it did not make it selects nothing, so it would keep drawing at the old size.
    Display* engine = glXGetCurrentDisplay();
    if (!engine || engine == display())
        return;
    XSelectInput(engine, window, StructureNotifyMask);
    XSync(engine, False);
}

bool handleScreenEvent(const XEvent& event)
{
    int base = randrEventBase();
    if (base >= 0 && (event.type == base + RRScreenChangeNotify || event.type == base + RRNotify)) {
        XEvent copy = event;
        XRRUpdateConfiguration(&copy);
        forgetRefreshPeriods();
        followScreenChange();
        return true;
    }
    if (!isRootChildEvent(event))
        return false;
    switch (event.type) {
    case MapNotify:
    case ConfigureNotify:
    case CirculateNotify:
        if (watchingStacking)
            stackingStale = true;
        break;
    default:
        break;
    }
    return true;
}

int64_t microsecondsToStackingCheck(uint64_t now)
{
    if (!stackingStale)
        return -1;
    uint64_t due = lastRaiseAt + raiseInterval;
    return now >= due ? 0 : static_cast<int64_t>(due - now);
}

void runDueStackingCheck(uint64_t now)
{
    if (!stackingStale || now < lastRaiseAt + raiseInterval)
        return;
    stackingStale = false;
    if (!anyTopmostPopup())
        return;
    Window covered = coveredTopmostWindow();
    if (covered == None)
        return;
    XRaiseWindow(display(), covered);
    XFlush(display());
    lastRaiseAt = now;
}

} // namespace x11
