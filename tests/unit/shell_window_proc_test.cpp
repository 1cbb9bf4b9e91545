// ShellWindowProc: what it keeps from the scene and what it hands on unchanged, in full
// screen, in preview and after an approved close; the input-method and cursor steps of
// creation and destruction.
#include "tests/unit/shell_fixture.h"

#include <string>

using namespace platform_double;

namespace {

const LRESULT sceneAnswer = 0x5CE4E;

enum Mode { FullScreen, Preview, Closing };
const char* modeName(Mode mode)
{
    return mode == FullScreen ? "full screen" : mode == Preview ? "preview" : "closing";
}

class RoutingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
    }
    HWND windowFor(Mode mode)
    {
        reset();
        shellState = ShellState();
        sceneSeam = SceneSeam();
        host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
        HWND window = makeSaverWindow(mode == Preview ? host : nullptr);
        shellState.closing = mode == Closing;
        sceneSeam.answerEverything = true;
        sceneSeam.answer = sceneAnswer;
        return window;
    }
    HWND host = nullptr;
};

int countCallsWith(const char* name, HWND window, std::vector<intptr_t> args)
{
    int count = 0;
    for (const Call& call : calls())
        count += call.name == name && call.window == window && call.args == args;
    return count;
}

TEST_F(RoutingTest, RoutesEachMessageByModeAndValue)
{
    enum Route { Scene, Kept, Default };
    struct Case {
        Mode mode;
        UINT message;
        WPARAM wParam;
        Route route;
        LRESULT result;        // for Kept
        bool postsClose;
        bool sleeps;
        bool hidesCursor;
    } cases[] = {
        {FullScreen, WM_SETTEXT, 0, Kept, 0, false, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_NEXTWINDOW, Kept, 0, false, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_PREVWINDOW, Kept, 0, false, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_SCREENSAVE, Kept, 0, false, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_SCREENSAVE + 1, Scene, 0, false, false, false},  // compared whole
        {FullScreen, WM_SYSCOMMAND, SC_NEXTWINDOW | 0x10000, Scene, 0, false, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_MONITORPOWER, Scene, 0, true, false, false},
        {FullScreen, WM_SYSCOMMAND, SC_MONITORPOWER + 2, Scene, 0, false, false, false},
        {FullScreen, WM_TIMER, 1, Scene, 0, false, true, false},
        {FullScreen, WM_PAINT, 0, Scene, 0, false, false, true},
        {FullScreen, WM_HELP, 0, Scene, 0, false, false, false},
        {FullScreen, WM_CONTEXTMENU, 0, Scene, 0, false, false, false},
        {FullScreen, WM_KEYDOWN, 'A', Scene, 0, false, false, false},
        {FullScreen, WM_MOUSEMOVE, 0, Scene, 0, false, false, false},
        {FullScreen, WM_CLOSE, 0, Scene, 0, false, false, false},
        {Preview, WM_SETTEXT, 0, Kept, 0, false, false, false},
        {Preview, WM_SYSCOMMAND, SC_SCREENSAVE, Scene, 0, false, false, false},
        {Preview, WM_SYSCOMMAND, SC_NEXTWINDOW, Scene, 0, false, false, false},
        {Preview, WM_SYSCOMMAND, SC_MONITORPOWER, Scene, 0, false, false, false},
        {Preview, WM_PAINT, 0, Scene, 0, false, false, false},
        {Preview, WM_TIMER, 1, Scene, 0, false, true, false},
        {Preview, WM_HELP, 0, Kept, 1, false, false, false},
        {Preview, WM_CONTEXTMENU, 0, Kept, 1, false, false, false},
        {Preview, WM_KEYDOWN, 'A', Scene, 0, false, false, false},
        {Closing, WM_TIMER, 1, Kept, 0, false, false, false},
        {Closing, WM_PAINT, 0, Default, 0, false, false, false},
        {Closing, WM_KEYDOWN, 'A', Default, 0, false, false, false},
        {Closing, WM_SYSKEYDOWN, VK_MENU, Default, 0, false, false, false},
        {Closing, WM_MOUSEMOVE, 0, Default, 0, false, false, false},
        {Closing, WM_LBUTTONDOWN, 0, Default, 0, false, false, false},
        {Closing, WM_RBUTTONDOWN, 0, Default, 0, false, false, false},
        {Closing, WM_MBUTTONDOWN, 0, Default, 0, false, false, false},
        {Closing, WM_KEYUP, 'A', Scene, 0, false, false, false},
        {Closing, WM_SETTEXT, 0, Kept, 0, false, false, false},
        {Closing, WM_SYSCOMMAND, SC_MONITORPOWER, Scene, 0, true, false, false},
    };
    const LPARAM lParam = 0x00420017;
    for (const Case& c : cases) {
        HWND window = windowFor(c.mode);
        SCOPED_TRACE(std::string(modeName(c.mode)) + ", message 0x" +
                     std::to_string(c.message) + " wParam " + std::to_string(c.wParam));
        LRESULT result = send(window, c.message, c.wParam, lParam);
        switch (c.route) {
        case Scene:
            EXPECT_EQ(sceneAnswer, result);
            ASSERT_EQ(1u, sceneSeam.messages.size());
            EXPECT_EQ(window, sceneSeam.messages[0].window);
            EXPECT_EQ(c.wParam, sceneSeam.messages[0].wParam);
            EXPECT_EQ(lParam, sceneSeam.messages[0].lParam);
            break;
        case Kept:
            EXPECT_EQ(c.result, result);
            EXPECT_TRUE(sceneSeam.messages.empty());
            EXPECT_EQ(0, countCalls("DefWindowProcA"));
            break;
        case Default:
            EXPECT_EQ(0, result);
            EXPECT_TRUE(sceneSeam.messages.empty());
            EXPECT_EQ(1, countCallsWith("DefWindowProcA", window,
                                        {static_cast<intptr_t>(c.message), static_cast<intptr_t>(c.wParam), lParam}));
            break;
        }
        EXPECT_EQ(c.postsClose ? 1 : 0, countCallsWith("PostMessageA", window, {WM_CLOSE, 0, 0}));
        EXPECT_EQ(c.sleeps ? 1 : 0, countCallsWith("Sleep", nullptr, {0}));
        if (c.sleeps && !sceneSeam.messages.empty()) {
            EXPECT_EQ("Sleep", calls().at(sceneSeam.messages[0].callsBefore - 1).name)
                << "Sleep(0) comes right before the scene's turn";
        }
        EXPECT_EQ(c.hidesCursor ? 1 : 0, countCallsWith("SetCursor", nullptr, {0}));
        if (c.message == WM_HELP || c.message == WM_CONTEXTMENU) {
            int forwarded = countCallsWith("PostMessageA", host,
                                           {static_cast<intptr_t>(c.message), reinterpret_cast<intptr_t>(host), lParam});
            EXPECT_EQ(c.mode == Preview ? 1 : 0, forwarded) << "to the parent, its own handle as wParam";
        }
    }
}

TEST_F(RoutingTest, CaptionStaysWhateverTheSceneAsks)
{
    HWND window = windowFor(FullScreen);
    EXPECT_EQ(0, SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Irrlicht 1.8")));
    char title[32];
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("Screen Saver", title);
}

TEST_F(RoutingTest, PreviewHelpAnswersOneEvenWithoutAValidParent)
{
    HWND window = windowFor(FullScreen);   // a top-level window: GetParent finds none
    shellState.inPreview = true;
    EXPECT_EQ(1, send(window, WM_HELP, 0, 0));
    EXPECT_EQ(1, send(window, WM_CONTEXTMENU, 0, 0));
    EXPECT_EQ(0, countCalls("PostMessageA"));
    EXPECT_TRUE(sceneSeam.messages.empty());
}

// The input-method context: detached at creation only through an already loaded library
// that has the entry point, given back at destruction only when one was detached.
HIMC contextToHandOut = nullptr;
std::vector<std::pair<HWND, HIMC>> associations;
HIMC fakeAssociateContext(HWND window, HIMC context)
{
    associations.push_back({window, context});
    return associations.size() == 1 ? contextToHandOut : nullptr;
}

TEST_F(ShellTest, CreateAndDestroyHandleInputMethodCursorAndQuit)
{
    const HIMC context = reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x1C0));
    enum Ime { NotPresent, PresentNotLoaded, LoadedWithoutEntry, LoadedNoContext, Loaded };
    struct Case {
        Ime ime;
        bool preview;
        size_t associationsAtCreate;
        size_t associationsAtDestroy;
    } cases[] = {
        {NotPresent, false, 0, 0},        {PresentNotLoaded, false, 0, 0},
        {LoadedWithoutEntry, false, 0, 0}, {LoadedNoContext, false, 1, 1},
        {Loaded, false, 1, 2},            {Loaded, true, 1, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE("ime case " + std::to_string(c.ime) + (c.preview ? " preview" : " full screen"));
        associations.clear();
        contextToHandOut = c.ime == LoadedNoContext ? nullptr : context;
        if (c.ime == LoadedWithoutEntry)
            addLibraryWithoutProc("IMM32.DLL");
        else if (c.ime != NotPresent)
            addLibrary("IMM32.DLL", "ImmAssociateContext", asFarProc(fakeAssociateContext));
        if (c.ime >= LoadedWithoutEntry)
            markLibraryLoaded("IMM32.DLL");
        setCursorPos(311, -17);
        HWND host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});

        HWND window = makeSaverWindow(c.preview ? host : nullptr);   // WM_CREATE runs here
        // (makeSaverWindow clears the record after creation, so check its effects on state.)
        EXPECT_EQ(c.associationsAtCreate, associations.size());
        if (!associations.empty()) {
            EXPECT_EQ(window, associations[0].first);
            EXPECT_EQ(nullptr, associations[0].second);
        }
        EXPECT_EQ(311, shellState.cursorOrigin.x);
        EXPECT_EQ(-17, shellState.cursorOrigin.y);
        EXPECT_EQ(c.preview ? reinterpret_cast<HCURSOR>(0x7F00) : nullptr, currentCursor());
        EXPECT_EQ(0, countCalls("LoadLibraryA")) << "IMM32 is never loaded by the shell";

        DestroyWindow(window);
        EXPECT_EQ(c.associationsAtDestroy, associations.size());
        if (associations.size() == 2) {
            EXPECT_EQ(window, associations[1].first);
            EXPECT_EQ(context, associations[1].second);
        }
        EXPECT_EQ((std::vector<UINT>{WM_DESTROY}), sceneSeam.messageIds());
        EXPECT_EQ(1, countCalls("PostQuitMessage"));
        MSG msg;
        EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(static_cast<UINT>(WM_QUIT), msg.message);
        EXPECT_EQ(0u, msg.wParam);
    }
}

TEST_F(ShellTest, CreateReachesTheSceneAfterTheCursorSteps)
{
    setCursorPos(5, 6);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ShellWindowProc;
    windowClass.lpszClassName = "WindowsScreenSaverClass";
    RegisterClassA(&windowClass);
    sceneSeam.createResult = -1;   // the scene's answer is the procedure's answer
    EXPECT_EQ(nullptr, CreateWindowExA(0, "WindowsScreenSaverClass", "Screen Saver", WS_POPUP,
                                       0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    ASSERT_FALSE(sceneSeam.messages.empty());
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), sceneSeam.messages[0].message);
    std::vector<std::string> names = callNames();
    names.resize(sceneSeam.messages[0].callsBefore);
    ASSERT_GE(names.size(), 3u);
    std::vector<std::string> tail(names.end() - 3, names.end());
    EXPECT_EQ((std::vector<std::string>{"GetModuleHandleA", "GetCursorPos", "SetCursor"}), tail);
}

} // namespace
