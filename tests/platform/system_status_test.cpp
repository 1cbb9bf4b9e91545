// Mains state from a power_supply directory, suspend detection from two clock readings and
// display power transitions, without an X server.
// gtest before Xlib: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "platform/x11/x11_internal.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// DPMS levels, as the extension numbers them.
const int kOn = 0, kStandby = 1, kSuspend = 2, kOff = 3;

// Builds a throwaway directory laid out like a power_supply class directory, one subdirectory per
// supply, and deletes it with the shell when the fixture goes out of scope.
class SupplyFixture {
public:
    SupplyFixture() {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/lunmere-supply.XXXXXX";
        root_ = mkdtemp(pattern);
    }
    // A non-zero shell status fails the test, so a directory left behind is noticed.
    ~SupplyFixture() { EXPECT_EQ(0, std::system(("rm -rf '" + root_ + "'").c_str())); }
    // Adds a supply with the given attribute files (an empty text leaves the file out).
    void add(const std::string& name, const std::string& type, const std::string& online) {
        std::string directory = root_ + "/" + name;
        mkdir(directory.c_str(), 0755);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // anything reads it.
        if (!type.empty()) std::ofstream(directory + "/type") << type;
        if (!online.empty()) std::ofstream(directory + "/online") << online;
    }
    const char* path() const { return root_.c_str(); }

private:
    std::string root_;
};

struct Supply {
    const char* name;
    const char* type;
    const char* online;
};

struct PowerCase {
    const char* description;
    std::vector<Supply> supplies;
    // ACLineStatus as Windows reports it: 0 offline, 1 online, 255 unknown.
    BYTE expected;
};

TEST(SystemStatus, MainsStateFromPowerSupplies) {
    // Any online Mains supply gives 1 even beside an offline one; only Mains supplies count. A
    // Mains supply with a missing or unparsable online file leaves the state unknown.
    const PowerCase cases[] = {
        {"mains online", {{"AC", "Mains\n", "1\n"}}, 1},
        {"mains offline", {{"AC", "Mains\n", "0\n"}}, 0},
        {"mains online beside a battery", {{"BAT0", "Battery\n", ""}, {"ADP1", "Mains\n", "1\n"}}, 1},
        {"battery only", {{"BAT0", "Battery\n", ""}}, 255},
        {"no supply at all", {}, 255},
        {"one of two mains online", {{"AC0", "Mains\n", "0\n"}, {"AC1", "Mains\n", "1\n"}}, 1},
        {"mains without an online file", {{"AC", "Mains\n", ""}}, 255},
        {"mains with a garbled state", {{"AC", "Mains\n", "yes\n"}}, 255},
        {"a USB supply is not mains", {{"usb", "USB\n", "1\n"}}, 255},
        {"supply without a type", {{"odd", "", "1\n"}}, 255},
    };
    for (const PowerCase& c : cases) {
        // A fresh fixture per case keeps supplies from the previous case out of the reading.
        SupplyFixture fixture;
        for (const Supply& supply : c.supplies) fixture.add(supply.name, supply.type, supply.online);
        EXPECT_EQ(c.expected, x11::readAcLineStatus(fixture.path())) << c.description;
    }
    // A missing root reads as unknown rather than as an error.
    EXPECT_EQ(255, x11::readAcLineStatus("/nonexistent/power_supply"));
}

TEST(SystemStatus, GetSystemPowerStatusReadsTheConfiguredRoot) {
    SupplyFixture fixture;
    fixture.add("AC", "Mains\n", "0\n");
    // GetSystemPowerStatus takes its root from this variable.
    setenv("LUNMERE_POWER_SUPPLY_DIR", fixture.path(), 1);
    SYSTEM_POWER_STATUS status;
    // The 77 proves the call overwrites the field.
    status.ACLineStatus = 77;
    ASSERT_TRUE(GetSystemPowerStatus(&status));
    EXPECT_EQ(0, status.ACLineStatus);
    // Battery fields are reported as unknown whatever the supplies say.
    EXPECT_EQ(255, status.BatteryFlag);
    EXPECT_EQ(255, status.BatteryLifePercent);
    EXPECT_EQ(0xFFFFFFFFu, status.BatteryLifeTime);

    setenv("LUNMERE_POWER_SUPPLY_DIR", "/nonexistent/power_supply", 1);
    ASSERT_TRUE(GetSystemPowerStatus(&status));
    EXPECT_EQ(255, status.ACLineStatus);
    unsetenv("LUNMERE_POWER_SUPPLY_DIR");

    // A null output pointer makes the call fail.
    EXPECT_FALSE(GetSystemPowerStatus(nullptr));
}

// Values are milliseconds; resume means the boot clock gained more than 2000 over the monotonic
// clock. Example: 9001-5000=4001 against 6000-4000=2000 is a gap of 2001, so resumed. 9000 gives
// exactly 2000, so not resumed.
TEST(SystemStatus, ResumeIsABootClockJumpBeyondTheMonotonicClock) {
    struct Case {
        const char* description;
        int64_t bootBefore, monotonicBefore, bootAfter, monotonicAfter;
        bool resumed;
    } const cases[] = {
        {"clocks advance together", 5000, 4000, 7000, 6000, false},
        {"a slow poll is no suspend", 5000, 4000, 65000, 64000, false},
        {"boot clock 2 s ahead", 5000, 4000, 9000, 6000, false},
        {"boot clock just over 2 s ahead", 5000, 4000, 9001, 6000, true},
        {"an hour asleep", 5000, 4000, 3607000, 6000, true},
        {"boot clock behind (reading jitter)", 5000, 4000, 6990, 6000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.resumed, x11::resumedFromSuspend(c.bootBefore, c.monotonicBefore, c.bootAfter,
                                                     c.monotonicAfter))
            << c.description;
}

// The result is the SC_MONITORPOWER lParam to post: 1 for standby or suspend, 2 for off, 0 for no
// post. Only a move to a lower-power level posts; same level or waking gives 0.
TEST(SystemStatus, MonitorPowerPostedOnTransitionsDown) {
    struct Case {
        int previous, current;
        LPARAM expected;
    } const cases[] = {
        {kOn, kOn, 0},        {kOn, kOff, 2},      {kOff, kOff, 0},     {kOff, kOn, 0},
        {kOn, kStandby, 1},   {kOn, kSuspend, 1},  {kStandby, kOff, 2}, {kSuspend, kSuspend, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, x11::monitorPowerChange(c.previous, c.current))
            << c.previous << " -> " << c.current;
}

// Matching is exact and case-sensitive, but trailing whitespace is tolerated. Empty, unknown or
// missing input reads as on.
TEST(SystemStatus, DisplayPowerLevelFromTheStandInFile) {
    SupplyFixture fixture;
    const std::string file = std::string(fixture.path()) + "/display-power";
    struct Case {
        const char* text;
        int expected;
    } const cases[] = {
        {"on\n", kOn},   {"standby\n", kStandby}, {"suspend", kSuspend}, {"off\n", kOff},
        {"off \n", kOff}, {"OFF\n", kOn},          {"", kOn},             {"offline\n", kOn},
    };
    for (const Case& c : cases) {
        // Truncating on each case stops a shorter text from keeping the tail of the previous one.
        std::ofstream(file, std::ios::trunc) << c.text;
        EXPECT_EQ(c.expected, x11::readDisplayPowerLevel(file.c_str())) << '"' << c.text << '"';
    }
    EXPECT_EQ(kOn, x11::readDisplayPowerLevel("/nonexistent/display-power"));
}

} // namespace
