// Windows of other programs that hold one of ours: the desktop (the root window), a
// preview pane, a screen-saver framework's window. Our child keeps the size of its host,
// so a host that is resized (or a root window whose screen changes) stays filled.
#include "platform/x11/x11_internal.h"

namespace x11 {

namespace {

struct Resize {
    Window host;
    int width, height;
};

void resizeChildOfHost(HWND window, void* context)
{
    const Resize* resize = static_cast<const Resize*>(context);
    WindowRecord* record = findRecord(windowOf(window));
    if (!record || record->parent != resize->host || !(record->style & WS_CHILD))
        return;
    if (record->width == resize->width && record->height == resize->height)
        return;
    beginErrorTrap();
    XMoveResizeWindow(display(), record->id, 0, 0, static_cast<unsigned>(resize->width),
                      static_cast<unsigned>(resize->height));
    endErrorTrap();
}

} // namespace

void followHost(Window host)
{
    // Added to whatever this connection already asks of the host (the root window may
    // carry other selections of ours).
    XWindowAttributes attributes;
    beginErrorTrap();
    if (XGetWindowAttributes(display(), host, &attributes))
        XSelectInput(display(), host, attributes.your_event_mask | StructureNotifyMask);
    endErrorTrap();
}

bool handleHostEvent(const XEvent& event)
{
    if (event.type != ConfigureNotify || event.xconfigure.window != event.xconfigure.event)
        return false;
    Resize resize{event.xconfigure.window, event.xconfigure.width, event.xconfigure.height};
    if (resize.width <= 0 || resize.height <= 0)
        return false;
    forEachOwnWindow(resizeChildOfHost, &resize);
    return false;   // others may still want to see the event
}

} // namespace x11


// Our child is destroyed with its host window whoever owns the host, and that destruction
// ends the message loop: nothing to watch.
BOOL WatchParentWindow(HWND)
{
    return TRUE;
}
