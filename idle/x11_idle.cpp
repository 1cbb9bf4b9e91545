// Idle on an X11 session: the X server's own input idle time (MIT-SCREEN-SAVER), checked
// when the timeout could first be reached and again after any input that came since.
// A player that keeps the screen on with XResetScreenSaver (xdg-screensaver, mpv) resets
// this count, so it is honoured.
#include "idle/idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cstdlib>

namespace {

struct X11Idle {
    Display* display = nullptr;
    XScreenSaverInfo* info = nullptr;
    unsigned timeoutMs = 0;
    gint64 armedAtUs = 0;
    guint timer = 0;
};

X11Idle& stateOf(IdleSource& source) { return *static_cast<X11Idle*>(source.state); }

unsigned long serverIdleMs(X11Idle& idle)
{
    if (!XScreenSaverQueryInfo(idle.display, DefaultRootWindow(idle.display), idle.info))
        return 0;
    return idle.info->idle;
}

void disarmX11(IdleSource& source)
{
    X11Idle& idle = stateOf(source);
    if (idle.timer) {
        g_source_remove(idle.timer);
        idle.timer = 0;
    }
}

gboolean checkIdle(gpointer data);

// Idle counts from the later of the last input and the arming, so that a saver that ended
// without input is not started again at once.
void scheduleCheck(IdleSource& source)
{
    X11Idle& idle = stateOf(source);
    unsigned long sinceArmingMs = static_cast<unsigned long>((g_get_monotonic_time() - idle.armedAtUs) / 1000);
    unsigned long idleMs = std::min(serverIdleMs(idle), sinceArmingMs);
    if (idleMs >= idle.timeoutMs) {
        disarmX11(source);
        source.onIdle(source.data);
        return;
    }
    // No earlier than the timeout can be reached; a few ms late rather than early.
    idle.timer = g_timeout_add(static_cast<guint>(idle.timeoutMs - idleMs) + 5, checkIdle, &source);
}

gboolean checkIdle(gpointer data)
{
    IdleSource& source = *static_cast<IdleSource*>(data);
    stateOf(source).timer = 0;
    scheduleCheck(source);
    return G_SOURCE_REMOVE;
}

void armX11(IdleSource& source, unsigned timeoutMs)
{
    X11Idle& idle = stateOf(source);
    disarmX11(source);
    idle.timeoutMs = timeoutMs;
    idle.armedAtUs = g_get_monotonic_time();
    scheduleCheck(source);
}

void closeX11(IdleSource& source)
{
    X11Idle* idle = static_cast<X11Idle*>(source.state);
    if (!idle)
        return;
    disarmX11(source);
    XFree(idle->info);
    XCloseDisplay(idle->display);
    delete idle;
    source.state = nullptr;
}

} // namespace

bool openX11Idle(IdleSource& source)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0;
    XScreenSaverInfo* info = nullptr;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase) || !(info = XScreenSaverAllocInfo())) {
        XCloseDisplay(display);
        return false;
    }
    X11Idle* idle = new X11Idle;
    idle->display = display;
    idle->info = info;
    source.name = "MIT-SCREEN-SAVER";
    source.arm = armX11;
    source.disarm = disarmX11;
    source.close = closeX11;
    source.state = idle;
    return true;
}
