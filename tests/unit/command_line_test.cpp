// The entry: the argument tail, the window number, and every mode and exit code of the
// command line, run through shellMain against the double.
#include "tests/unit/shell_fixture.h"

#include <string>

using namespace platform_double;

namespace {

// Each row pairs a whole command line with the tail findArgumentTail must return. A quoted name
// ends at its closing quote, and an unquoted one ends at the first byte from 1 to 32. The blanks
// after the name are skipped. Without a closing quote the rest is all name, so the tail is empty.
TEST(ArgumentTail, SkipsTheProgramNameAndTheBlanksAfterIt)
{
    struct Case {
        const char* commandLine;
        const char* tail;
    } cases[] = {
        {"lunmere.scr /s", "/s"},
        {"\"C:\\Program Files\\Lunmere Saver.scr\" /s", "/s"},
        {"\"C:\\Program Files\\Lunmere Saver.scr /s", ""},     // unclosed quote: no tail
        {"\"\"/p 5", "/p 5"},                                   // empty quoted name
        {"lunmere.scr\t \t/c", "/c"},                            // tabs after the name are skipped
        {"lunmere.scr \x01\x1f" "a", "a"},                       // so are codes 1 to 32
        {" /s", "/s"},                                           // no program name at all
        {"\xe9t\xe9.scr /s", "/s"},                             // bytes above 127 are name characters
        {"lunmere.scr", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // findArgumentTail takes a writable char pointer, so the line is copied into a buffer
        // first. The tail it returns points into that copy, which lives until the comparison ends.
        std::string line = c.commandLine;
        EXPECT_STREQ(c.tail, findArgumentTail(&line[0])) << "command line: " << c.commandLine;
    }
}

// parseWindowNumber reads decimal digits from the first byte and stops at the first non-digit; a
// sign, a blank or empty text gives 0. The value wraps modulo 2^32, so 4294967301 gives 5 and
// 10^20 − 1 leaves 1661992959.
TEST(WindowNumber, ReadsLeadingDigitsOnlyAndWrapsModulo2To32)
{
    struct Case {
        const char* text;
        DWORD number;
    } cases[] = {
        {"123", 123},         {"123abc 7", 123},       {"", 0},
        {"-5", 0},            {"+5", 0},               {" 5", 0},
        {"4294967295", 4294967295u},                   {"4294967296", 0},
        {"4294967301", 5},    {"99999999999999999999", 1661992959u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, parseWindowNumber(c.text)) << "text: " << c.text;
}

class ModeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The stand-in scene closes the saver as soon as it exists, so each mode runs through.
        sceneSeam.onCreate = [](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); };
        // W and V in the tails name this host, and preview mode must create its window inside it.
        host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
    }

    int run(const std::string& tail)
    {
        std::string text = tail;
        HINSTANCE instance = GetModuleHandleA(nullptr);
        clearCalls();
        return shellMain(instance, &text[0]);
    }

    // The window that the mode created (its parent argument), or "none".
    std::string createdWindow()
    {
        for (const Call& call : calls())
            if (call.name == "CreateWindowExA")
                return call.text2 + (call.window == host ? " in host" : call.window ? " in other" : "");
        return "none";
    }

    HWND host = nullptr;
};

// Replaces W by the host window's number and V by that number plus 2^32 (eleven digits).
std::string withHost(std::string text, HWND host)
{
    unsigned long long number = reinterpret_cast<uintptr_t>(host);
    // Each pass searches from the start again, and the digits put in contain no W or V, so the
    // loop ends. With a host numbered 16, "p W" becomes "p 16" and "p V" becomes "p 4294967312".
    for (std::string::size_type at; (at = text.find_first_of("WV")) != std::string::npos;)
        text.replace(at, 1, std::to_string(text[at] == 'W' ? number : number + 4294967296ull));
    return text;
}

TEST_F(ModeTest, EachTailRunsItsModeWithItsExitCode)
{
    // Leading '-', '/' and spaces are skipped, and the first letter, in either case, picks the
    // mode: none or c configures, s runs the saver, and p or l previews. The window number may
    // follow the letter directly or after spaces. A colon or tab there gives -1, as does a missing
    // or zero number, a number naming no window, or any other letter.
    struct Case {
        const char* tail;
        int exitCode;
        const char* window;
    } cases[] = {
        {"", 0, "none"},
        {" -/ -//", 0, "none"},                 // separators only: configuration
        {"c", 0, "none"},
        {"C:W", 0, "none"},
        {"s", 0, "Screen Saver"},
        {"/S", 0, "Screen Saver"},
        {"- /-/s anything at all", 0, "Screen Saver"},
        {"\ts", -1, "none"},                    // a tab is not a separator
        {"p W", 0, "Preview in host"},
        {"P   W", 0, "Preview in host"},
        {"/lW", 0, "Preview in host"},
        {"-L W trailing", 0, "Preview in host"},
        {"p V", 0, "Preview in host"},          // wraps to the host before IsWindow
        {"p", -1, "none"},
        {"p 0", -1, "none"},
        {"p:W", -1, "none"},
        {"p\tW", -1, "none"},
        {"p 99999", -1, "none"},                // names no window
        {"a W", -1, "none"},                    // change-password outside the legacy family
        {"x", -1, "none"},
        {"?", -1, "none"},
        {"1", -1, "none"},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each row, so every tail meets a fresh host and hook. The host
        // handle can change, so withHost is applied after SetUp.
        SetUp();
        std::string tail = withHost(c.tail, host);
        SCOPED_TRACE("tail: \"" + tail + "\"");
        EXPECT_EQ(c.exitCode, run(tail));
        EXPECT_EQ(c.window, createdWindow());
        // This fixture leaves the shell outside the legacy family, as the a row shows, so no tail
        // loads a library.
        EXPECT_EQ(0, countCalls("LoadLibraryA"));
        // A stall is the double running out of messages, so zero means each mode's loop ended on
        // its own quit.
        EXPECT_EQ(0, stalls());
    }
}

// A preview naming the desktop window is refused with -1 and an error line, whether the number is
// given as is or 2^32 above it. The line shows the wrapped number, so the check runs on the
// reduced value.
TEST_F(ModeTest, TheDesktopWindowIsNoPreviewHost)
{
    for (unsigned long long wrap : {0ull, 4294967296ull}) {
        SetUp();
        HWND desktop = addForeignWindow("#32769", "", {0, 0, 1280, 720});
        setDesktopWindow(desktop);
        unsigned long long number = reinterpret_cast<uintptr_t>(desktop);
        SCOPED_TRACE(number + wrap);
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, run("/p " + std::to_string(number + wrap)));
        EXPECT_EQ("lunmere: window " + std::to_string(number) +
                      " is the desktop (root) window, not a preview area\n",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ("none", createdWindow());
    }
}

HWND changeParent = nullptr;
int changeCalls = 0;
// This function is registered as MPR.DLL's PwdChangePasswordA. It expects the key name SCRSAVE and
// zero reserved arguments, records the parent and counts its calls, and reports success with 0.
DWORD fakeChangePassword(LPCSTR registryKey, HWND parent, DWORD reserved1, DWORD reserved2)
{
    EXPECT_STREQ("SCRSAVE", registryKey);
    EXPECT_EQ(0u, reserved1);
    EXPECT_EQ(0u, reserved2);
    changeParent = parent;
    ++changeCalls;
    return 0;
}

TEST_F(ModeTest, ChangePasswordOnTheLegacyFamilyUsesTheForegroundWindowWhenNoneIsNamed)
{
    HWND foreground = addForeignWindow("Shell", "Desktop", {0, 0, 10, 10});
    // A named window that exists becomes the parent. No number, 0, or a number naming no window
    // falls back to the foreground window. If the entry point is missing, nothing is called, yet
    // the mode still exits 0.
    struct Case {
        const char* tail;
        bool hasService;
        HWND expectedParent;
        int expectedCalls;
    } cases[] = {
        {"a W", true, host, 1},
        {"A   W", true, host, 1},
        {"a", true, foreground, 1},
        {"a 0", true, foreground, 1},
        {"a 99999", true, foreground, 1},
        {"a W", false, nullptr, 0},   // the library lacks its entry point: still 0
    };
    for (const Case& c : cases) {
        reset();
        shellState = ShellState();
        host = addForeignWindow("Display settings", "Preview host", {0, 0, 152, 112});
        foreground = addForeignWindow("Shell", "Desktop", {0, 0, 10, 10});
        setForeground(foreground);
        setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
        if (c.hasService)
            addLibrary("MPR.DLL", "PwdChangePasswordA", asFarProc(fakeChangePassword));
        else
            addLibraryWithoutProc("MPR.DLL");
        changeParent = nullptr;
        changeCalls = 0;
        std::string tail = withHost(c.tail, host);
        SCOPED_TRACE("tail: \"" + tail + "\"");
        EXPECT_EQ(0, run(tail));
        EXPECT_EQ(c.expectedCalls, changeCalls);
        EXPECT_EQ(c.expectedParent, changeParent);
        EXPECT_EQ(0, loadedLibraryCount()) << "the library is freed again";
        EXPECT_EQ("none", createdWindow());
    }
    // No library at all: nothing happens and the mode still ends with 0.
    reset();
    shellState = ShellState();
    setPlatformId(VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(0, run("a"));
    EXPECT_EQ(0, countCalls("FreeLibrary"));
}

// The shell marks the legacy family only when GetVersionExA reports VER_PLATFORM_WIN32_WINDOWS;
// NT, Win32s and an unknown -1 all count as the other family.
TEST_F(ModeTest, LegacyFamilyIsAKnownWindowsAnswerOnly)
{
    struct Case {
        int platformId;
        bool legacy;
    } cases[] = {{VER_PLATFORM_WIN32_WINDOWS, true}, {VER_PLATFORM_WIN32_NT, false},
                 {VER_PLATFORM_WIN32s, false}, {-1, false}};
    for (const Case& c : cases) {
        reset();
        shellState = ShellState();
        setPlatformId(c.platformId);
        EXPECT_EQ(0, run("c"));
        EXPECT_EQ(c.legacy, shellState.legacyPlatform) << "platform id " << c.platformId;
    }
    // Common controls and detection come first, then the guard runs the mode.
    std::vector<std::string> names = callNames();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"InitCommonControlsEx", "GetVersionExA", "RunGuarded"}),
              std::vector<std::string>(names.begin(), names.begin() + 3));
    // 8 is the size of INITCOMMONCONTROLSEX, which has two 32-bit fields. 148 is the size of
    // OSVERSIONINFOA: five 32-bit fields plus a 128-byte text.
    EXPECT_EQ((std::vector<intptr_t>{8, ICC_TAB_CLASSES}), calls()[0].args);
    EXPECT_EQ(148, calls()[1].args.at(0));
}

// When the guarded mode faults, the shell calls UnhandledExceptionFilter once and returns -1. On
// the legacy family, the last call it makes clears the screen-saver-running flag; the other family
// makes no SystemParametersInfoA call.
TEST_F(ModeTest, AFaultInsideTheModeClearsTheSaverFlagAndReturnsMinusOne)
{
    for (int platformId : {VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32_NT}) {
        reset();
        shellState = ShellState();
        setPlatformId(platformId);
        setGuardFaults(true);
        EXPECT_EQ(-1, run("c"));
        EXPECT_EQ(1, countCalls("UnhandledExceptionFilter"));
        bool legacy = platformId == VER_PLATFORM_WIN32_WINDOWS;
        EXPECT_EQ(legacy ? 1 : 0, countCalls("SystemParametersInfoA"));
        if (legacy) {
            const Call& flag = calls().back();
            EXPECT_EQ("SystemParametersInfoA", flag.name);
            EXPECT_EQ((std::vector<intptr_t>{SPI_SETSCREENSAVERRUNNING, 0, 0}), flag.args);
        }
    }
}

// callWinMain finds its own tail in the double's command line and returns the mode's exit code. It
// passes that same code to ExitProcess, which lastExitCode reads back, and it stores the module
// handle in shellState.instance.
TEST_F(ModeTest, WinMainFindsItsOwnTailAndEndsWithExitProcess)
{
    struct Case {
        const char* commandLine;
        int exitCode;
    } cases[] = {
        {"\"C:\\Program Files\\Lunmere Saver.scr\" /c", 0},
        {"lunmere.scr /x", -1},   // -1 reaches the platform as 0xFFFFFFFF
        {"lunmere.scr /s", 0},
    };
    for (const Case& c : cases) {
        SetUp();
        setCommandLine(c.commandLine);
        EXPECT_EQ(c.exitCode, callWinMain()) << c.commandLine;
        EXPECT_EQ(c.exitCode, lastExitCode());
        EXPECT_EQ(GetModuleHandleA(nullptr), shellState.instance);
    }
}

} // namespace
