// runSaverWindow: the saver window class, the full-screen or preview window, and the one
// message loop of the process.
#include "shell/shell.h"
#include "scene/scene.h"

namespace {

const char* const saverClassName = "WindowsScreenSaverClass";
const char* const fullScreenTitle = "Screen Saver";
const char* const previewTitle = "Preview";

struct WindowConfiguration {
    const char* title;
    DWORD style;
    DWORD exStyle;
    int x, y, width, height;
};

WNDCLASSA describeSaverClass()
{
    WNDCLASSA windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC;
    windowClass.lpfnWndProc = ShellWindowProc;
    windowClass.hInstance = shellState.instance;
    // Icon 100 is not in the executable (its icon group is 108): the class ends up without one.
    windowClass.hIcon = LoadIconA(shellState.instance, MAKEINTRESOURCEA(100));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = saverClassName;
    return windowClass;
}

WindowConfiguration previewConfiguration(HWND parent)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(parent, &client);
    return {previewTitle, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, client.right,
            client.bottom};
}

WindowConfiguration fullScreenConfiguration()
{
    WindowConfiguration configuration = {fullScreenTitle,
                                         WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                         WS_EX_TOPMOST, 0, 0, 0, 0};
    configuration.x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    configuration.y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    configuration.width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    configuration.height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (configuration.width == 0 || configuration.height == 0) {
        // No virtual-screen metrics: the screen's own clip box gives the area.
        RECT box = {0, 0, 0, 0};
        HDC screen = GetDC(nullptr);
        GetClipBox(screen, &box);
        ReleaseDC(nullptr, screen);
        configuration.x = box.left;
        configuration.y = box.top;
        configuration.width = box.right - box.left;
        configuration.height = box.bottom - box.top;
    }
    return configuration;
}

// A saver already running full screen is brought forward instead of starting a second one.
bool bringRunningSaverForward()
{
    HWND running = FindWindowA(saverClassName, fullScreenTitle);
    if (!running || !IsWindow(running))
        return false;
    SetForegroundWindow(running);
    return true;
}

// Returns the quit message's code, or 1 if the platform reported an error instead.
int runMessageLoop()
{
    MSG msg = {};
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return got == 0 ? static_cast<int>(msg.wParam) : 1;
}

void reportWindowFailure(HWND parent)
{
    if (parent)
        reportFailure("cannot create the preview window inside window %lu",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
    else
        reportFailure("cannot create the full-screen saver window");
}

} // namespace

BYTE readAcLineStatus()
{
    SYSTEM_POWER_STATUS status = {};
    return GetSystemPowerStatus(&status) ? status.ACLineStatus : 255;
}

int runSaverWindow(HWND parent)
{
    WNDCLASSA windowClass = describeSaverClass();
    WindowConfiguration configuration;
    if (parent) {
        configuration = previewConfiguration(parent);
        shellState.inPreview = true;
    } else {
        configuration = fullScreenConfiguration();
        if (bringRunningSaverForward())
            return 0;
        shellState.lastAcLineStatus = readAcLineStatus();
        loadPasswordHook();
    }

    shellState.queryCancelAutoPlayMessage =
        shellState.legacyPlatform ? RegisterWindowMessageA("QueryCancelAutoPlay") : 0;

    // No class or no window is a failure: say which, and exit with 1, not 0.
    if (!RegisterClassA(&windowClass)) {
        reportFailure("cannot register the window class \"%s\"", saverClassName);
        unloadPasswordHook();
        return 1;
    }
    shellState.mainWindow = CreateWindowExA(
        configuration.exStyle, saverClassName, configuration.title, configuration.style,
        configuration.x, configuration.y, configuration.width, configuration.height, parent,
        nullptr, shellState.instance, nullptr);
    if (!shellState.mainWindow) {
        reportWindowFailure(parent);
        unloadPasswordHook();
        return 1;
    }

    if (!parent)
        SetForegroundWindow(shellState.mainWindow);
    // A preview's parent may go without destroying it (its process killed): the watch ends
    // the loop then, and the scene lets go of what it holds on WM_DESTROY.
    if (parent)
        WatchParentWindow(parent);
    int result = runMessageLoop();
    if (IsWindow(shellState.mainWindow))
        DestroyWindow(shellState.mainWindow);
    unloadPasswordHook();
    return result;
}
