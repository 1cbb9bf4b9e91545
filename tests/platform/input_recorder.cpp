// A minimal program on the real X11 platform layer: one full-screen topmost pop-up and a
// message loop. It prints each input-related message it receives, one line per message
// ("<name> <wParam> <lParam>" in hexadecimal), so that a test can drive it with XTest and
// read what arrived. It hides the cursor as a saver does (the key V shows it again with the
// handle the first SetCursor returned) and closes through the default processing, so a
// termination signal ends it with status 0.
#include "platform/win32.h"

#include <cstdio>

namespace {

HCURSOR cursorBeforeHiding = nullptr;
bool cursorShown = false;

const char* nameOf(UINT message) {
    switch (message) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_MBUTTONDOWN: return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return "WM_MBUTTONUP";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MOUSEWHEEL: return "WM_MOUSEWHEEL";
    case WM_MOUSEHWHEEL: return "WM_MOUSEHWHEEL";
    case WM_XBUTTONDOWN: return "WM_XBUTTONDOWN";
    case WM_XBUTTONUP: return "WM_XBUTTONUP";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_SETCURSOR: return "WM_SETCURSOR";
    case WM_ACTIVATEAPP: return "WM_ACTIVATEAPP";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_POWERBROADCAST: return "WM_POWERBROADCAST";
    case WM_SYSCOMMAND: return "WM_SYSCOMMAND";
    default: return nullptr;
    }
}

LRESULT recordMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const char* name = nameOf(message)) {
        std::printf("%s %lx %lx\n", name, static_cast<unsigned long>(wParam),
                    static_cast<unsigned long>(lParam));
        std::fflush(stdout);
    }
    switch (message) {
    case WM_CREATE:
        cursorBeforeHiding = SetCursor(nullptr);
        return 0;
    case WM_SETCURSOR:
        if (!cursorShown) SetCursor(nullptr);
        return 1;
    case WM_KEYDOWN:
        if (wParam == 'V') {
            cursorShown = true;
            std::printf("shown %d\n", SetCursor(cursorBeforeHiding) == nullptr ? 1 : 0);
            std::fflush(stdout);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = recordMessage;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "InputRecorder";
    if (!RegisterClassA(&windowClass)) return 2;
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "InputRecorder", "Input recorder",
                                  WS_POPUP | WS_VISIBLE, GetSystemMetrics(SM_XVIRTUALSCREEN),
                                  GetSystemMetrics(SM_YVIRTUALSCREEN), width, height, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 3;
    std::printf("ready %lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::printf("exit %d\n", static_cast<int>(msg.wParam));
    std::fflush(stdout);
    return static_cast<int>(msg.wParam);
}
