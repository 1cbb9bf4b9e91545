// GNOME's session-wide inhibition: players and presentation tools ask gnome-session (not
// the compositor) to keep the session from going idle. Other desktops count their
// inhibitors in the idle notice itself.
#include "idle/idle.h"

namespace {

const guint32 inhibitIdle = 8; // GsmInhibitorFlag "idle"

} // namespace

bool sessionIdleInhibited(GDBusConnection* bus)
{
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "IsInhibited",
        g_variant_new("(u)", inhibitIdle), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr,
        nullptr);
    if (!reply)
        return false; // no session manager, or it did not answer: nothing inhibits
    gboolean inhibited = FALSE;
    g_variant_get(reply, "(b)", &inhibited);
    g_variant_unref(reply);
    return inhibited;
}
