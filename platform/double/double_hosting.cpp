// What hosted runs need of the double: the desktop window and named mutexes.
#include "platform/double/double_state.h"
#include "platform/double/platform_double.h"

using namespace platform_double;

namespace platform_double {

// Marks the name as held by another process (2), so a later CreateMutexA on it reports
// ERROR_ALREADY_EXISTS and WaitForSingleObject on its handle returns WAIT_TIMEOUT.
void setMutexHeldElsewhere(const char* name) { world().mutexes[name] = 2; }

// Frees the mutex only when another process holds it; one held by this process (1) is left alone.
// An unknown name gets a free (0) entry through operator[].
void endMutexHolderElsewhere(const char* name)
{
    int& holder = world().mutexes[name];
    if (holder == 2)
        holder = 0;
}

bool holdsMutex(const char* name)
{
    // find rather than operator[], so asking about a name never adds an entry.
    auto found = world().mutexes.find(name);
    return found != world().mutexes.end() && found->second == 1;
}

} // namespace platform_double

HWND GetDesktopWindow()
{
    record("GetDesktopWindow", nullptr);
    World& w = world();
    // A dead or never-made desktop is made here, sized to the virtual screen but placed at the
    // origin: a virtual screen of {-1280, 0, 1280, 720} gives RECT{0, 0, 2560, 720}.
    if (!findWindow(w.desktop)) {
        RECT screen = w.virtualScreen;
        w.desktop = addForeignWindow("#32769", "", RECT{0, 0, screen.right - screen.left,
                                                       screen.bottom - screen.top});
    }
    return w.desktop;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    record("CreateMutexA", nullptr, {initialOwner}, name ? name : "");
    World& w = world();
    w.lastError = ERROR_SUCCESS;
    static char unnamed;
    if (!name || !*name)
        return &unnamed;
    // The handle is the address of the map entry; std::map keeps entry addresses stable across
    // inserts, so the handle stays usable later.
    int& holder = w.mutexes[name];
    // A held entry (1 or 2) keeps its holder and only sets the error; a free entry (0) becomes
    // ours.
    if (holder)
        w.lastError = ERROR_ALREADY_EXISTS;
    else
        holder = 1;
    return &holder;
}

// Mutex handles are the holder entries of the world's map (0 free, 1 ours, 2 another
// process's); an unnamed mutex is always ours.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    record("WaitForSingleObject", nullptr, {static_cast<intptr_t>(milliseconds)});
    for (auto& entry : world().mutexes) {
        if (&entry.second != handle)
            continue;
        if (entry.second == 2)
            return WAIT_TIMEOUT;
        entry.second = 1;
        return WAIT_OBJECT_0;
    }
    return WAIT_OBJECT_0;
}

DWORD GetLastError() { return world().lastError; }
