// Paint requests on a real X server: none while the window or one of its (foreign)
// ancestors is unmapped, again once it is shown; held to the monitor's refresh rate when
// paints come back at once (as presents do where nothing waits for the retrace), while
// every other message keeps flowing; and not held when paints take a refresh period anyway.
#include "tests/platform/core_support.h"

#include "platform/x11/x11_internal.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

int paints = 0;
int timerTicks = 0;
// What a paint costs: nothing, a sleep to the next 60 Hz retrace, or a fixed time.
enum class PaintCost { none, retrace, slow };
PaintCost paintCost = PaintCost::none;

void sleepToNextRetrace()
{
    using namespace std::chrono;
    const auto period = nanoseconds(16666667);
    auto sinceEpoch = Clock::now().time_since_epoch();
    std::this_thread::sleep_until(Clock::time_point((sinceEpoch / period + 1) * period));
}

LRESULT countingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {   // never validated, as the saver's frame
        ++paints;
        if (paintCost == PaintCost::retrace)
            sleepToNextRetrace();
        else if (paintCost == PaintCost::slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return 0;
    }
    if (message == WM_TIMER) {
        ++timerTicks;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Runs the loop with GetMessageA (blocking) for the given time.
void runLoopFor(double seconds)
{
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    MSG msg;
    while (Clock::now() < end && GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class PaintRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        paints = 0;
        timerTicks = 0;
        paintCost = PaintCost::none;
        core_test::registerClass("PaintCountClass", countingProcedure);
    }

    HWND makePopup()
    {
        return CreateWindowExA(0, "PaintCountClass", "Paints", WS_POPUP | WS_VISIBLE, 0, 0, 160,
                               120, nullptr, nullptr, nullptr, nullptr);
    }
};

// ---- hidden windows -------------------------------------------------------------------

struct HiddenCase {
    const char* name;
    bool unmapGrandparent;   // else the direct (host) parent
};

class HiddenAncestor : public PaintRequests, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenAncestor, NoPaintRequestsUntilShownAgain)
{
    // Another program's windows: a top-level window holding the host the preview lives in.
    Display* other = core_test::otherConnection();
    Window grandparent = XCreateSimpleWindow(other, DefaultRootWindow(other), 50, 50, 300, 200,
                                             0, 0, 0);
    Window host = XCreateSimpleWindow(other, grandparent, 10, 10, 200, 150, 0, 0, 0);
    XMapWindow(other, host);
    XMapWindow(other, grandparent);
    XSync(other, False);

    HWND window = CreateWindowExA(0, "PaintCountClass", "Preview", WS_CHILD | WS_VISIBLE, 0, 0,
                                  200, 150, x11::handleOf(host), nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(core_test::pumpUntil([] { return paints >= 5; })) << "no paints while shown";

    Window hidden = GetParam().unmapGrandparent ? grandparent : host;
    XUnmapWindow(other, hidden);
    XSync(other, False);
    // The unmap reaches us as an event; one paint may still be on its way.
    core_test::pumpUntil([] { return false; }, 1);
    int before = paints;
    core_test::pumpUntil([] { return false; }, 1);
    EXPECT_EQ(paints, before) << "paint requests for a hidden window";

    XMapWindow(other, hidden);
    XSync(other, False);
    EXPECT_TRUE(core_test::pumpUntil([&] { return paints >= before + 5; }))
        << "no paints once shown again";
    DestroyWindow(window);
    XDestroyWindow(other, grandparent);
    XSync(other, False);
}

INSTANTIATE_TEST_SUITE_P(Ancestors, HiddenAncestor,
                         ::testing::Values(HiddenCase{"Host", false},
                                           HiddenCase{"HostsParent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaintRequests, UnmappedWindowGetsNoneAndMappedAgainDoes)
{
    HWND window = makePopup();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(core_test::pumpUntil([] { return paints >= 5; }));
    XUnmapWindow(x11::display(), x11::windowOf(window));
    core_test::pumpUntil([] { return false; }, 1);
    int before = paints;
    core_test::pumpUntil([] { return false; }, 1);
    EXPECT_EQ(paints, before);
    XMapWindow(x11::display(), x11::windowOf(window));
    EXPECT_TRUE(core_test::pumpUntil([&] { return paints >= before + 5; }));
    DestroyWindow(window);
}

// ---- pacing ---------------------------------------------------------------------------

struct RateCase {
    const char* name;
    int modeHz;   // a RandR mode of this refresh rate; 0: Xvfb's own, which gives no rate
    int expectedHz;
};

class PacedPaints : public PaintRequests, public ::testing::WithParamInterface<RateCase> {};

TEST_P(PacedPaints, HeldToTheRefreshRateWhileTimersKeepComing)
{
    const RateCase& rate = GetParam();
    if (rate.modeHz) {
        std::string command = std::string(LUNMERE_SCREEN_MODE) + " 1280 720 " +
                              std::to_string(rate.modeHz) + " && echo done";
        ASSERT_EQ(core_test::shellOutput(command), "done\n");
    }
    HWND window = makePopup();
    ASSERT_NE(window, nullptr);
    SetTimer(window, 1, 20, nullptr);
    runLoopFor(0.5);   // the first paints are measured before any is held

    const double seconds = 2.0;
    int paintsBefore = paints, ticksBefore = timerTicks;
    double cpuBefore = cpuSeconds();
    runLoopFor(seconds);
    int painted = paints - paintsBefore, ticks = timerTicks - ticksBefore;
    double cpu = cpuSeconds() - cpuBefore;
    EXPECT_LE(painted, rate.expectedHz * seconds * 1.05 + 3) << "paints are not paced";
    std::printf("%d paints, %d timer messages in %.0f s\n", painted, ticks, seconds);
    EXPECT_GE(painted, rate.expectedHz * seconds / 4) << "paints starve";
    // Timer messages (which come after paint requests) are not held behind a waiting paint.
    EXPECT_GE(ticks, 25) << "only " << ticks << " timer messages while paints were held";
    EXPECT_LT(cpu, seconds * 0.5) << "the wait for a paint's deadline spins";
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Monitors, PacedPaints,
                         ::testing::Values(RateCase{"UnknownRateIs60", 0, 60},
                                           RateCase{"Mode24Hz", 24, 24},
                                           RateCase{"Mode4Hz", 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Paints that take a refresh period by themselves (a present that waits for the retrace,
// or a frame slower than the refresh) are handed out at once, as before.
struct CostCase {
    const char* name;
    PaintCost cost;
};

class UnpacedPaints : public PaintRequests, public ::testing::WithParamInterface<CostCase> {};

TEST_P(UnpacedPaints, AreNotHeld)
{
    paintCost = GetParam().cost;
    HWND window = makePopup();
    ASSERT_NE(window, nullptr);
    runLoopFor(0.5);

    std::vector<double> waits;
    MSG msg;
    while (waits.size() < 40) {
        auto asked = Clock::now();
        ASSERT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
        if (msg.message == WM_PAINT)
            waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        DispatchMessageA(&msg);
    }
    std::sort(waits.begin(), waits.end());
    EXPECT_LT(waits[waits.size() / 2], 1.0) << "paint requests wait (median ms)";
    EXPECT_LT(waits[waits.size() * 3 / 4], 2.0) << "paint requests wait (75th percentile ms)";
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Costs, UnpacedPaints,
                         ::testing::Values(CostCase{"WaitsForRetrace", PaintCost::retrace},
                                           CostCase{"SlowerThanRefresh", PaintCost::slow}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
