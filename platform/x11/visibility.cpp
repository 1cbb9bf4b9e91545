// Whether our windows are shown. A window is viewable when it and every ancestor are mapped
// (X's IsViewable); paint requests wait while it is not. Our own windows report their map
// changes with their structure events; for ancestors that belong to other programs (a
// preview's host, a window manager's frame) we take their structure events too. The state
// is read from the server only when one of those events arrives, never per frame.
#include "platform/x11/x11_internal.h"

#include <set>
#include <vector>

namespace x11 {

namespace {

std::set<Window> watchedAncestors;
bool visibilityStale = false;

std::vector<Window> ancestorsOf(Window window)
{
    std::vector<Window> chain;
    Display* d = display();
    for (int depth = 0; window && depth < 64; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            break;
        chain.push_back(parent);
        window = parent;
    }
    return chain;
}

void rewatchAllAncestors()
{
    forEachOwnWindow([](HWND window, void*) {
        if (WindowRecord* record = findRecord(windowOf(window)))
            watchAncestors(*record);
    }, nullptr);
}

} // namespace

void addEventMask(Window window, long mask)
{
    XWindowAttributes attributes;
    beginErrorTrap();
    if (XGetWindowAttributes(display(), window, &attributes))
        XSelectInput(display(), window, attributes.your_event_mask | mask);
    endErrorTrap();
}

void watchAncestors(WindowRecord& record)
{
    beginErrorTrap();
    for (Window ancestor : ancestorsOf(record.id)) {
        if (findRecord(ancestor) || watchedAncestors.count(ancestor))
            continue;
        addEventMask(ancestor, StructureNotifyMask);
        watchedAncestors.insert(ancestor);
    }
    endErrorTrap();
    visibilityStale = true;
}

void updateVisibility()
{
    if (!visibilityStale)
        return;
    visibilityStale = false;
    beginErrorTrap();
    forEachOwnWindow([](HWND window, void*) {
        WindowRecord* record = findRecord(windowOf(window));
        XWindowAttributes attributes;
        if (record)
            record->viewable = XGetWindowAttributes(display(), record->id, &attributes) &&
                               attributes.map_state == IsViewable;
    }, nullptr);
    endErrorTrap();
}

void noteOwnStructureEvent(const XEvent& event)
{
    switch (event.type) {
    case ReparentNotify:
        // A window manager framed the window, or it moved elsewhere: new ancestors.
        rewatchAllAncestors();
        forgetRefreshPeriods();
        visibilityStale = true;
        break;
    case MapNotify:
    case UnmapNotify:
        visibilityStale = true;
        break;
    default:
        break;
    }
}

bool handleForeignStructureEvent(const XEvent& event)
{
    if (handleScreenChangeEvent(event) || handleStackingEvent(event))
        return true;
    Window about = event.xany.window;   // the window the event was selected on
    if (!watchedAncestors.count(about))
        return false;
    switch (event.type) {
    case MapNotify:
    case UnmapNotify:
        visibilityStale = true;
        break;
    case ReparentNotify:
        rewatchAllAncestors();
        forgetRefreshPeriods();
        visibilityStale = true;
        break;
    case ConfigureNotify:
        forgetRefreshPeriods();   // the host moved: maybe onto another monitor
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == about)
            watchedAncestors.erase(about);
        visibilityStale = true;
        break;
    default:
        break;
    }
    return true;
}

} // namespace x11
