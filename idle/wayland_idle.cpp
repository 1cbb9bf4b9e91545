// Idle from the Wayland compositor: ext-idle-notify-v1 where it is offered (KDE Plasma,
// newer wlroots compositors), else KDE's older org_kde_kwin_idle (sway 1.7). Both count
// idle time as the compositor does, so its idle inhibitors (a video player's surface)
// hold the notice back, and both restart their count when an inhibitor goes.
#include "idle/idle.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <glib-unix.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

namespace {

struct WaylandIdle {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
    guint watch = 0;
};

WaylandIdle& stateOf(IdleSource& source) { return *static_cast<WaylandIdle*>(source.state); }

void addGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    WaylandIdle& idle = *static_cast<WaylandIdle*>(data);
    // The first seat is the user's: idle notices are per seat, and desktops have one.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !idle.seat) {
        idle.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        idle.notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
        idle.kdeIdle = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    }
}

void removeGlobal(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {addGlobal, removeGlobal};

void dropNotification(WaylandIdle& idle)
{
    if (idle.notification) {
        ext_idle_notification_v1_destroy(idle.notification);
        idle.notification = nullptr;
    }
    if (idle.kdeTimeout) {
        org_kde_kwin_idle_timeout_release(idle.kdeTimeout);
        idle.kdeTimeout = nullptr;
    }
    wl_display_flush(idle.display);
}

// A notice is asked for once per arming: dropping it afterwards means the next one counts
// from the new arming, not from the last input (the saver may have ended without input).
void reportIdle(IdleSource& source)
{
    dropNotification(stateOf(source));
    source.onIdle(source.data);
}

void notificationIdled(void* data, ext_idle_notification_v1*) { reportIdle(*static_cast<IdleSource*>(data)); }
void notificationResumed(void*, ext_idle_notification_v1*) {}
const ext_idle_notification_v1_listener notificationListener = {notificationIdled, notificationResumed};

void kdeTimeoutIdle(void* data, org_kde_kwin_idle_timeout*) { reportIdle(*static_cast<IdleSource*>(data)); }
void kdeTimeoutResumed(void*, org_kde_kwin_idle_timeout*) {}
const org_kde_kwin_idle_timeout_listener kdeTimeoutListener = {kdeTimeoutIdle, kdeTimeoutResumed};

void armWayland(IdleSource& source, unsigned timeoutMs)
{
    WaylandIdle& idle = stateOf(source);
    dropNotification(idle);
    if (idle.notifier) {
        idle.notification = ext_idle_notifier_v1_get_idle_notification(idle.notifier, timeoutMs, idle.seat);
        ext_idle_notification_v1_add_listener(idle.notification, &notificationListener, &source);
    } else {
        idle.kdeTimeout = org_kde_kwin_idle_get_idle_timeout(idle.kdeIdle, idle.seat, timeoutMs);
        org_kde_kwin_idle_timeout_add_listener(idle.kdeTimeout, &kdeTimeoutListener, &source);
    }
    wl_display_flush(idle.display);
}

void disarmWayland(IdleSource& source) { dropNotification(stateOf(source)); }

// Disconnecting frees no proxies: each object is destroyed first.
void disconnect(WaylandIdle* idle)
{
    dropNotification(*idle);
    if (idle->notifier)
        ext_idle_notifier_v1_destroy(idle->notifier);
    if (idle->kdeIdle)
        org_kde_kwin_idle_destroy(idle->kdeIdle);
    if (idle->seat)
        wl_seat_destroy(idle->seat);
    wl_registry_destroy(idle->registry);
    wl_display_disconnect(idle->display);
    delete idle;
}

void closeWayland(IdleSource& source)
{
    WaylandIdle* idle = static_cast<WaylandIdle*>(source.state);
    if (!idle)
        return;
    if (idle->watch)
        g_source_remove(idle->watch);
    disconnect(idle);
    source.state = nullptr;
}

gboolean waylandReadable(gint, GIOCondition condition, gpointer data)
{
    IdleSource& source = *static_cast<IdleSource*>(data);
    WaylandIdle& idle = stateOf(source);
    if ((condition & G_IO_IN) && wl_display_dispatch(idle.display) >= 0) {
        wl_display_flush(idle.display);
        return G_SOURCE_CONTINUE;
    }
    if (condition & G_IO_IN)
        wl_display_dispatch_pending(idle.display);
    idle.watch = 0;
    source.onLost(source.data, "the connection to the Wayland compositor ended");
    return G_SOURCE_REMOVE;
}

} // namespace

bool openWaylandIdle(IdleSource& source, bool& waylandSession)
{
    waylandSession = false;
    // Without WAYLAND_DISPLAY, libwayland would try "wayland-0", which may be some other
    // session's compositor.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name)
        return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    waylandSession = true;

    WaylandIdle* idle = new WaylandIdle;
    idle->display = display;
    idle->registry = wl_display_get_registry(display);
    wl_registry_add_listener(idle->registry, &registryListener, idle);
    wl_display_roundtrip(display);
    if (!idle->seat || (!idle->notifier && !idle->kdeIdle)) {
        disconnect(idle);
        return false;
    }

    source.name = idle->notifier ? "ext-idle-notify-v1" : "org_kde_kwin_idle";
    source.arm = armWayland;
    source.disarm = disarmWayland;
    source.close = closeWayland;
    source.state = idle;
    idle->watch = g_unix_fd_add(wl_display_get_fd(display),
                                static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                waylandReadable, &source);
    return true;
}
