// The message model on a real X server: WM_CREATE inside creation, Win32 retrieval order,
// paint requests for a never-validated window, timers as flags, close -> destroy -> quit.
#include "tests/platform/core_support.h"

#include "platform/x11/x11_internal.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

using core_test::seen;
using core_test::seenMessages;

// What the procedure does on WM_PAINT and WM_CREATE; set per test.
bool validateOnPaint = true;
// What the procedure returns from WM_CREATE. SetUp resets it to 0, and the failing-creation test
// sets it to -1 so that CreateWindowExA gives back null.
LRESULT createResult = 0;
// Set inside WM_CREATE from the X server's own map state, so a test can tell whether the window
// was already mapped while the procedure ran.
bool mappedDuringCreate = true;
// A copy of the window text read during WM_CREATE; the first test expects the title passed to
// CreateWindowExA to be in place already.
std::string titleDuringCreate;

// Every call is appended to seen() before anything else, so tests see the full order, including
// messages DefWindowProcA handles. WM_DESTROY posts a quit with code 7, which later shows up as
// the WM_QUIT wParam and ends GetMessageA loops.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen().push_back({window, message, wParam, lParam});
    if (message == WM_CREATE) {
        XWindowAttributes attributes;
        // Asks the server directly, through the X window behind the handle, rather than through
        // the platform's own state.
        XGetWindowAttributes(x11::display(), x11::windowOf(window), &attributes);
        mappedDuringCreate = attributes.map_state != IsUnmapped;
        char title[64];
        // Titles longer than the 64-byte buffer are cut off; "Loop" fits.
        GetWindowTextA(window, title, sizeof title);
        titleDuringCreate = title;
        return createResult;
    }
    // Returning without BeginPaint/EndPaint leaves the window invalid, so another paint request
    // follows; the never-validated test relies on this.
    if (message == WM_PAINT && !validateOnPaint)
        return 0;
    if (message == WM_DESTROY) {
        PostQuitMessage(7);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class MessageLoop : public ::testing::Test {
protected:
    // The globals are shared by every test in the file, so each test starts from validating paints
    // and a successful creation.
    void SetUp() override
    {
        seen().clear();
        validateOnPaint = true;
        createResult = 0;
        core_test::registerClass("LoopTestClass", recordingProcedure);
    }

    HWND makeWindow()
    {
        // WS_VISIBLE makes the window mapped once creation finishes, and this leads to a first
        // paint that settle() lets through; the window is 160x120 at the origin.
        return CreateWindowExA(0, "LoopTestClass", "Loop", WS_POPUP | WS_VISIBLE, 0, 0, 160, 120,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // Lets the first paint through so the window starts out valid.
    void settle(HWND window)
    {
        // Pumps until nothing for this window is left in the queue; PM_NOREMOVE only looks and
        // takes nothing out. Clearing seen() afterwards leaves only what the test itself causes.
        ASSERT_TRUE(core_test::pumpUntil([&] {
            MSG msg;
            return !PeekMessageA(&msg, window, 0, 0, PM_NOREMOVE);
        }));
        seen().clear();
    }
};

TEST_F(MessageLoop, CreateIsSentInsideCreationBeforeMapping)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // Checked before front(), which must not be called on an empty vector.
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().front().message, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(seen().front().window, window);
    EXPECT_FALSE(mappedDuringCreate);
    EXPECT_EQ(titleDuringCreate, "Loop");
    XWindowAttributes attributes;
    XGetWindowAttributes(x11::display(), x11::windowOf(window), &attributes);
    EXPECT_NE(attributes.map_state, IsUnmapped);   // WS_VISIBLE maps after WM_CREATE
    DestroyWindow(window);
}

TEST_F(MessageLoop, CreateAnsweringMinusOneFailsCreation)
{
    // -1 from WM_CREATE makes CreateWindowExA fail.
    createResult = -1;
    EXPECT_EQ(makeWindow(), nullptr);
    // Even a refused creation sends WM_DESTROY right after WM_CREATE, with nothing between them.
    EXPECT_EQ(seenMessages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
    // The loop still works afterwards: the destroy posted a quit.
    MSG msg;
    // FALSE is GetMessageA's answer for WM_QUIT, here the one that the procedure posted from
    // WM_DESTROY.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
}

TEST_F(MessageLoop, RetrievalFollowsWin32Order)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    settle(window);

    SetTimer(window, 42, 10, nullptr);
    // 60 ms is six 10 ms intervals, so the timer is due before retrieval starts.
    Sleep(60);   // the timer is due from now on
    InvalidateRect(window, nullptr, FALSE);
    PostMessageA(window, WM_APP + 1, 1, 0);
    x11::queueInputMessage(window, WM_KEYDOWN, 0x41, 0);
    PostMessageA(window, WM_APP + 2, 2, 0);

    std::vector<UINT> order;
    MSG msg;
    // The loop stops after five messages so that it never blocks once the queue is empty.
    for (int i = 0; i < 5 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        order.push_back(msg.message);
        if (msg.message == WM_TIMER) {
            EXPECT_EQ(msg.wParam, 42u);
        }
        DispatchMessageA(&msg);
    }
    // Posted messages come first in posting order, even though the key input was queued between
    // them. Input comes next, then the paint request, and the timer comes last although it was due
    // first.
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP + 1, WM_APP + 2, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
    DestroyWindow(window);
}

TEST_F(MessageLoop, FromAnotherProcessOnlyPostedHelpRequestsArrive)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    settle(window);

    // The child sends and posts timers naming an address, create, destroy, quit, close and
    // others, then posts WM_HELP and WM_CONTEXTMENU.
    auto child = core_test::startSelf({"--send-to", std::to_string(reinterpret_cast<uintptr_t>(window))});
    // The child must finish cleanly before its messages are looked for.
    ASSERT_EQ(core_test::waitForExit(child), 0);
    XSync(x11::display(), False);   // the child's messages are on our connection now
    // WM_CONTEXTMENU is the last thing the child posts, so once it is seen, everything the child
    // sent has been handled.
    ASSERT_TRUE(core_test::pumpUntil([] {
        for (const auto& call : seen())
            if (call.message == WM_CONTEXTMENU)
                return true;
        return false;
    }));

    // Paint requests are left out because the window may be repainted while pumping.
    std::vector<core_test::Seen> arrived;
    for (const auto& call : seen())
        if (call.message != WM_PAINT)
            arrived.push_back(call);
    ASSERT_EQ(arrived.size(), 2u) << "first: " << arrived[0].message;
    EXPECT_EQ(arrived[0].message, static_cast<UINT>(WM_HELP));
    EXPECT_EQ(arrived[0].wParam, 0x123456789ull);   // full-width values
    // A negative lParam arrives with its sign kept.
    EXPECT_EQ(arrived[0].lParam, -7);
    EXPECT_EQ(arrived[1].message, static_cast<UINT>(WM_CONTEXTMENU));
    // Nothing the child sent destroyed the window or queued a quit.
    EXPECT_TRUE(IsWindow(window));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    DestroyWindow(window);
}

TEST_F(MessageLoop, NeverValidatedWindowIsPaintedContinuously)
{
    validateOnPaint = false;
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    MSG msg;
    // Of 200 retrieved messages only paint requests are dispatched; the rest are dropped without
    // dispatching.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
        if (msg.message != WM_PAINT)
            continue;
        DispatchMessageA(&msg);
    }
    int paints = 0;
    for (const auto& call : seen())
        paints += call.message == WM_PAINT;
    // More than 150 of the 200 were paints, so a paint request is ready again right after each
    // one.
    EXPECT_GT(paints, 150);
    DestroyWindow(window);
}

TEST_F(MessageLoop, TimerIsOneFlagAndTheWaitDoesNotSpin)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    settle(window);

    SetTimer(window, 1, 10, nullptr);
    Sleep(150);   // many intervals pass; one WM_TIMER is pending, not fifteen
    MSG msg;
    int timers = 0;
    // Drains only WM_TIMER for this window; anything else stays queued.
    while (PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE))
        ++timers;
    // Fifteen elapsed intervals still give one pending WM_TIMER.
    EXPECT_EQ(timers, 1);

    // A long timer: GetMessageA blocks in poll until it is due, using almost no CPU.
    KillTimer(window, 1);
    SetTimer(window, 2, 400, nullptr);
    // CPU time is read around the single blocking call that waits out the 400 ms timer.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, 2u);
    // Adds user and system time in milliseconds; for example, 0 s with 120000 us plus 0 s with
    // 30000 us gives 150 ms.
    auto cpuMs = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
               (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    // Under 150 ms of CPU for a wait of about 400 ms means the wait sleeps instead of polling in a
    // loop.
    EXPECT_LT(cpuMs(after) - cpuMs(before), 150.0);

    // After KillTimer nothing more arrives from it.
    KillTimer(window, 2);
    // 450 ms is longer than the 400 ms interval, so a timer that was still running would be due by
    // now.
    Sleep(450);
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(window);
}

TEST_F(MessageLoop, TimerProcedureIsCalledByDispatch)
{
    // Static because a lambda that captures cannot be converted to the TIMERPROC function pointer.
    static int calls = 0;
    static uintptr_t calledWith = 0;
    calls = 0;
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    settle(window);
    TIMERPROC procedure = [](HWND, UINT, uintptr_t id, DWORD) { ++calls; calledWith = id; };
    SetTimer(window, 9, 10, procedure);
    ASSERT_TRUE(core_test::pumpUntil([] { return calls > 0; }));
    EXPECT_EQ(calledWith, 9u);
    for (const auto& call : seen())
        EXPECT_NE(call.message, static_cast<UINT>(WM_TIMER));   // the procedure replaces the window's

    // A timer message naming any other address calls nothing, as on Windows; one naming
    // the registered procedure calls it.
    static int otherCalls = 0;
    TIMERPROC other = [](HWND, UINT, uintptr_t, DWORD) { ++otherCalls; };
    KillTimer(window, 9);
    calls = 0;
    // A WM_TIMER built by hand whose lParam names a procedure, as a message from elsewhere would.
    MSG msg{};
    msg.hwnd = window;
    msg.message = WM_TIMER;
    msg.wParam = 9;
    msg.lParam = reinterpret_cast<LPARAM>(other);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    msg.lParam = reinterpret_cast<LPARAM>(procedure);   // no longer registered either
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(otherCalls + calls, 0);
    // Registered again with a 100 s interval so that it cannot fire on its own during the test;
    // only the hand-built message can call it.
    SetTimer(window, 9, 100000, procedure);
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(calls, 1);
    DestroyWindow(window);
}

TEST_F(MessageLoop, CloseDestroysTheWindowAndQuitEndsTheLoop)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    // The X window id is taken while the window still exists, so the server can be asked about it
    // afterwards.
    Window xWindow = x11::windowOf(window);
    // A running timer during the close must not produce messages after WM_DESTROY.
    SetTimer(window, 5, 10, nullptr);
    PostMessageA(window, WM_CLOSE, 0, 0);

    MSG msg;
    int rounds = 0;
    // The round cap ends the test if no quit ever comes; ++rounds is only evaluated when
    // GetMessageA returned true.
    while (GetMessageA(&msg, nullptr, 0, 0) && ++rounds < 1000)
        DispatchMessageA(&msg);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    auto messages = seenMessages();
    ASSERT_FALSE(messages.empty());
    // WM_DESTROY is the last recorded call, so the running timer reached nothing after it.
    EXPECT_EQ(messages.back(), static_cast<UINT>(WM_DESTROY));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), static_cast<UINT>(WM_CLOSE)), 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(KillTimer(window, 5));   // timers ended with the window

    // Gone on the server too, for other programs.
    Display* other = core_test::otherConnection();
    XWindowAttributes attributes;
    // A destroyed window answers with zero from XGetWindowAttributes.
    Status found = XGetWindowAttributes(other, xWindow, &attributes);   // BadWindow, kept quiet
    EXPECT_EQ(found, 0);
}

TEST_F(MessageLoop, PeekWithFilterRemovesOnlyThatRange)
{
    HWND window = makeWindow();
    ASSERT_NE(window, nullptr);
    settle(window);
    PostMessageA(window, WM_APP + 1, 0, 0);
    SetTimer(window, 3, 10, nullptr);
    Sleep(50);
    MSG msg;
    // The filter takes the timer out even though the posted WM_APP + 1 is ahead of it in the
    // queue.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // The posted message is still there; PM_NOREMOVE leaves it, so the next call removes the same
    // one.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 1));
    KillTimer(window, 3);
    DestroyWindow(window);
}

} // namespace
