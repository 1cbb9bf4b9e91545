// The full-screen saver window (a topmost pop-up) stays on top. When another window is
// mapped or raised above it (a notification, a volume display: windows that no window
// manager stacks below a saver), it is raised again, as X11 savers do, at most a few times
// a second so that two programs that both want the top do not fight in a tight loop.
#include "platform/x11/x11_internal.h"

namespace x11 {

namespace {

constexpr uint64_t raiseInterval = 250000;   // microseconds between two raises at least

bool watchingStacking = false;
bool stackingStale = false;
uint64_t lastRaiseAt = 0;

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
            if (record && isLiveTopmostPopup(*record) && record->viewable)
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

bool isLiveTopmostPopup(const WindowRecord& record)
{
    return (record.style & WS_POPUP) && (record.exStyle & WS_EX_TOPMOST) && !record.destroying;
}

bool anyTopmostPopup()
{
    bool found = false;
    forEachOwnWindow([](HWND window, void* context) {
        WindowRecord* record = findRecord(windowOf(window));
        if (record && isLiveTopmostPopup(*record))
            *static_cast<bool*>(context) = true;
    }, &found);
    return found;
}

void watchStackingFor(const WindowRecord& record)
{
    if (!watchingStacking && isLiveTopmostPopup(record)) {
        watchingStacking = true;
        addEventMask(rootWindow(), SubstructureNotifyMask);
    }
}

void checkStackingSoon()
{
    stackingStale = true;
}

bool handleStackingEvent(const XEvent& event)
{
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
