// Stands in for gnome-session's org.gnome.SessionManager on the test's session bus
// (gnome-session itself needs a whole GNOME session): IsInhibited(8), the idle flag,
// answers true while the file FLAG exists, as it would while a player holds an idle
// inhibitor; every call is counted on standard output.
//   session_manager FLAG     prints "ready" once it owns the name
#include <gio/gio.h>

#include <cstdio>

namespace {

const char introspection[] =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='IsInhibited'><arg name='flags' type='u' direction='in'/>"
    "<arg name='is_inhibited' type='b' direction='out'/></method>"
    "</interface></node>";

const char* flagFile = nullptr;

void handleCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer)
{
    guint32 flags = 0;
    g_variant_get(parameters, "(u)", &flags);
    bool inhibited = (flags & 8) && g_file_test(flagFile, G_FILE_TEST_EXISTS);
    std::printf("%s %u -> %s\n", method, flags, inhibited ? "true" : "false");
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", inhibited));
}

const GDBusInterfaceVTable vtable = {handleCall, nullptr, nullptr, {}};

void nameAcquired(GDBusConnection*, const char*, gpointer)
{
    std::printf("ready\n");
    std::fflush(stdout);
}

void nameLost(GDBusConnection*, const char*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: session_manager FLAG\n");
        return 2;
    }
    flagFile = argv[1];
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return 2;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable, nullptr,
                                      nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, nameAcquired,
                                 nameLost, loop, nullptr);
    g_main_loop_run(loop);
    return 0;
}
