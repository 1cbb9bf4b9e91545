// A stand-in for the Screen Saver Settings dialog's little monitor: a 320x240 client area
// at the top left of the screen whose window handle, in decimal, goes to standard output.
// When the file named on the command line appears, it destroys its window, as the dialog
// does when it closes, and ends.
#include <windows.h>

#include <cstdio>

namespace {

const char* closeFlag = "";

LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && *closeFlag &&
        GetFileAttributesA(closeFlag) != INVALID_FILE_ATTRIBUTES) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = "LunmerePreviewHost";
    RegisterClassA(&windowClass);

    RECT frame = {0, 0, 320, 240};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    HWND window = CreateWindowExA(0, "LunmerePreviewHost", "Preview host", WS_POPUP | WS_VISIBLE,
                                  0, 0, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;

    char number[32];
    std::snprintf(number, sizeof number, "%llu\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    std::fputs(number, stdout);
    std::fflush(stdout);
    closeFlag = commandLine ? commandLine : "";
    SetTimer(window, 1, 100, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
