// Idle from GNOME's compositor over D-Bus: org.gnome.Mutter.IdleMonitor. An idle watch
// fires once the session's idle time reaches its interval (and again after every later
// idle stretch, so it is removed after it fired); a user-active watch fires once, at the
// next input.
#include "idle/idle.h"

#include <cstdlib>

namespace {

const char monitorName[] = "org.gnome.Mutter.IdleMonitor";
const char monitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
const char monitorInterface[] = "org.gnome.Mutter.IdleMonitor";
const int callTimeoutMs = 5000;

struct MutterIdle {
    GDBusConnection* bus = nullptr;
    guint firedSubscription = 0;
    guint nameWatch = 0;
    unsigned timeoutMs = 0;
    guint32 idleWatch = 0;
    guint32 activeWatch = 0;
};

MutterIdle& stateOf(IdleSource& source) { return *static_cast<MutterIdle*>(source.state); }

// A method call; its result (null on failure: the monitor went away, and the name
// watch reports that).
GVariant* callMonitor(GDBusConnection* bus, const char* method, GVariant* parameters, const GVariantType* reply)
{
    return g_dbus_connection_call_sync(bus, monitorName, monitorPath, monitorInterface, method, parameters,
                                       reply, G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
}

guint32 addWatch(GDBusConnection* bus, const char* method, GVariant* parameters)
{
    GVariant* reply = callMonitor(bus, method, parameters, G_VARIANT_TYPE("(u)"));
    guint32 id = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
    }
    return id;
}

void removeWatch(GDBusConnection* bus, guint32& id)
{
    if (id == 0)
        return;
    GVariant* reply = callMonitor(bus, "RemoveWatch", g_variant_new("(u)", id), nullptr);
    if (reply)
        g_variant_unref(reply);
    id = 0;
}

void disarmMutter(IdleSource& source)
{
    MutterIdle& idle = stateOf(source);
    removeWatch(idle.bus, idle.idleWatch);
    // A user-active watch that has not fired yet stays until it fires; remove it too.
    removeWatch(idle.bus, idle.activeWatch);
}

// Idle counts from the later of the last input and the arming, so that a saver that ended
// without input is not started again at once: while the session is already idle, the
// first watch waits for that idle time plus the timeout, and input starts it over.
void armMutter(IdleSource& source, unsigned timeoutMs)
{
    MutterIdle& idle = stateOf(source);
    disarmMutter(source);
    idle.timeoutMs = timeoutMs;
    guint64 idleMs = 0;
    if (GVariant* reply = callMonitor(idle.bus, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"))) {
        g_variant_get(reply, "(t)", &idleMs);
        g_variant_unref(reply);
    }
    if (idleMs > 0)
        idle.activeWatch = addWatch(idle.bus, "AddUserActiveWatch", nullptr);
    idle.idleWatch = addWatch(idle.bus, "AddIdleWatch", g_variant_new("(t)", guint64(timeoutMs) + idleMs));
}

void watchFired(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                gpointer data)
{
    IdleSource& source = *static_cast<IdleSource*>(data);
    MutterIdle& idle = stateOf(source);
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    if (id != 0 && id == idle.idleWatch) {
        disarmMutter(source);
        source.onIdle(source.data);
    } else if (id != 0 && id == idle.activeWatch) {
        idle.activeWatch = 0; // user-active watches end when they fire
        removeWatch(idle.bus, idle.idleWatch);
        idle.idleWatch = addWatch(idle.bus, "AddIdleWatch", g_variant_new("(t)", guint64(idle.timeoutMs)));
    }
}

void monitorVanished(GDBusConnection*, const char*, gpointer data)
{
    IdleSource& source = *static_cast<IdleSource*>(data);
    source.onLost(source.data, "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) went away");
}

void closeMutter(IdleSource& source)
{
    MutterIdle* idle = static_cast<MutterIdle*>(source.state);
    if (!idle)
        return;
    disarmMutter(source);
    g_dbus_connection_signal_unsubscribe(idle->bus, idle->firedSubscription);
    g_bus_unwatch_name(idle->nameWatch);
    delete idle;
    source.state = nullptr;
}

} // namespace

GDBusConnection* sessionBus()
{
    // GLib would otherwise try to start a bus of its own (dbus-launch) when none is set.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    bool known = address && *address;
    if (!known && runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        known = g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
    }
    if (!known)
        return nullptr;
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

bool openMutterIdle(IdleSource& source, GDBusConnection* bus)
{
    if (!bus)
        return false;
    GVariant* reply = callMonitor(bus, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"));
    if (!reply)
        return false;
    g_variant_unref(reply);

    MutterIdle* idle = new MutterIdle;
    idle->bus = bus;
    source.name = "org.gnome.Mutter.IdleMonitor";
    source.arm = armMutter;
    source.disarm = disarmMutter;
    source.close = closeMutter;
    source.state = idle;
    idle->firedSubscription = g_dbus_connection_signal_subscribe(
        bus, monitorName, monitorInterface, "WatchFired", monitorPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        watchFired, &source, nullptr);
    idle->nameWatch = g_bus_watch_name_on_connection(bus, monitorName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                     monitorVanished, &source, nullptr);
    return true;
}
