/*
 * Stands in for the X11 core by recording calls instead of acting on them. PostMessageA,
 * PostQuitMessage and queueInputMessage append to lists that tests drain with takePosted and
 * takeQueued. The own-window list and the parent map are whatever the tests set. display() opens a
 * real connection once, exiting on failure, and installs countError. countError counts errors only
 * between beginErrorTrap and endErrorTrap.
 */
#include "tests/platform/system_seam_stub.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {
std::vector<HWND> ownWindows;
std::map<HWND, HWND> parents;
std::vector<seam_stub::Record> posted;
std::vector<seam_stub::Record> queued;
int trappedErrors = 0;
bool trapping = false;

// Returning 0 lets Xlib carry on; errors outside a trap are dropped without a count.
int countError(Display*, XErrorEvent*) {
    if (trapping) ++trappedErrors;
    return 0;
}
} // namespace

namespace seam_stub {
void setOwnWindows(const std::vector<HWND>& windows) { ownWindows = windows; }
void setParent(HWND window, HWND parent) { parents[window] = parent; }
// std::exchange leaves the list empty, so each record is handed out once.
std::vector<Record> takePosted() { return std::exchange(posted, {}); }
std::vector<Record> takeQueued() { return std::exchange(queued, {}); }
} // namespace seam_stub

namespace x11 {
Display* display() {
    static Display* connection = nullptr;
    if (!connection) {
        connection = XOpenDisplay(nullptr);
        if (!connection) {
            std::fprintf(stderr, "seam stub: cannot open the display\n");
            std::exit(1);
        }
        XSetErrorHandler(countError);
    }
    return connection;
}
bool isOwnWindow(Window window) {
    // Compares as HWNDs via handleOf, since the list holds handles, not X ids.
    return std::find(ownWindows.begin(), ownWindows.end(), handleOf(window)) != ownWindows.end();
}
void forEachOwnWindow(void (*visit)(HWND, void*), void* context) {
    // Iterates a copy, so a visitor may replace the list without invalidating the loop.
    for (HWND window : std::vector<HWND>(ownWindows)) visit(window, context);
}
void queueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    queued.push_back({window, message, wParam, lParam});
}
void beginErrorTrap() {
    // Syncing before trapping is set keeps errors from earlier requests out of the count.
    XSync(display(), False);
    trapping = true;
    trappedErrors = 0;
}
int endErrorTrap() {
    // Syncing first makes the server report errors for requests made inside the trap before
    // counting stops.
    XSync(display(), False);
    trapping = false;
    return trappedErrors;
}
bool serverIsXWayland() { return false; }
} // namespace x11

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    posted.push_back({window, message, wParam, lParam});
    return TRUE;
}
void PostQuitMessage(int exitCode) {
    // The exit code travels in wParam, with a null window.
    posted.push_back({nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}
HWND GetParent(HWND window) {
    auto found = parents.find(window);
    // A window never given a parent reports none.
    return found == parents.end() ? nullptr : found->second;
}
