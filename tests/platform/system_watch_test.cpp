// The system watch on a real X server with the core's side replaced by a recorder:
// termination signals become WM_CLOSE, a mains change and the display being powered down
// become their notifications, each once.
// The display's power level comes from the stand-in file (Xvfb has no power management).
// gtest before Xlib: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "platform/x11/x11_internal.h"
#include "tests/platform/system_seam_stub.h"


#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace {

using seam_stub::Record;

const HWND kSaver = x11::handleOf(0x100001);
const HWND kChildOfSaver = x11::handleOf(0x100002);
const HWND kPreview = x11::handleOf(0x100003);
const HWND kForeignParent = x11::handleOf(0x900001);

std::string supplyRoot;

void setMainsOnline(bool online) {
    std::ofstream(supplyRoot + "/AC/online") << (online ? "1\n" : "0\n");
}

void setDisplayPower(const char* level) {
    std::ofstream(supplyRoot + "/display-power", std::ios::trunc) << level << "\n";
}

// Runs the loop's side of the watch (wait on the fd up to the time-out, then service) and
// collects what it posts until `done` says so or the deadline passes.
std::vector<Record> serviceUntil(const std::function<bool(const std::vector<Record>&)>& done,
                                 int seconds) {
    std::vector<Record> posted;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done(posted) && std::chrono::steady_clock::now() < deadline) {
        int timeout = x11::systemWatchTimeoutMs();
        pollfd waiter{x11::systemWatchFd(), POLLIN, 0};
        poll(&waiter, 1, timeout < 0 || timeout > 200 ? 200 : timeout);
        x11::serviceSystemWatch();
        for (const Record& record : seam_stub::takePosted()) posted.push_back(record);
    }
    return posted;
}

int countOf(const std::vector<Record>& records, UINT message, WPARAM wParam) {
    int count = 0;
    for (const Record& record : records)
        if (record.message == message && record.wParam == wParam) ++count;
    return count;
}

class WatchEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char pattern[] = "/tmp/lunmere-watch.XXXXXX";
        supplyRoot = mkdtemp(pattern);
        mkdir((supplyRoot + "/AC").c_str(), 0755);
        std::ofstream(supplyRoot + "/AC/type") << "Mains\n";
        setMainsOnline(true);
        setenv("LUNMERE_POWER_SUPPLY_DIR", supplyRoot.c_str(), 1);
        setDisplayPower("on");
        setenv("LUNMERE_DISPLAY_POWER_FILE", (supplyRoot + "/display-power").c_str(), 1);
        seam_stub::setOwnWindows({kSaver, kChildOfSaver, kPreview});
        seam_stub::setParent(kChildOfSaver, kSaver);
        seam_stub::setParent(kPreview, kForeignParent);
        x11::startSystemWatch();
        x11::startSystemWatch();   // a second start changes nothing
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + supplyRoot + "'").c_str())); }
};

TEST(SystemWatch, TerminationSignalsCloseEachTopLevelWindowOnce) {
    ASSERT_GE(x11::systemWatchFd(), 0);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        raise(signalNumber);
        raise(signalNumber);   // a second signal before the loop wakes adds nothing
        std::vector<Record> posted = serviceUntil(
            [](const std::vector<Record>& r) { return countOf(r, WM_CLOSE, 0) > 0; }, 10);
        std::vector<HWND> closed;
        for (const Record& record : posted)
            if (record.message == WM_CLOSE) closed.push_back(record.window);
        EXPECT_EQ((std::vector<HWND>{kSaver, kPreview}), closed) << "signal " << signalNumber;
    }
}

TEST(SystemWatch, SignalWithNoWindowLeftEndsTheLoop) {
    seam_stub::setOwnWindows({});
    raise(SIGTERM);
    x11::serviceSystemWatch();
    std::vector<Record> posted = seam_stub::takePosted();
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), posted[0].message);
    EXPECT_EQ(-1, x11::systemWatchTimeoutMs()) << "no polling without a window";
    seam_stub::setOwnWindows({kSaver, kChildOfSaver, kPreview});
}

TEST(SystemWatch, PollsWithinTheIntervalWhileAWindowExists) {
    x11::serviceSystemWatch();   // takes a fresh baseline after the pause without windows
    int timeout = x11::systemWatchTimeoutMs();
    EXPECT_GE(timeout, 0);
    EXPECT_LE(timeout, x11::kPowerPollMs);
}

TEST(SystemWatch, MainsChangeIsNotifiedOncePerChange) {
    auto powerChanges = [](const std::vector<Record>& r) {
        return countOf(r, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE);
    };
    setMainsOnline(false);
    std::vector<Record> posted =
        serviceUntil([&](const std::vector<Record>& r) { return powerChanges(r) > 0; }, 15);
    ASSERT_EQ(2, powerChanges(posted)) << "one for each top-level window";
    // Two more polls without a change post nothing.
    posted = serviceUntil([](const std::vector<Record>&) { return false; }, 5);
    EXPECT_EQ(0, powerChanges(posted));
    setMainsOnline(true);
    posted = serviceUntil([&](const std::vector<Record>& r) { return powerChanges(r) > 0; }, 15);
    EXPECT_EQ(2, powerChanges(posted));
    EXPECT_EQ(0, countOf(posted, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC));
}

TEST(SystemWatch, DisplayPoweredDownIsNotifiedOncePerChange) {
    auto monitorPower = [](const std::vector<Record>& r, LPARAM level) {
        int count = 0;
        for (const Record& record : r)
            if (record.message == WM_SYSCOMMAND && record.wParam == SC_MONITORPOWER &&
                record.lParam == level)
                ++count;
        return count;
    };
    auto anyMonitorPower = [&](const std::vector<Record>& r) {
        return monitorPower(r, 1) + monitorPower(r, 2) > 0;
    };
    setDisplayPower("standby");
    std::vector<Record> posted = serviceUntil(anyMonitorPower, 15);
    EXPECT_EQ(2, monitorPower(posted, 1)) << "low power, once for each top-level window";
    setDisplayPower("off");
    posted = serviceUntil(anyMonitorPower, 15);
    EXPECT_EQ(2, monitorPower(posted, 2)) << "shut off, once for each top-level window";
    EXPECT_EQ(0, monitorPower(posted, 1));
    posted = serviceUntil([](const std::vector<Record>&) { return false; }, 5);
    EXPECT_EQ(0, monitorPower(posted, 1) + monitorPower(posted, 2)) << "still off: nothing more";
    setDisplayPower("on");
    posted = serviceUntil([](const std::vector<Record>&) { return false; }, 5);
    EXPECT_EQ(0, monitorPower(posted, 1) + monitorPower(posted, 2)) << "back on: nothing";
}

// A child of this test binary: a termination signal that the loop takes (services the
// watch) or never takes, then two seconds of doing nothing and status 3.
int deadlineChild(const std::string& mode) {
    x11::installTerminationHandlers();
    seam_stub::setOwnWindows({kSaver});
    raise(SIGTERM);
    if (mode == "taken") x11::serviceSystemWatch();
    sleep(2);
    return 3;
}

TEST(SystemWatch, ASignalTheLoopDoesNotTakeEndsTheProcessWithZeroAtTheDeadline) {
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    struct Case {
        const char* mode;
        int status;
    } cases[] = {{"untaken", 0}, {"taken", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        char flag[] = "--deadline-child";
        std::string mode = c.mode;
        char* argv[] = {self, flag, &mode[0], nullptr};
        pid_t pid = -1;
        ASSERT_EQ(0, posix_spawn(&pid, self, nullptr, nullptr, argv, environ));
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(c.status, WEXITSTATUS(status));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--deadline-child") return deadlineChild(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WatchEnvironment);
    return RUN_ALL_TESTS();
}
