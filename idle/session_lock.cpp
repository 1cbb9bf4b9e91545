// One launcher per session: an flock on a file named after the session's display. The
// kernel drops the lock when the holder ends, however it ends, so no stale lock stays.
#include "idle/idle.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The display's name as a file-name part: ":0.0" and ":0" are the same X session, and a
// Wayland display may be given as a path.
std::string displayKey()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string key;
    if (wayland && *wayland) {
        key = std::string("wayland-") + wayland;
    } else {
        const char* x = std::getenv("DISPLAY");
        std::string display = x && *x ? x : "none";
        size_t colon = display.rfind(':');
        size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
        if (colon != std::string::npos && dot != std::string::npos)
            display.erase(dot);
        key = "x11-" + display;
    }
    for (char& c : key) {
        if (c == '/')
            c = '_';
    }
    return key;
}

long readHolder(int fd)
{
    char text[32] = {};
    ssize_t length = pread(fd, text, sizeof text - 1, 0);
    return length > 0 ? std::strtol(text, nullptr, 10) : 0;
}

} // namespace

std::string sessionLockPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/lunmere-idle." + displayKey() + ".lock";
    return "/tmp/lunmere-idle-" + std::to_string(getuid()) + "." + displayKey() + ".lock";
}

bool takeSessionLock(const std::string& path, long& holder, std::string& error)
{
    holder = 0;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        holder = readHolder(fd);
        close(fd);
        error.clear();
        return false;
    }
    // The descriptor stays open (and locked) until the process ends.
    std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The lock holds without the pid; a second launcher just cannot name this one.
    }
    return true;
}
