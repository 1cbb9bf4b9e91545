// The password hooks of the legacy family: the registry switch in its odd shapes, the
// checker library, the system flag, the close check with its 200 ms guard, and the
// re-entrance while the password dialog runs.
#include "tests/unit/shell_fixture.h"

#include <cstring>
#include <string>

using namespace platform_double;

namespace {

// These are the key and the value the password switch is read from.
const char* const desktopKey = "Control Panel\\Desktop";
const char* const switchName = "ScreenSaveUsePassword";

// This checker approves every password; these tests only look at whether it was loaded.
BOOL acceptAny(HWND) { return TRUE; }

// The shell is marked legacy directly, along with the platform id, because these tests call the
// hook functions without shellMain's version check.
class PasswordTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
        shellState.legacyPlatform = true;
    }
    static void setSwitch(DWORD type, const std::string& bytes)
    {
        setRegistryValue(desktopKey, switchName, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Each entry is the value a SystemParametersInfoA call set the flag to: 1 to set, 0 to clear.
    static std::vector<intptr_t> flagCalls()
    {
        std::vector<intptr_t> values;
        for (const Call& call : calls())
            if (call.name == "SystemParametersInfoA")
                values.push_back(call.args.at(1));
        return values;
    }
};

// Up to four bytes are read with no type asked, and any non-zero byte turns the hook on. The text
// "0" is bytes 48 and 0, read as 48, so it counts as on, while an empty text or no data reads as
// 0. Five or more bytes do not fit and leave the hook off. When the hook is on, PASSWORD.CPL is
// loaded once. If the library or its VerifyScreenSavePwd entry is missing, nothing is kept and the
// flag stays clear.
TEST_F(PasswordTest, SwitchIsReadAsANumberFromAtMostFourBytesWhateverItsType)
{
    enum Library { NoLibrary, WithEntry, WithoutEntry };
    struct Case {
        const char* name;
        bool legacy;
        bool keyExists;
        bool valueExists;
        DWORD type;
        std::string bytes;
        Library library;
        bool hooked;       // library kept with its entry point, system flag set
        int loads;         // LoadLibraryA calls
    } cases[] = {
        {"other family", false, true, true, REG_DWORD, std::string("\1\0\0\0", 4), WithEntry, false, 0},
        {"no key", true, false, false, REG_DWORD, "", WithEntry, false, 0},
        {"no value", true, true, false, REG_DWORD, "", WithEntry, false, 0},
        {"dword 0", true, true, true, REG_DWORD, std::string("\0\0\0\0", 4), WithEntry, false, 0},
        {"dword 1", true, true, true, REG_DWORD, std::string("\1\0\0\0", 4), WithEntry, true, 1},
        {"dword high byte", true, true, true, REG_DWORD, std::string("\0\0\0\x80", 4), WithEntry, true, 1},
        {"text \"0\"", true, true, true, REG_SZ, std::string("0\0", 2), WithEntry, true, 1},
        {"text \"1\"", true, true, true, REG_SZ, std::string("1\0", 2), WithEntry, true, 1},
        {"empty text", true, true, true, REG_SZ, std::string("\0", 1), WithEntry, false, 0},
        {"text \"000\"", true, true, true, REG_SZ, std::string("000\0", 4), WithEntry, true, 1},
        {"text \"1000\" is five bytes", true, true, true, REG_SZ, std::string("1000\0", 5), WithEntry, false, 0},
        {"one byte", true, true, true, REG_BINARY, std::string("\1", 1), WithEntry, true, 1},
        {"three bytes, high one set", true, true, true, REG_BINARY, std::string("\0\0\1", 3), WithEntry, true, 1},
        {"five bytes", true, true, true, REG_BINARY, std::string("\1\0\0\0\0", 5), WithEntry, false, 0},
        {"no data", true, true, true, REG_NONE, "", WithEntry, false, 0},
        {"no library", true, true, true, REG_DWORD, std::string("\1\0\0\0", 4), NoLibrary, false, 1},
        {"library without entry", true, true, true, REG_DWORD, std::string("\1\0\0\0", 4), WithoutEntry, false, 1},
    };
    for (const Case& c : cases) {
        // Each row starts afresh from SetUp, then picks its own family.
        SetUp();
        SCOPED_TRACE(c.name);
        shellState.legacyPlatform = c.legacy;
        // A row without the switch still gets the key, holding another value, unless it asks for
        // the key to be missing.
        if (c.valueExists)
            setSwitch(c.type, c.bytes);
        else if (c.keyExists)
            setRegistryValue(desktopKey, "SomethingElse", REG_DWORD, "\1\0\0\0", 4);
        else
            setRegistryKeyMissing(desktopKey);
        if (c.library == WithEntry)
            addLibrary("PASSWORD.CPL", "VerifyScreenSavePwd", asFarProc(acceptAny));
        else if (c.library == WithoutEntry)
            addLibraryWithoutProc("PASSWORD.CPL");

        loadPasswordHook();

        EXPECT_EQ(c.hooked, shellState.passwordLibrary != nullptr);
        EXPECT_EQ(c.hooked, shellState.verifyPassword != nullptr);
        EXPECT_EQ(c.hooked, screenSaverRunningFlag());
        EXPECT_EQ(c.hooked ? std::vector<intptr_t>{1} : std::vector<intptr_t>{}, flagCalls());
        EXPECT_EQ(c.loads, countCalls("LoadLibraryA"));
        EXPECT_EQ(c.hooked ? 1 : 0, loadedLibraryCount());
        EXPECT_EQ(c.legacy ? 1 : 0, countCalls("RegOpenKeyExA"));
        // Every key opened is closed again, whatever path the row took.
        EXPECT_EQ(0, openRegistryKeyCount());
        for (const Call& call : calls()) {
            if (call.name == "RegOpenKeyExA") {
                EXPECT_EQ(desktopKey, call.text);
                EXPECT_EQ(KEY_QUERY_VALUE, call.args.at(2));
            }
            if (call.name == "RegQueryValueExA") {
                EXPECT_EQ((std::vector<intptr_t>{0, 0, 4}), call.args) << "no type asked, 4 bytes";
            }
        }
    }
}

// A second load first unloads, so the flag goes 1, 0, 1 and only one library stays loaded.
// Unloading clears the flag and both pointers. A second unload frees nothing and leaves the flag
// alone.
TEST_F(PasswordTest, LoadingAgainUnloadsFirstAndUnloadingClearsTheFlag)
{
    setSwitch(REG_DWORD, std::string("\1\0\0\0", 4));
    addLibrary("PASSWORD.CPL", "VerifyScreenSavePwd", asFarProc(acceptAny));
    loadPasswordHook();
    loadPasswordHook();
    EXPECT_EQ((std::vector<intptr_t>{1, 0, 1}), flagCalls());
    EXPECT_EQ(1, loadedLibraryCount());

    unloadPasswordHook();
    EXPECT_EQ((std::vector<intptr_t>{1, 0, 1, 0}), flagCalls());
    EXPECT_EQ(0, loadedLibraryCount());
    EXPECT_EQ(nullptr, shellState.passwordLibrary);
    EXPECT_EQ(nullptr, shellState.verifyPassword);

    unloadPasswordHook();   // nothing loaded: nothing to do
    EXPECT_EQ(2, countCalls("FreeLibrary"));
    EXPECT_EQ(4u, flagCalls().size());
}

// Outside the legacy family, load, unload and changePassword make no call at all, even with a
// library handle set and the running flag on.
TEST_F(PasswordTest, OtherFamilyTouchesNoneOfTheLegacyServices)
{
    shellState.legacyPlatform = false;
    setPlatformId(VER_PLATFORM_WIN32_NT);
    addLibrary("MPR.DLL", "PwdChangePasswordA", nullptr);
    shellState.passwordLibrary = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234));
    setSaverRunning(true);
    loadPasswordHook();
    unloadPasswordHook();
    changePassword(nullptr);
    EXPECT_TRUE(calls().empty());
}

// The password dialog: the scripted checker runs inside SendMessageA(WM_APP) and may do
// what a real dialog does: take time, and dispatch messages to the saver window.
struct Dialog {
    // shown counts the dialogs opened, answer is the checker's verdict, and whileOpen sends nested
    // messages while the dialog is up.
    int shown = 0;
    BOOL answer = FALSE;
    // duration is added to the clock as the dialog ends, so lastPasswordCheck holds the end time:
    // 5000 plus 1500 gives 6500 in the wrong-password test.
    DWORD duration = 1500;
    std::function<void(HWND)> whileOpen;
} dialog;

// This function runs as the checker and expects checkingPassword to be set for the whole dialog.
BOOL scriptedDialog(HWND window)
{
    ++dialog.shown;
    EXPECT_TRUE(shellState.checkingPassword);
    if (dialog.whileOpen)
        dialog.whileOpen(window);
    advanceTickCount(dialog.duration);
    return dialog.answer;
}

class CloseCheckTest : public PasswordTest {
protected:
    // Each test gets a saver window and this scripted checker behind a non-null library handle, so
    // the close path treats a checker as loaded.
    void SetUp() override
    {
        PasswordTest::SetUp();
        dialog = Dialog();
        window = makeSaverWindow();
        shellState.passwordLibrary = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234));
        shellState.verifyPassword = scriptedDialog;
    }
    // A close request as it arrives: through the window procedure and the scene.
    LRESULT requestClose() { return SendMessageA(window, WM_CLOSE, 0, 0); }
    HWND window = nullptr;
};

// With no checker, the close is approved without sending any message, and the closing flag stops a
// second approval.
TEST_F(CloseCheckTest, WithoutACheckerTheCloseIsApprovedAtOnce)
{
    shellState.verifyPassword = nullptr;
    EXPECT_TRUE(verifyPasswordOnClose(window));
    EXPECT_TRUE(shellState.closing);
    EXPECT_EQ(0, countCalls("SendMessageA"));
    EXPECT_FALSE(verifyPasswordOnClose(window)) << "once approved, no second approval";
}

// After a wrong password, the close is refused with 0 and the window stays. The cursor is hidden
// again even though the dialog set one, and the cursor origin is read afresh. WM_TIMER messages
// for the saver window are removed with two peeks.
TEST_F(CloseCheckTest, AWrongPasswordKeepsTheSaverWithTheCursorHidden)
{
    setTickCount(5000);
    setCursorPos(640, 360);
    SetCursor(reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0xA)));   // the dialog showed one
    clearCalls();

    EXPECT_EQ(0, requestClose());

    EXPECT_EQ(1, dialog.shown);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(shellState.closing);
    EXPECT_FALSE(shellState.checkingPassword);
    EXPECT_EQ(nullptr, currentCursor());
    EXPECT_EQ(6500u, shellState.lastPasswordCheck) << "read after the dialog ended";
    EXPECT_EQ(640, shellState.cursorOrigin.x);
    EXPECT_EQ(360, shellState.cursorOrigin.y);
    int peeks = 0;
    for (const Call& call : calls())
        if (call.name == "PeekMessageA") {
            ++peeks;
            EXPECT_EQ(window, call.window);
            EXPECT_EQ((std::vector<intptr_t>{WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD}), call.args);
        }
    EXPECT_EQ(2, peeks);
}

// A timer tick already waiting when the close arrives is removed, so the scene never gets it.
TEST_F(CloseCheckTest, PendingTimerTicksAreDroppedBeforeTheDialog)
{
    SetTimer(window, 1, 5, nullptr);
    advanceTickCount(5);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    dialog.duration = 0;
    requestClose();
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    EXPECT_EQ(0, sceneSeam.count(WM_TIMER));
}

// The guard compares now minus the last end, as unsigned 32-bit values, against 200; from
// 0xFFFFFFFE to 0xC6 is 2 + 198 = 200 ms, so the dialog shows. A last value of 0xFFFFFFFF means no
// dialog yet and skips the guard, even when now equals it. A refusal leaves lastPasswordCheck as
// it was.
TEST_F(CloseCheckTest, TheDialogIsNotShownAgainWithin200MsOfTheLastOneAcrossTheWrap)
{
    struct Case {
        DWORD lastCheck;
        DWORD now;
        bool shows;
    } cases[] = {
        {0xFFFFFFFF, 0, true},               // no dialog has ended yet
        {0xFFFFFFFF, 0xFFFFFFFF, true},
        {1000, 1000, false},
        {1000, 1199, false},
        {1000, 1200, true},
        {0xFFFFFFF0, 0x00000050, false},     // 96 ms across the wrap
        {0xFFFFFF00, 0x000000C8, true},      // 456 ms across the wrap
        {0xFFFFFFFE, 0x000000C5, false},     // 199 ms across the wrap
        {0xFFFFFFFE, 0x000000C6, true},      // 200 ms across the wrap
        {5000, 4000, true},                  // a clock that went back: the difference is huge
    };
    for (const Case& c : cases) {
        SetUp();
        shellState.lastPasswordCheck = c.lastCheck;
        setTickCount(c.now);
        SCOPED_TRACE("last " + std::to_string(c.lastCheck) + ", now " + std::to_string(c.now));
        EXPECT_FALSE(verifyPasswordOnClose(window));
        EXPECT_EQ(c.shows ? 1 : 0, dialog.shown);
        EXPECT_EQ(c.shows ? c.now + dialog.duration : c.lastCheck, shellState.lastPasswordCheck);
    }
}

// The guard counts from the end of the last dialog, not its start, so 10499 is refused even though
// it is 499 ms after the first request.
TEST_F(CloseCheckTest, RepeatedRequestsAreRefusedBrieflyThenAskedAgainThenApproved)
{
    setTickCount(10000);
    dialog.duration = 300;
    requestClose();                         // dialog 1 ends at 10300: wrong password
    advanceTickCount(199);
    requestClose();                         // 199 ms later: refused without a dialog
    EXPECT_EQ(1, dialog.shown);
    advanceTickCount(1);
    dialog.answer = TRUE;
    requestClose();                         // 200 ms later: dialog 2, right password
    EXPECT_EQ(2, dialog.shown);
    EXPECT_TRUE(shellState.closing);
    EXPECT_FALSE(IsWindow(window));
}

// While the dialog runs, keys, a 500-pixel mouse move and deactivation reach the window yet post
// no close. A nested close is refused without opening a second dialog. The right answer then
// destroys the window.
TEST_F(CloseCheckTest, MessagesDispatchedDuringTheDialogNeitherCloseNorReachTheChecker)
{
    setCursorPos(0, 0);
    dialog.whileOpen = [](HWND window) {
        setCursorPos(500, 500);
        SendMessageA(window, WM_KEYDOWN, 'A', 0);
        SendMessageA(window, WM_MOUSEMOVE, 0, 0);
        SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
        EXPECT_EQ(0, SendMessageA(window, WM_CLOSE, 0, 0)) << "a second close is refused";
        EXPECT_TRUE(IsWindow(window));
    };
    dialog.answer = TRUE;

    requestClose();

    EXPECT_EQ(1, dialog.shown) << "the nested close did not open a second dialog";
    EXPECT_TRUE(postedIds(window).empty()) << "nothing posted a close during the dialog";
    EXPECT_TRUE(shellState.closing);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
