// When RandR changes the monitors or the screen's size, the full-screen saver window moves
// and sizes to the new virtual screen, and the refresh rates used for paint pacing are
// read again.
#include "platform/x11/x11_internal.h"

#include <X11/extensions/Xrandr.h>

namespace x11 {

namespace {

bool selectedRandr = false;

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
        if (!record || !isLiveTopmostPopup(*record))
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
    checkStackingSoon();
}

} // namespace

void watchScreenChanges()
{
    if (!selectedRandr && randrEventBase() >= 0) {
        selectedRandr = true;
        XRRSelectInput(display(), rootWindow(), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                                                    RROutputChangeNotifyMask);
    }
}

bool handleScreenChangeEvent(const XEvent& event)
{
    int base = randrEventBase();
    if (base < 0 || (event.type != base + RRScreenChangeNotify && event.type != base + RRNotify))
        return false;
    XEvent copy = event;
    XRRUpdateConfiguration(&copy);
    forgetRefreshPeriods();
    followScreenChange();
    return true;
}

} // namespace x11
