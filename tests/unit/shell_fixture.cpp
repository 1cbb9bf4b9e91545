#include "tests/unit/shell_fixture.h"

#include "scene/scene.h"

#include <algorithm>

using namespace platform_double;

SceneSeam sceneSeam;

std::vector<UINT> SceneSeam::messageIds() const
{
    std::vector<UINT> ids;
    for (const SceneMessage& message : messages)
        ids.push_back(message.message);
    return ids;
}

int SceneSeam::count(UINT message) const
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [&](const SceneMessage& m) { return m.message == message; }));
}

LRESULT SceneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    sceneSeam.messages.push_back({window, message, wParam, lParam, calls().size()});
    if (sceneSeam.onMessage)
        sceneSeam.onMessage(window, message);
    if (sceneSeam.answerEverything)
        return sceneSeam.answer;
    switch (message) {
    case WM_CREATE:
        if (sceneSeam.onCreate)
            sceneSeam.onCreate(window);
        return sceneSeam.createResult;
    case WM_PAINT:
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_TIMER:
    case WM_DESTROY:
        return 0;
    default:
        return ShellDefaultProc(window, message, wParam, lParam);
    }
}

void ShellTest::SetUp()
{
    reset();
    shellState = ShellState();
    sceneSeam = SceneSeam();
}

void ShellTest::TearDown()
{
    EXPECT_EQ(0, stalls()) << "a message loop found nothing to deliver";
}

HWND ShellTest::makeSaverWindow(HWND parent)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ShellWindowProc;
    windowClass.lpszClassName = "WindowsScreenSaverClass";
    RegisterClassA(&windowClass);
    shellState.inPreview = parent != nullptr;
    HWND window = CreateWindowExA(parent ? 0 : WS_EX_TOPMOST, "WindowsScreenSaverClass",
                                  parent ? "Preview" : "Screen Saver",
                                  parent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE, 0, 0,
                                  640, 480, parent, nullptr, nullptr, nullptr);
    shellState.mainWindow = window;
    DefWindowProcA(window, WM_PAINT, 0, 0);   // start validated: only what a test asks for
    clearCalls();
    sceneSeam.messages.clear();
    return window;
}

LRESULT ShellTest::send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    clearCalls();
    sceneSeam.messages.clear();
    return ShellWindowProc(window, message, wParam, lParam);
}

std::vector<UINT> ShellTest::postedIds(HWND window)
{
    std::vector<UINT> ids;
    for (const MSG& msg : postedMessages())
        if (msg.hwnd == window)
            ids.push_back(msg.message);
    return ids;
}

int ShellTest::countDefaultProc(UINT message)
{
    int count = 0;
    for (const Call& call : calls())
        count += call.name == "DefWindowProcA" && call.args.at(0) == static_cast<intptr_t>(message);
    return count;
}
