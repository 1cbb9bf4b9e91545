// The launcher's loop: arm the idle source, start the saver on the notice, wait for the
// saver to end, arm again. SIGTERM, SIGINT and SIGHUP end the saver it started and then
// the launcher, with status 0.
#include "idle/idle.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>

namespace {

// How often an inhibited session is asked again whether the inhibitor is gone.
const guint inhibitPollSeconds = 2;
// How long a saver gets to end on SIGTERM before it is killed.
const guint saverEndLimitMs = 5000;

struct Launcher {
    IdleSource* source = nullptr;
    GDBusConnection* bus = nullptr;
    const IdleOptions* options = nullptr;
    GMainLoop* loop = nullptr;
    GPid saver = 0;
    guint saverWatch = 0;
    guint inhibitPoll = 0;
    guint killTimer = 0;
    bool stopping = false;
    int status = 0;
};

void arm(Launcher& launcher)
{
    launcher.source->arm(*launcher.source, launcher.options->timeoutSeconds * 1000);
}

void finish(Launcher& launcher, int status)
{
    launcher.status = status;
    g_main_loop_quit(launcher.loop);
}

void saverEnded(GPid pid, gint, gpointer data)
{
    Launcher& launcher = *static_cast<Launcher*>(data);
    g_spawn_close_pid(pid);
    launcher.saver = 0;
    launcher.saverWatch = 0;
    if (launcher.killTimer) {
        g_source_remove(launcher.killTimer);
        launcher.killTimer = 0;
    }
    if (launcher.stopping)
        finish(launcher, launcher.status);
    else
        arm(launcher);
}

void startSaver(Launcher& launcher)
{
    std::string error;
    GPid pid = 0;
    if (!startSaverChild(launcher.options->command, pid, error)) {
        std::fprintf(stderr, "lunmere-idle: cannot start %s: %s\n", launcher.options->command[0].c_str(),
                     error.c_str());
        arm(launcher);
        return;
    }
    launcher.saver = pid;
    launcher.saverWatch = g_child_watch_add(pid, saverEnded, &launcher);
}

gboolean pollInhibition(gpointer data)
{
    Launcher& launcher = *static_cast<Launcher*>(data);
    if (sessionIdleInhibited(launcher.bus))
        return G_SOURCE_CONTINUE;
    // The inhibitor is gone: a whole new idle time before the saver, as the desktop's own
    // blanking does.
    launcher.inhibitPoll = 0;
    arm(launcher);
    return G_SOURCE_REMOVE;
}

void sessionIdle(void* data)
{
    Launcher& launcher = *static_cast<Launcher*>(data);
    if (launcher.stopping)
        return;
    if (sessionIdleInhibited(launcher.bus)) {
        launcher.inhibitPoll = g_timeout_add_seconds(inhibitPollSeconds, pollInhibition, &launcher);
        return;
    }
    startSaver(launcher);
}

gboolean killSaver(gpointer data)
{
    Launcher& launcher = *static_cast<Launcher*>(data);
    launcher.killTimer = 0;
    if (launcher.saver)
        signalSaverChild(launcher.saver, SIGKILL);
    return G_SOURCE_REMOVE;
}

void stop(Launcher& launcher, int status)
{
    if (launcher.stopping)
        return;
    launcher.stopping = true;
    launcher.status = status;
    launcher.source->disarm(*launcher.source);
    if (launcher.inhibitPoll) {
        g_source_remove(launcher.inhibitPoll);
        launcher.inhibitPoll = 0;
    }
    if (!launcher.saver) {
        finish(launcher, status);
        return;
    }
    signalSaverChild(launcher.saver, SIGTERM);
    launcher.killTimer = g_timeout_add(saverEndLimitMs, killSaver, &launcher);
}

gboolean endSignal(gpointer data)
{
    stop(*static_cast<Launcher*>(data), 0);
    return G_SOURCE_CONTINUE;
}

void sourceLost(void* data, const char* why)
{
    std::fprintf(stderr, "lunmere-idle: %s\n", why);
    stop(*static_cast<Launcher*>(data), 1);
}

} // namespace

int runLauncher(IdleSource& source, GDBusConnection* bus, const IdleOptions& options)
{
    Launcher launcher;
    launcher.source = &source;
    launcher.bus = bus;
    launcher.options = &options;
    launcher.loop = g_main_loop_new(nullptr, FALSE);
    source.onIdle = sessionIdle;
    source.onLost = sourceLost;
    source.data = &launcher;

    guint signals[] = {g_unix_signal_add(SIGTERM, endSignal, &launcher),
                       g_unix_signal_add(SIGINT, endSignal, &launcher),
                       g_unix_signal_add(SIGHUP, endSignal, &launcher)};
    arm(launcher);
    g_main_loop_run(launcher.loop);

    for (guint id : signals)
        g_source_remove(id);
    if (launcher.saverWatch)
        g_source_remove(launcher.saverWatch);
    g_main_loop_unref(launcher.loop);
    return launcher.status;
}
