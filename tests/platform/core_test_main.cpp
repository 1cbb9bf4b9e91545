// The X11 core's test binary. Besides running the tests, it plays the other program in the
// cross-process tests when started with one of the child modes below.
#include "tests/platform/core_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace core_test {

namespace {

LRESULT childSaverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message >= WM_APP && message < WM_APP + 0x100) || message == WM_HELP) {
        std::printf("message %u %llu %lld\n", message, static_cast<unsigned long long>(wParam),
                    static_cast<long long>(lParam));
        std::fflush(stdout);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A saver-like program: a topmost pop-up of the given class and title, its id on standard
// output, then the message loop until the window closes.
int runSaver(const char* className, const char* title)
{
    registerClass(className, childSaverProcedure);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, className, title, WS_POPUP | WS_VISIBLE,
                                  10, 10, 200, 120, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    if (!window)
        return 3;
    std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

} // namespace

int runChildMode(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    std::string mode = argv[1];
    if (mode == "--saver" && argc == 4)
        return runSaver(argv[2], argv[3]);
    if (mode == "--send-to" && argc == 3) {
        // Everything another program might try, then the two requests a preview forwards
        // to its host, which alone may arrive.
        HWND target = reinterpret_cast<HWND>(std::strtoul(argv[2], nullptr, 10));
        const LPARAM wild = static_cast<LPARAM>(0x4141414141414141ull);
        SendMessageA(target, WM_HELP, 2, 0);
        SendMessageA(target, WM_TIMER, 1, wild);
        const UINT refused[] = {WM_TIMER, WM_CREATE, WM_DESTROY, WM_QUIT, WM_CLOSE,
                                WM_SETTEXT, WM_KEYDOWN, WM_PAINT, WM_APP + 3};
        for (UINT message : refused)
            if (!PostMessageA(target, message, 77, wild))
                return 4;
        PostMessageA(target, WM_HELP, 0x123456789ull, -7);
        return PostMessageA(target, WM_CONTEXTMENU, 3, 4) ? 0 : 4;
    }
    if (mode == "--open-display") {
        std::printf("%d\n", GetSystemMetrics(SM_CXSCREEN));
        return 0;
    }
    if (mode == "--message-box") {
        std::printf("%d\n", MessageBoxA(nullptr, "Error: Can't create device!", "Debug", MB_OK));
        return 0;
    }
    if (mode == "--print-command-line") {
        std::printf("%s\n", GetCommandLineA());
        return 0;
    }
    return -1;
}

} // namespace core_test

int main(int argc, char** argv)
{
    int childResult = core_test::runChildMode(argc, argv);
    if (childResult >= 0)
        return childResult;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
