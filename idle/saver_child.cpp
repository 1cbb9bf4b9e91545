// The saver runs as a child in a process group of its own, so that ending it also ends
// whatever a wrapper script started, and it is told to end if the launcher dies first.
#include "idle/idle.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Runs in the child between fork and exec: only async-signal-safe calls.
void prepareChild(gpointer)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

} // namespace

bool startSaverChild(const std::vector<std::string>& command, GPid& pid, std::string& error)
{
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    GError* failure = nullptr;
    GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                 G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, prepareChild, nullptr, &pid, &failure)) {
        error = failure->message;
        g_error_free(failure);
        return false;
    }
    // The parent sets the group too, so a signal sent at once already reaches it.
    setpgid(pid, pid);
    return true;
}

void signalSaverChild(GPid pid, int signal)
{
    if (kill(-pid, signal) != 0)
        kill(pid, signal);
}
