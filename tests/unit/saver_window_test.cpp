// runSaverWindow: the class, the full-screen and preview windows, the single instance, the
// failures, and a whole run through the loop.
#include "tests/unit/shell_fixture.h"

#include <algorithm>
#include <string>

using namespace platform_double;

namespace {

// Returns the first recorded call with this name, so later calls of the same name are ignored, or
// null when no such call was recorded.
const Call* findCall(const char* name)
{
    for (const Call& call : calls())
        if (call.name == name)
            return &call;
    return nullptr;
}

// The names of the calls that matter for the order of runSaverWindow's steps.
std::vector<std::string> stepNames()
{
    const std::vector<std::string> steps = {
        "LoadIconA", "GetStockObject", "GetClientRect", "GetSystemMetrics", "GetDC",
        "GetClipBox", "ReleaseDC", "FindWindowA", "GetSystemPowerStatus", "RegOpenKeyExA",
        "RegisterWindowMessageA", "RegisterClassA", "CreateWindowExA", "SetForegroundWindow",
        "GetMessageA"};
    std::vector<std::string> names;
    for (const std::string& name : callNames())
        if (std::find(steps.begin(), steps.end(), name) != steps.end() &&
            (names.empty() || names.back() != name || name == "GetSystemMetrics"))
            names.push_back(name);
    return names;
}

// Each test starts with a recorded instance handle and a scene that posts WM_CLOSE as soon as the
// window exists, so the message loop ends right after creation. The call log is cleared last, so
// calls made during setup do not count as steps.
class SaverWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        shellState.instance = GetModuleHandleA(nullptr);
        sceneSeam.onCreate = [](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); };
        clearCalls();
    }
};

// The virtual screen has a negative origin. The window rectangle must copy it unchanged: x -1280,
// y -200, width 3200, height 1400.
TEST_F(SaverWindowTest, FullScreenCoversTheVirtualScreenOnTopAndRunsTheLoop)
{
    setVirtualScreen(-1280, -200, 3200, 1400);
    setPowerStatus(true, 0);
    // Starts true, so the check below shows that inPreview was really false while the window was
    // being created.
    bool previewAtCreate = true;
    sceneSeam.onCreate = [&](HWND window) {
        previewAtCreate = shellState.inPreview;
        PostMessageA(window, WM_CLOSE, 0, 0);
    };

    EXPECT_EQ(0, runSaverWindow(nullptr));

    EXPECT_FALSE(previewAtCreate);
    // Full screen reads the four virtual-screen metrics, looks for a running copy and takes the
    // power snapshot before registering. It never reads the client rectangle, and it does not
    // register the AutoPlay message off the legacy family.
    EXPECT_EQ((std::vector<std::string>{"LoadIconA", "GetStockObject", "GetSystemMetrics",
                                        "GetSystemMetrics", "GetSystemMetrics", "GetSystemMetrics",
                                        "FindWindowA", "GetSystemPowerStatus", "RegisterClassA",
                                        "CreateWindowExA", "SetForegroundWindow", "GetMessageA"}),
              stepNames());
    const Call* icon = findCall("LoadIconA");
    EXPECT_EQ((std::vector<intptr_t>{reinterpret_cast<intptr_t>(shellState.instance), 100}), icon->args);

    const Call* registered = findCall("RegisterClassA");
    EXPECT_EQ("WindowsScreenSaverClass", registered->text);
    // Fetches the stock black brush again, because stock objects return the same handle on every
    // call.
    intptr_t blackBrush = reinterpret_cast<intptr_t>(GetStockObject(BLACK_BRUSH));
    EXPECT_EQ((std::vector<intptr_t>{0x2B, reinterpret_cast<intptr_t>(&ShellWindowProc), 0, 0,
                                     reinterpret_cast<intptr_t>(shellState.instance), 0, 0,
                                     blackBrush, 0}),
              registered->args);

    const Call* created = findCall("CreateWindowExA");
    EXPECT_EQ("WindowsScreenSaverClass", created->text);
    EXPECT_EQ("Screen Saver", created->text2);
    EXPECT_EQ((std::vector<intptr_t>{WS_EX_TOPMOST, static_cast<intptr_t>(0x96000000u), -1280,
                                     -200, 3200, 1400, 0, 0,
                                     reinterpret_cast<intptr_t>(shellState.instance), 0}),
              created->args);
    // After the run the window has been destroyed and the AutoPlay id is still 0. The power
    // snapshot holds the status 0 set above, and the window was never shown through ShowWindow.
    EXPECT_EQ(shellState.mainWindow, findCall("SetForegroundWindow")->window);
    EXPECT_EQ(0, shellState.lastAcLineStatus);
    EXPECT_EQ(0u, shellState.queryCancelAutoPlayMessage);
    EXPECT_FALSE(IsWindow(shellState.mainWindow));
    EXPECT_EQ(0, countCalls("ShowWindow"));
}

// A zero virtual-screen width, height or both sends the window size to the screen clip box. For
// example, the box {10, 20, 810, 620} gives x 10, y 20, width 800 and height 600.
TEST_F(SaverWindowTest, MissingVirtualScreenMetricsFallBackToTheScreenClipBox)
{
    struct Case {
        int width, height;
    } cases[] = {{0, 720}, {1280, 0}, {0, 0}};
    for (const Case& c : cases) {
        // Calling SetUp again resets the shared state and the call log between cases, on the same
        // fixture object.
        SetUp();
        setVirtualScreen(50, 60, c.width, c.height);
        setScreenClipBox({10, 20, 810, 620});
        EXPECT_EQ(0, runSaverWindow(nullptr));
        const Call* created = findCall("CreateWindowExA");
        ASSERT_NE(nullptr, created);
        // Arguments 2 to 5 of the creation call are the x, y, width and height.
        EXPECT_EQ((std::vector<intptr_t>{10, 20, 800, 600}),
                  std::vector<intptr_t>(created->args.begin() + 2, created->args.begin() + 6));
        // The clip box comes from the screen DC, asked for with a null window, and that DC is
        // released exactly once.
        EXPECT_EQ(nullptr, findCall("GetDC")->window);
        EXPECT_EQ(1, countCalls("ReleaseDC"));
    }
}

// Preview uses the host's client rectangle, 152 by 112, for a child window at 0,0. It skips the
// metrics, the single-instance search and the power snapshot, on both platform families.
TEST_F(SaverWindowTest, PreviewFillsTheParentAndSkipsTheFullScreenSteps)
{
    for (int platformId : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
        SetUp();
        bool legacy = platformId == VER_PLATFORM_WIN32_WINDOWS;
        setPlatformId(platformId);
        shellState.legacyPlatform = legacy;
        DWORD on = 1;
        // Password use is switched on so that the last check shows the preview still does not load
        // the hook.
        setRegistryValue("Control Panel\\Desktop", "ScreenSaveUsePassword", REG_DWORD, &on, 4);
        HWND host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
        bool previewAtCreate = false;
        sceneSeam.onCreate = [&](HWND window) {
            previewAtCreate = shellState.inPreview;
            PostMessageA(window, WM_CLOSE, 0, 0);
        };

        EXPECT_EQ(0, runSaverWindow(host));

        EXPECT_TRUE(previewAtCreate);
        // Only the legacy family registers the AutoPlay message. Its step falls between the
        // client-rectangle read and the class registration.
        std::vector<std::string> expected = {"LoadIconA", "GetStockObject", "GetClientRect"};
        if (legacy)
            expected.push_back("RegisterWindowMessageA");
        expected.insert(expected.end(), {"RegisterClassA", "CreateWindowExA", "GetMessageA"});
        EXPECT_EQ(expected, stepNames()) << "platform " << platformId;
        const Call* created = findCall("CreateWindowExA");
        EXPECT_EQ("Preview", created->text2);
        EXPECT_EQ((std::vector<intptr_t>{0, 0x52000000, 0, 0, 152, 112,
                                         reinterpret_cast<intptr_t>(host), 0,
                                         reinterpret_cast<intptr_t>(shellState.instance), 0}),
                  created->args);
        // No power snapshot is taken in preview, yet the stored status reads 255.
        EXPECT_EQ(255, shellState.lastAcLineStatus);
        EXPECT_EQ(legacy, shellState.queryCancelAutoPlayMessage != 0);
        EXPECT_EQ(0, countCalls("LoadLibraryA")) << "the preview never loads the password hook";
    }
}

// A window with the saver class and the full-screen title counts as a running copy. The preview
// window, which has the same class but another title, does not. The second start only brings the
// first window forward and returns 0, and it stops before registry, power, class, window or loop
// steps.
TEST_F(SaverWindowTest, ASecondFullScreenStartBringsTheFirstForward)
{
    setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    shellState.legacyPlatform = true;
    HWND running = addForeignWindow("WindowsScreenSaverClass", "Screen Saver", {0, 0, 1280, 720});
    addForeignWindow("WindowsScreenSaverClass", "Preview", {0, 0, 152, 112});

    EXPECT_EQ(0, runSaverWindow(nullptr));

    EXPECT_EQ(running, foregroundWindow());
    EXPECT_EQ(0, countCalls("RegisterClassA"));
    EXPECT_EQ(0, countCalls("CreateWindowExA"));
    EXPECT_EQ(0, countCalls("RegOpenKeyExA"));
    EXPECT_EQ(0, countCalls("GetSystemPowerStatus"));
    EXPECT_EQ(0, countCalls("GetMessageA"));
}

// On the legacy family with a password, the hook is loaded once before the class is registered.
// Whether registration or creation fails, the result is 1, the hook is unloaded, the running flag
// is cleared and the library field is null.
TEST_F(SaverWindowTest, NoClassOrNoWindowIsAFailureAndUnloadsTheHook)
{
    DWORD on = 1;
    for (bool classFails : {true, false}) {
        SetUp();
        setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
        shellState.legacyPlatform = true;
        setRegistryValue("Control Panel\\Desktop", "ScreenSaveUsePassword", REG_DWORD, &on, 4);
        // The unary plus turns the captureless lambda into a plain function pointer that asFarProc
        // can take.
        addLibrary("PASSWORD.CPL", "VerifyScreenSavePwd", asFarProc(+[](HWND) -> BOOL { return TRUE; }));
        setRegisterClassFails(classFails);
        setCreateWindowFails(!classFails);

        EXPECT_EQ(1, runSaverWindow(nullptr)) << (classFails ? "class" : "window");

        // A failed registration stops before any window is created. A failed creation was tried
        // exactly once.
        EXPECT_EQ(classFails ? 0 : 1, countCalls("CreateWindowExA"));
        EXPECT_EQ(0, countCalls("GetMessageA"));
        EXPECT_EQ(0, countCalls("SetForegroundWindow"));
        EXPECT_EQ(1, countCalls("LoadLibraryA"));
        EXPECT_EQ(0, loadedLibraryCount());
        EXPECT_FALSE(screenSaverRunningFlag());
        EXPECT_EQ(nullptr, shellState.passwordLibrary);
    }
}

TEST_F(SaverWindowTest, NoClassOrNoWindowSaysWhyInOneLine)
{
    HWND host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
    // The preview message prints the host handle as the unsigned decimal value of the pointer.
    const std::string hostNumber = std::to_string(reinterpret_cast<uintptr_t>(host));
    struct Case {
        bool classFails;
        HWND parent;
        std::string line;
    } cases[] = {
        {true, nullptr, "lunmere: cannot register the window class \"WindowsScreenSaverClass\"\n"},
        {false, nullptr, "lunmere: cannot create the full-screen saver window\n"},
        {false, host, "lunmere: cannot create the preview window inside window " + hostNumber + "\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        setRegisterClassFails(c.classFails);
        setCreateWindowFails(!c.classFails);
        testing::internal::CaptureStderr();
        EXPECT_EQ(1, runSaverWindow(c.parent));
        EXPECT_EQ(c.line, testing::internal::GetCapturedStderr());
    }
}

// The stored status starts at 7, so each case proves that it was overwritten. A failed query
// stores 255 whatever status the double would report.
TEST_F(SaverWindowTest, PowerSnapshotIsTheReportedStatusOr255)
{
    struct Case {
        bool succeeds;
        BYTE status;
        BYTE expected;
    } cases[] = {{true, 0, 0}, {true, 1, 1}, {true, 255, 255}, {false, 1, 255}};
    for (const Case& c : cases) {
        SetUp();
        shellState.lastAcLineStatus = 7;
        setPowerStatus(c.succeeds, c.status);
        runSaverWindow(nullptr);
        EXPECT_EQ(c.expected, shellState.lastAcLineStatus);
    }
}

// A whole full-screen run on the legacy family with a password: a key press closes, the
// password is asked through WM_APP and approved, the window goes, the hook is unloaded.
int verifyCalls = 0;
bool flagDuringCheck = false;
// Records how many times it was called and the running flag during the check. It expects the main
// window and checkingPassword to be set, then approves.
BOOL approvePassword(HWND window)
{
    ++verifyCalls;
    flagDuringCheck = screenSaverRunningFlag();
    EXPECT_EQ(shellState.mainWindow, window);
    EXPECT_TRUE(shellState.checkingPassword);
    return TRUE;
}

// The key press goes through the input path instead of a posted WM_CLOSE. The password check must
// run exactly once, while the running flag is still set. After the loop, the hook, the flag and
// every registry key must be released.
TEST_F(SaverWindowTest, LegacyRunAsksThePasswordOnceThenEndsCleanly)
{
    setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    shellState.legacyPlatform = true;
    DWORD on = 1;
    setRegistryValue("Control Panel\\Desktop", "ScreenSaveUsePassword", REG_DWORD, &on, 4);
    addLibrary("PASSWORD.CPL", "VerifyScreenSavePwd", asFarProc(approvePassword));
    verifyCalls = 0;
    flagDuringCheck = false;
    sceneSeam.onCreate = [](HWND window) { injectInput(window, WM_KEYDOWN, 'Q', 0); };

    EXPECT_EQ(0, runSaverWindow(nullptr));

    EXPECT_EQ(1, verifyCalls);
    EXPECT_TRUE(flagDuringCheck);
    EXPECT_TRUE(shellState.closing);
    EXPECT_FALSE(IsWindow(shellState.mainWindow));
    EXPECT_EQ(0, loadedLibraryCount());
    EXPECT_FALSE(screenSaverRunningFlag());
    EXPECT_EQ(0, openRegistryKeyCount());
    EXPECT_NE(0u, shellState.queryCancelAutoPlayMessage);
}

} // namespace
