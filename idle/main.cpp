// lunmere-idle [--timeout SECONDS] [-- COMMAND...]
#include "idle/idle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// A saver that cannot be run is reported at once rather than at every idle time.
bool commandRunnable(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    gchar* found = g_find_program_in_path(program.c_str());
    g_free(found);
    return found != nullptr;
}

// The session's idle notice, in order of preference: the Wayland compositor's, GNOME's
// over D-Bus, the X server's. On a Wayland session the X server is XWayland, which sees
// only the input that goes to X windows, so it does not count there.
bool openIdleSource(IdleSource& source, GDBusConnection* bus)
{
    bool waylandSession = false;
    if (openWaylandIdle(source, waylandSession))
        return true;
    if (openMutterIdle(source, bus))
        return true;
    return !waylandSession && openX11Idle(source);
}

} // namespace

int main(int argc, char** argv)
{
    IdleOptions options;
    std::string error;
    if (!parseIdleOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lunmere-idle: %s\n%s", error.c_str(), idleUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(idleUsage(), stdout);
        return 0;
    }
    if (options.command.empty())
        options.command = defaultSaverCommand();
    if (!commandRunnable(options.command[0])) {
        std::fprintf(stderr, "lunmere-idle: cannot run %s: %s\n", options.command[0].c_str(),
                     options.command[0].find('/') == std::string::npos ? "not found on the PATH" : std::strerror(errno));
        return 1;
    }

    std::string lockPath = sessionLockPath();
    long holder = 0;
    if (!takeSessionLock(lockPath, holder, error)) {
        if (!error.empty())
            std::fprintf(stderr, "lunmere-idle: %s\n", error.c_str());
        else if (holder > 0)
            std::fprintf(stderr, "lunmere-idle: already running in this session (pid %ld)\n", holder);
        else
            std::fprintf(stderr, "lunmere-idle: already running in this session\n");
        return 1;
    }

    GDBusConnection* bus = sessionBus();
    IdleSource source;
    if (!openIdleSource(source, bus)) {
        std::fprintf(stderr,
                     "lunmere-idle: this session offers no idle notice (ext-idle-notify-v1, "
                     "org_kde_kwin_idle, GNOME's IdleMonitor or MIT-SCREEN-SAVER); start the saver "
                     "with swayidle, XScreenSaver or xsecurelock instead\n");
        if (bus)
            g_object_unref(bus);
        return 1;
    }

    std::fprintf(stderr, "lunmere-idle: idle time from %s; %s starts after %u s without input\n", source.name,
                 options.command[0].c_str(), options.timeoutSeconds);
    int status = runLauncher(source, bus, options);
    source.close(source);
    if (bus)
        g_object_unref(bus);
    return status;
}
