// ShellWindowProc: the saver window's procedure. It takes what concerns the shell and
// hands everything else, unchanged, to the scene.
#include "shell/shell.h"
#include "scene/scene.h"

namespace {

LRESULT passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SceneWindowProc(window, message, wParam, lParam);
}

void hideCursorUnlessPreview()
{
    if (!shellState.inPreview)
        SetCursor(nullptr);
}

// Detaches any input-method context, but only through a library that is already loaded.
void detachInputMethod(HWND window)
{
    shellState.imeLibrary = GetModuleHandleA("IMM32.DLL");
    if (!shellState.imeLibrary)
        return;
    shellState.associateContext = procAs<ImmAssociateContextFn>(
        GetProcAddress(shellState.imeLibrary, "ImmAssociateContext"));
    if (shellState.associateContext)
        shellState.savedImeContext = shellState.associateContext(window, nullptr);
}

void restoreInputMethod(HWND window)
{
    if (shellState.imeLibrary && shellState.associateContext && shellState.savedImeContext)
        shellState.associateContext(window, shellState.savedImeContext);
}

LRESULT forwardHelpToParent(HWND window, UINT message, LPARAM lParam)
{
    HWND parent = GetParent(window);
    if (parent && IsWindow(parent))
        PostMessageA(parent, message, reinterpret_cast<WPARAM>(parent), lParam);
    return 1;
}

LRESULT handleSystemCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (shellState.inPreview)
        return passOn(window, WM_SYSCOMMAND, wParam, lParam);
    // Compared whole: a value with any other bit set is none of these commands.
    switch (wParam) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
    case SC_SCREENSAVE:
        return 0;
    case SC_MONITORPOWER:
        PostMessageA(window, WM_CLOSE, 0, 0);
        return passOn(window, WM_SYSCOMMAND, wParam, lParam);
    default:
        return passOn(window, WM_SYSCOMMAND, wParam, lParam);
    }
}

} // namespace

LRESULT ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        detachInputMethod(window);
        GetCursorPos(&shellState.cursorOrigin);
        hideCursorUnlessPreview();
        return passOn(window, message, wParam, lParam);

    case WM_DESTROY:
        restoreInputMethod(window);
        PostQuitMessage(0);
        return passOn(window, message, wParam, lParam);

    case WM_SETTEXT:
        return 0;   // the caption stays "Screen Saver" or "Preview"

    case WM_PAINT:
        if (shellState.closing)
            return DefWindowProcA(window, message, wParam, lParam);
        hideCursorUnlessPreview();
        return passOn(window, message, wParam, lParam);

    case WM_HELP:
    case WM_CONTEXTMENU:
        if (shellState.inPreview)
            return forwardHelpToParent(window, message, lParam);
        return passOn(window, message, wParam, lParam);

    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // After an approved close the scene is fed no more input.
        if (shellState.closing)
            return DefWindowProcA(window, message, wParam, lParam);
        return passOn(window, message, wParam, lParam);

    case WM_SYSCOMMAND:
        return handleSystemCommand(window, wParam, lParam);

    case WM_TIMER:
        if (shellState.closing)
            return 0;
        Sleep(0);   // give up the rest of the time slice before each frame tick
        return passOn(window, message, wParam, lParam);

    default:
        return passOn(window, message, wParam, lParam);
    }
}
