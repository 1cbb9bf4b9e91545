// The preview's watch over the window it lives in. When that window's process dies
// without destroying it (killed, crashed), Windows may leave the child of another process
// behind or take it without a WM_DESTROY reaching its owner, and its timers go with it: the
// preview would run on with nothing to draw in. A thread of its own waits on the parent's
// process and looks at the parent a few times a second; once either is gone it ends the
// watching thread's message loop.
#include "platform/win32.h"

namespace {

const DWORD lookInterval = 250;   // milliseconds between looks at the parent window

struct ParentWatch {
    HWND parent;
    HANDLE process;   // the parent's process, or null when it cannot be opened
    DWORD loopThread;
};

DWORD WINAPI watchParent(void* context)
{
    ParentWatch* watch = static_cast<ParentWatch*>(context);
    for (;;) {
        bool processEnded = watch->process &&
                            WaitForSingleObject(watch->process, lookInterval) == WAIT_OBJECT_0;
        if (!watch->process)
            Sleep(lookInterval);
        if (processEnded || !IsWindow(watch->parent))
            break;
    }
    PostThreadMessageA(watch->loopThread, WM_QUIT, 0, 0);
    if (watch->process)
        CloseHandle(watch->process);
    delete watch;
    return 0;
}

} // namespace

BOOL WatchParentWindow(HWND parent)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(parent, &processId);
    ParentWatch* watch = new ParentWatch{parent, nullptr, GetCurrentThreadId()};
    if (processId && processId != GetCurrentProcessId())
        watch->process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    HANDLE thread = CreateThread(nullptr, 0, watchParent, watch, 0, nullptr);
    if (!thread) {
        if (watch->process)
            CloseHandle(watch->process);
        delete watch;
        return FALSE;
    }
    CloseHandle(thread);
    return TRUE;
}
