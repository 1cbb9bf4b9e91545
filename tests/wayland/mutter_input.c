// Input for Mutter through its remote-desktop D-Bus interface, driven by lines on standard
// input:
//   move DX DY             relative pointer motion in pixels
//   button CODE press|release   (Linux input codes: 272 left, 273 right, 274 middle)
//   click [CODE]           press and release (left by default)
//   key NAME               press and release of the key with that X keysym name, e.g. key a
// Mutter ends a remote-desktop session when the process that made it leaves the bus, so
// this program keeps one session open for its whole life. It prints "ready" once the
// session has started and "ok" after each command once Mutter has handled its input, or
// "error ..." for a line it does not understand or a call that failed.
//
// Mutter answers a call before it has handled the input the call queued; input handled
// late would reach whatever the test started meanwhile. So each event waits for a
// user-active watch of Mutter's idle monitor, set just before it: the watch fires when
// Mutter handles the next input, and the event before it has been handled already.
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <stdio.h>
#include <string.h>

static const char* const kRemoteBus = "org.gnome.Mutter.RemoteDesktop";
static const char* const kSessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";
static const char* const kIdleBus = "org.gnome.Mutter.IdleMonitor";
static const char* const kIdleInterface = "org.gnome.Mutter.IdleMonitor";
static const char* const kIdlePath = "/org/gnome/Mutter/IdleMonitor/Core";

static GDBusConnection* bus;
static char* session_path;
static guint awaited_watch;
static gboolean watch_fired;

static gboolean call_on(const char* name, const char* path, const char* interface,
                        const char* method, GVariant* arguments, GVariant** reply)
{
    GError* error = NULL;
    GVariant* result = g_dbus_connection_call_sync(bus, name, path, interface, method,
                                                   arguments, NULL, G_DBUS_CALL_FLAGS_NONE,
                                                   5000, NULL, &error);
    if (!result) {
        printf("error: %s: %s\n", method, error->message);
        g_error_free(error);
        return FALSE;
    }
    if (reply) *reply = result;
    else g_variant_unref(result);
    return TRUE;
}

static gboolean call(const char* path, const char* interface, const char* method,
                     GVariant* arguments, GVariant** reply)
{
    return call_on(kRemoteBus, path, interface, method, arguments, reply);
}

static void on_watch_fired(GDBusConnection* connection, const char* sender, const char* path,
                           const char* interface, const char* signal, GVariant* parameters,
                           gpointer data)
{
    (void)connection, (void)sender, (void)path, (void)interface, (void)signal, (void)data;
    guint id = 0;
    g_variant_get(parameters, "(u)", &id);
    if (id == awaited_watch) watch_fired = TRUE;
}

static gboolean time_is_up(gpointer flag)
{
    *(gboolean*)flag = TRUE;
    return G_SOURCE_REMOVE;
}

static gboolean session_call(const char* method, GVariant* arguments)
{
    return call(session_path, kSessionInterface, method, arguments, NULL);
}

// One input event, returning once Mutter has handled it.
static gboolean notify(const char* method, GVariant* arguments)
{
    GVariant* reply = NULL;
    if (!call_on(kIdleBus, kIdlePath, kIdleInterface, "AddUserActiveWatch", NULL, &reply)) {
        g_variant_unref(g_variant_ref_sink(arguments));
        return FALSE;
    }
    g_variant_get(reply, "(u)", &awaited_watch);
    g_variant_unref(reply);
    watch_fired = FALSE;
    if (!session_call(method, arguments)) {
        call_on(kIdleBus, kIdlePath, kIdleInterface, "RemoveWatch",
                g_variant_new("(u)", awaited_watch), NULL);
        return FALSE;
    }
    gboolean late = FALSE;
    guint timer = g_timeout_add(5000, time_is_up, &late);
    while (!watch_fired && !late) g_main_context_iteration(NULL, TRUE);
    if (!late) g_source_remove(timer);
    if (!watch_fired) printf("error: Mutter did not handle %s within 5 s\n", method);
    return watch_fired;
}

static gboolean button(unsigned code, gboolean pressed)
{
    return notify("NotifyPointerButton", g_variant_new("(ib)", (gint32)code, pressed));
}

static gboolean key(unsigned keysym, gboolean pressed)
{
    return notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, pressed));
}

// Returns -1 for a line that is no command, else whether the calls went through.
static int run_command(const char* line)
{
    double dx = 0, dy = 0;
    unsigned code = 272;
    char state[16] = "", name[64] = "";
    if (sscanf(line, "move %lf %lf", &dx, &dy) == 2)
        return notify("NotifyPointerMotionRelative", g_variant_new("(dd)", dx, dy));
    if (sscanf(line, "button %u %15s", &code, state) == 2 &&
        (strcmp(state, "press") == 0 || strcmp(state, "release") == 0))
        return button(code, strcmp(state, "press") == 0);
    if (strncmp(line, "click", 5) == 0) {
        sscanf(line, "click %u", &code);
        return button(code, TRUE) && button(code, FALSE);
    }
    if (sscanf(line, "key %63s", name) == 1) {
        KeySym keysym = XStringToKeysym(name);
        if (keysym == NoSymbol) return -1;
        return key((unsigned)keysym, TRUE) && key((unsigned)keysym, FALSE);
    }
    return -1;
}

static gboolean start_session(void)
{
    GVariant* reply = NULL;
    if (!call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
              "CreateSession", NULL, &reply))
        return FALSE;
    g_variant_get(reply, "(o)", &session_path);
    g_variant_unref(reply);
    return session_call("Start", NULL);
}

int main(void)
{
    GError* error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (!bus) {
        fprintf(stderr, "mutter_input: no session bus: %s\n", error->message);
        return 1;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    g_dbus_connection_signal_subscribe(bus, NULL, kIdleInterface, "WatchFired", kIdlePath,
                                       NULL, G_DBUS_SIGNAL_FLAGS_NONE, on_watch_fired, NULL,
                                       NULL);
    if (!start_session()) return 1;
    printf("ready\n");

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int done = run_command(line);
        if (done < 0) printf("error: %s", line);
        else if (done) printf("ok\n");
    }
    session_call("Stop", NULL);
    g_object_unref(bus);
    return 0;
}
