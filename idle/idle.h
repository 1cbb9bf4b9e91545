// lunmere-idle: starts the saver when the session has been idle for a while, waits for it
// to end and arms again. The session's own idle notification decides what "idle" is, so
// inhibitors (a video player, a presentation) are honoured where the desktop offers them.
#pragma once

#include <glib.h>
#include <gio/gio.h>

#include <string>
#include <vector>

// ---- command line (options.cpp)

struct IdleOptions {
    unsigned timeoutSeconds = 600;
    std::vector<std::string> command; // empty: the saver beside this program, with /s
    bool help = false;
};

// Largest timeout that still fits the protocols' millisecond fields (32 bits).
const unsigned maxTimeoutSeconds = 4294967;

// Parses argv[1..]; false with a one-line reason in error on a bad command line.
bool parseIdleOptions(int argc, const char* const* argv, IdleOptions& options, std::string& error);
const char* idleUsage();

// The saver of the same installation: "<directory of this program's real path>/lunmere /s".
std::vector<std::string> defaultSaverCommand();

// ---- one launcher per session (session_lock.cpp)

// The lock file that names this session: keyed by the Wayland display, or else the X
// display, in the user's runtime directory.
std::string sessionLockPath();
// Takes the session's lock for the life of the process. False when another launcher holds
// it (its pid in holder, 0 when unknown) or the file cannot be opened (reason in error).
bool takeSessionLock(const std::string& path, long& holder, std::string& error);

// ---- idle sources (wayland_idle.cpp, mutter_idle.cpp, x11_idle.cpp)

struct IdleSource;
using IdleSourceFn = void (*)(IdleSource& source);

// One way of learning that the session is idle. arm() asks for one notice after the user
// has been idle for timeoutMs (and for at least that long since arming, where the source
// can tell); the source calls onIdle once and is then disarmed. A source that loses its
// connection to the session calls onLost.
struct IdleSource {
    const char* name = nullptr;
    void (*arm)(IdleSource& source, unsigned timeoutMs) = nullptr;
    IdleSourceFn disarm = nullptr;
    IdleSourceFn close = nullptr;
    void* state = nullptr;

    void (*onIdle)(void* data) = nullptr;
    void (*onLost)(void* data, const char* why) = nullptr;
    void* data = nullptr;
};

// Each opener returns false (and leaves the source alone) when the session does not offer
// that way. waylandSession tells whether a Wayland compositor answered at all.
bool openWaylandIdle(IdleSource& source, bool& waylandSession);
bool openMutterIdle(IdleSource& source, GDBusConnection* bus);
bool openX11Idle(IdleSource& source);

// The user's session bus, or null when there is none. Never starts one.
GDBusConnection* sessionBus();

// ---- desktop-wide idle inhibition outside the idle source (session_inhibit.cpp)

// True when the GNOME session manager says idle is inhibited (a player's or a
// presentation's inhibitor). False when there is no session manager.
bool sessionIdleInhibited(GDBusConnection* bus);

// ---- the saver process (saver_child.cpp)

// Starts command in a process group of its own that ends when this process dies. Its pid
// in pid; false with the reason in error.
bool startSaverChild(const std::vector<std::string>& command, GPid& pid, std::string& error);
// Sends a signal to the saver's process group.
void signalSaverChild(GPid pid, int signal);

// ---- the loop (launcher.cpp)

int runLauncher(IdleSource& source, GDBusConnection* bus, const IdleOptions& options);
