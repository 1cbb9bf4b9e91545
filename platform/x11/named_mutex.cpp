// Named mutexes, one per name and display: the owner of the X selection of that name holds
// it. The X server arbitrates between processes, and the ownership ends with the process's
// connection, so a copy that crashed frees the name too.
#include "platform/x11/x11_internal.h"

namespace x11 {

namespace {

DWORD lastError = ERROR_SUCCESS;
char unnamedMutex;

// An unmapped input-only window of the connection; it owns the selections we take.
Window selectionHolder()
{
    static Window holder = 0;
    if (!holder) {
        XSetWindowAttributes attributes{};
        holder = XCreateWindow(display(), rootWindow(), -1, -1, 1, 1, 0, 0, InputOnly,
                               CopyFromParent, 0, &attributes);
    }
    return holder;
}

// Test and take in one step: with the server grabbed no other client runs in between.
bool takeSelectionIfFree(Atom selection)
{
    Display* d = display();
    Window holder = selectionHolder();
    XGrabServer(d);
    bool taken = XGetSelectionOwner(d, selection) == None;
    if (taken)
        XSetSelectionOwner(d, selection, holder, CurrentTime);
    XUngrabServer(d);
    XSync(d, False);
    return taken && XGetSelectionOwner(d, selection) == holder;
}

} // namespace

} // namespace x11

using namespace x11;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name)
{
    lastError = ERROR_SUCCESS;
    if (!name || !*name)
        return &unnamedMutex;
    Atom selection = XInternAtom(display(), name, False);
    if (!selection)
        return nullptr;
    if (!takeSelectionIfFree(selection))
        lastError = ERROR_ALREADY_EXISTS;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(selection));
}

// Asked again and again by a process that waits for the name: one round trip while another
// process holds it, the grab only when it looks free.
DWORD WaitForSingleObject(HANDLE handle, DWORD)
{
    if (handle == &unnamedMutex)
        return WAIT_OBJECT_0;
    Atom selection = static_cast<Atom>(reinterpret_cast<uintptr_t>(handle));
    Window owner = XGetSelectionOwner(display(), selection);
    if (owner != None && owner == selectionHolder())
        return WAIT_OBJECT_0;
    if (owner != None || !takeSelectionIfFree(selection))
        return WAIT_TIMEOUT;
    return WAIT_OBJECT_0;
}

DWORD GetLastError()
{
    return lastError;
}
