// ShellDefaultProc: closing on input and power events, the cursor, the states that turn
// closing off, the password request and the registered AutoPlay message.
#include "tests/unit/shell_fixture.h"

#include <string>

using namespace platform_double;

namespace {

// What one ShellDefaultProc call did: its return value, plus three facts read back from the calls
// it made.
struct Outcome {
    LRESULT result;
    bool postsClose;
    bool reachesDefault;
    bool hidesCursor;
};

class DefaultProcTest : public ShellTest {
protected:
    // The cursor sits at 100,100 before the window is made. The mouse and state tests measure
    // distances from that spot.
    void SetUp() override
    {
        ShellTest::SetUp();
        setCursorPos(100, 100);
        window = makeSaverWindow();
    }
    // Stands in for the legacy-family setup of runSaverWindow: it registers the AutoPlay message
    // and can install a checker that always approves.
    void useLegacyFamily(bool withChecker)
    {
        shellState.legacyPlatform = true;
        shellState.queryCancelAutoPlayMessage = RegisterWindowMessageA("QueryCancelAutoPlay");
        if (withChecker)
            shellState.verifyPassword = [](HWND) -> BOOL { return TRUE; };
    }
    // Clears the log, sends one message and scans the calls it made. A close counts only as a
    // posted WM_CLOSE to this window with zero parameters. Default processing counts only when it
    // got the same message and parameters. A SetCursor with a null handle counts as hiding the
    // cursor.
    Outcome run(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        clearCalls();
        Outcome outcome = {ShellDefaultProc(window, message, wParam, lParam), false, false, false};
        for (const Call& call : calls()) {
            if (call.name == "PostMessageA" && call.window == window &&
                call.args == std::vector<intptr_t>{WM_CLOSE, 0, 0})
                outcome.postsClose = true;
            if (call.name == "DefWindowProcA" && call.window == window &&
                call.args == std::vector<intptr_t>{static_cast<intptr_t>(message),
                                                   static_cast<intptr_t>(wParam), lParam})
                outcome.reachesDefault = true;
            if (call.name == "SetCursor" && call.args.at(0) == 0)
                outcome.hidesCursor = true;
        }
        return outcome;
    }
    HWND window = nullptr;
};

// The expected outcome of one message. Its field order differs from Outcome: postsClose comes
// before result.
struct Row {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool postsClose;
    LRESULT result;
    bool reachesDefault;
    bool hidesCursor;
};

void expectOutcome(const Row& row, const Outcome& outcome)
{
    EXPECT_EQ(row.postsClose, outcome.postsClose);
    EXPECT_EQ(row.result, outcome.result);
    EXPECT_EQ(row.reachesDefault, outcome.reachesDefault);
    EXPECT_EQ(row.hidesCursor, outcome.hidesCursor);
}

// Labels a row for SCOPED_TRACE, so a failure names the message and its parameters.
std::string describe(const Row& row)
{
    return "message 0x" + std::to_string(row.message) + " wParam " + std::to_string(row.wParam) +
           " lParam " + std::to_string(row.lParam);
}

TEST_F(DefaultProcTest, FullScreenClosesOnPressesActivationLossAndPowerEvents)
{
    // Only presses, loss of activation and power events close, and each of them still reaches
    // default processing. WM_SETCURSOR on the client area answers 1, hides the cursor and skips
    // the default. A resume that carries PBTF_APMRESUMEFROMFAILURE or lParam 3 does not close.
    const Row rows[] = {
        {WM_KEYDOWN, 'A', 0, true, 0, true, false},
        {WM_SYSKEYDOWN, VK_MENU, 0x20380001, true, 0, true, false},
        {WM_LBUTTONDOWN, MK_LBUTTON, 0, true, 0, true, false},
        {WM_RBUTTONDOWN, MK_RBUTTON, 0, true, 0, true, false},
        {WM_MBUTTONDOWN, MK_MBUTTON, 0, true, 0, true, false},
        // releases, characters, double clicks, the wheel and the extra buttons do not close
        {WM_KEYUP, 'A', 0, false, 0, true, false},
        {WM_SYSKEYUP, VK_MENU, 0, false, 0, true, false},
        {WM_CHAR, 'a', 0, false, 0, true, false},
        {WM_LBUTTONUP, 0, 0, false, 0, true, false},
        {WM_RBUTTONUP, 0, 0, false, 0, true, false},
        {WM_MBUTTONUP, 0, 0, false, 0, true, false},
        {WM_LBUTTONDBLCLK, 0, 0, false, 0, true, false},
        {WM_MOUSEWHEEL, static_cast<WPARAM>(WHEEL_DELTA) << 16, 0, false, 0, true, false},
        {WM_MOUSEHWHEEL, static_cast<WPARAM>(WHEEL_DELTA) << 16, 0, false, 0, true, false},
        {WM_XBUTTONDOWN, XBUTTON1 << 16, 0, false, 0, true, false},
        {WM_XBUTTONUP, XBUTTON1 << 16, 0, false, 0, true, false},
        {WM_ACTIVATEAPP, 0, 0, true, 0, true, false},
        {WM_ACTIVATEAPP, 1, 0, false, 0, true, false},
        {WM_SHOWWINDOW, 1, 0, false, 0, true, true},
        {WM_SHOWWINDOW, 0, 0, false, 0, true, false},
        {WM_SETCURSOR, 0, HTCLIENT, false, 1, false, true},
        {WM_POWER, PWR_CRITICALRESUME, 0, true, 0, true, false},
        {WM_POWER, 1, 0, false, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMECRITICAL, 0, true, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0, true, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMESTANDBY, 0, true, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0, true, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, PBTF_APMRESUMEFROMFAILURE, false, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 3, false, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0, true, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMBATTERYLOW, 0, true, 0, true, false},
        {WM_POWERBROADCAST, 5, 0, true, 0, true, false},
        {WM_POWERBROADCAST, 11, 0, true, 0, true, false},
        {WM_POWERBROADCAST, 19, 0, true, 0, true, false},
        {WM_APP, 0, 0, false, 0, true, false},        // no password request outside the legacy family
        {0, 0, 0, false, 0, true, false},             // the AutoPlay id stays 0 there
        {WM_CLOSE, 0, 0, false, 0, true, false},      // default processing destroys the window
    };
    // Each row gets a fresh window. The last row is WM_CLOSE, so the window left after the loop
    // has been destroyed.
    for (const Row& row : rows) {
        SetUp();
        SCOPED_TRACE(describe(row));
        expectOutcome(row, run(row.message, row.wParam, row.lParam));
    }
    EXPECT_FALSE(IsWindow(window)) << "the last row's WM_CLOSE reached the default processing";
}

// Distance is |dx| + |dy| from the origin, and a move closes above 4. For example, 3 and 2 give 5
// and close, while 2 and 2 give 4 and do not. The distance is measured from the origin, not along
// the path, so 104 then 96 never closes. Each close moves the origin to the current spot.
TEST_F(DefaultProcTest, MouseMovementsAddUpFromTheOriginAndCloseAboveFourPixels)
{
    struct Step {
        LONG x, y;
        bool closes;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"4 in one direction", {{104, 100, false}}},
        {"2 and 2", {{102, 102, false}}},
        {"3 and 2", {{103, 102, true}}},
        {"5 to the left", {{95, 100, true}}},
        {"no change", {{100, 100, false}}},
        {"small moves adding up", {{102, 100, false}, {103, 101, false}, {104, 101, true}}},
        {"back and forth stays near", {{104, 100, false}, {96, 100, false}}},
        {"a close moves the origin", {{110, 100, true}, {112, 101, false}, {115, 100, true}}},
        {"extreme coordinates", {{-2147483647 - 1, 2147483647, true}}},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.name);
        for (const Step& step : c.steps) {
            setCursorPos(step.x, step.y);
            // The position in lParam is not used: only GetCursorPos counts.
            Outcome outcome = run(WM_MOUSEMOVE, 0, 0x7FFF7FFF);
            EXPECT_EQ(step.closes, outcome.postsClose) << "at " << step.x << "," << step.y;
            EXPECT_TRUE(outcome.reachesDefault);
        }
    }
}

// A status change closes when the mains state differs from the stored one. A failed query stores
// 255, so it closes from 1 but not from 255.
TEST_F(DefaultProcTest, PowerStatusChangeClosesOnlyWhenTheMainsStateDiffers)
{
    struct Case {
        BYTE lastKnown;
        bool callSucceeds;
        BYTE status;
        bool closes;
        BYTE stored;
    } cases[] = {
        {1, true, 1, false, 1},   {1, true, 0, true, 0},     {0, true, 1, true, 1},
        {255, true, 255, false, 255}, {255, true, 1, true, 1}, {1, false, 1, true, 255},
        {255, false, 0, false, 255},
    };
    for (const Case& c : cases) {
        SetUp();
        shellState.lastAcLineStatus = c.lastKnown;
        setPowerStatus(c.callSucceeds, c.status);
        Outcome outcome = run(WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
        EXPECT_EQ(c.closes, outcome.postsClose) << int(c.lastKnown) << " -> " << int(c.status);
        EXPECT_EQ(c.stored, shellState.lastAcLineStatus);
        EXPECT_TRUE(outcome.reachesDefault);
    }
}

TEST_F(DefaultProcTest, PreviewClosingAndPasswordCheckTurnClosingOnInputOff)
{
    // Each state alone must switch off closing. The cursor ends up 100 pixels away on each axis,
    // which would close in the full-screen state.
    enum State { Preview, Closing, Checking };
    const Row rows[] = {
        {WM_KEYDOWN, 'A', 0, false, 0, true, false},
        {WM_LBUTTONDOWN, 0, 0, false, 0, true, false},
        {WM_MOUSEMOVE, 0, 0, false, 0, true, false},   // the cursor is 200 pixels away
        {WM_ACTIVATEAPP, 0, 0, false, 0, true, false},
        {WM_POWERBROADCAST, PBT_APMBATTERYLOW, 0, false, 0, true, false},
        {WM_SETCURSOR, 0, HTCLIENT, false, 0, true, false},
        {WM_SHOWWINDOW, 1, 0, false, 0, true, false},
    };
    for (State state : {Preview, Closing, Checking}) {
        for (const Row& row : rows) {
            SetUp();
            shellState.inPreview = state == Preview;
            shellState.closing = state == Closing;
            shellState.checkingPassword = state == Checking;
            setCursorPos(200, 200);
            SCOPED_TRACE("state " + std::to_string(state) + ", " + describe(row));
            expectOutcome(row, run(row.message, row.wParam, row.lParam));
        }
    }
}

// On the legacy family the registered message always posts a close and skips the default, even in
// preview or while closing. It answers 1 only when a checker is loaded. WM_APP answers 1 without
// the default only in full screen before closing, with or without a checker.
TEST_F(DefaultProcTest, RegisteredAutoPlayMessageAndPasswordRequestOnBothFamilies)
{
    enum Family { Other, LegacyNoChecker, LegacyChecker };
    enum State { FullScreen, Preview, Closing };
    struct Case {
        Family family;
        State state;
        Row autoPlay;   // the registered message (message 0 on the other family)
        Row request;    // WM_APP
    } cases[] = {
        {Other, FullScreen, {0, 0, 0, false, 0, true, false}, {WM_APP, 0, 0, false, 0, true, false}},
        {LegacyNoChecker, FullScreen, {0, 0, 0, true, 0, false, false}, {WM_APP, 0, 0, false, 1, false, false}},
        {LegacyChecker, FullScreen, {0, 0, 0, true, 1, false, false}, {WM_APP, 0, 0, false, 1, false, false}},
        {LegacyChecker, Preview, {0, 0, 0, true, 1, false, false}, {WM_APP, 0, 0, false, 0, true, false}},
        {LegacyChecker, Closing, {0, 0, 0, true, 1, false, false}, {WM_APP, 0, 0, false, 0, true, false}},
        {LegacyNoChecker, Preview, {0, 0, 0, true, 0, false, false}, {WM_APP, 0, 0, false, 0, true, false}},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.family != Other)
            useLegacyFamily(c.family == LegacyChecker);
        shellState.inPreview = c.state == Preview;
        shellState.closing = c.state == Closing;
        SCOPED_TRACE("family " + std::to_string(c.family) + ", state " + std::to_string(c.state));
        Row autoPlay = c.autoPlay;
        // The id is only known after registration, so it is filled in at run time. On the other
        // family it stays 0, and message 0 goes to default processing.
        autoPlay.message = shellState.queryCancelAutoPlayMessage;
        expectOutcome(autoPlay, run(autoPlay.message));
        expectOutcome(c.request, run(WM_APP));
    }
}

int verifyAnswerCalls = 0;
// Counts its calls and always refuses.
BOOL refusePassword(HWND) { ++verifyAnswerCalls; return FALSE; }

// The WM_APP answer is the checker's own result: FALSE gives 0, after exactly one call.
TEST_F(DefaultProcTest, PasswordRequestAnswersWithTheCheckersResult)
{
    useLegacyFamily(false);
    verifyAnswerCalls = 0;
    shellState.verifyPassword = refusePassword;
    EXPECT_EQ(0, run(WM_APP).result);
    EXPECT_EQ(1, verifyAnswerCalls);
}

// A WM_CLOSE during a password check returns 0 and keeps the window. It also resets the cursor
// origin to the current cursor, so later moves are measured from 321,123.
TEST_F(DefaultProcTest, RefusedCloseKeepsTheWindowAndMovesTheCursorOrigin)
{
    useLegacyFamily(false);
    shellState.checkingPassword = true;   // a close during a password check is refused
    setCursorPos(321, 123);
    Outcome outcome = run(WM_CLOSE);
    EXPECT_EQ(0, outcome.result);
    EXPECT_FALSE(outcome.reachesDefault);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(321, shellState.cursorOrigin.x);
    EXPECT_EQ(123, shellState.cursorOrigin.y);

    // Approved (no checker loaded): the default processing destroys the window.
    shellState.checkingPassword = false;
    // Once the check is over, the close sets the closing flag and default processing destroys the
    // window.
    outcome = run(WM_CLOSE);
    EXPECT_TRUE(outcome.reachesDefault);
    EXPECT_TRUE(shellState.closing);
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
