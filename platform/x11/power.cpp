// Power status from the kernel's power_supply class, and the power notifications that the
// system watch posts: a change of the mains state and a resume from suspend.
#include "platform/x11/x11_internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace x11 {

namespace {

const char* const kDefaultSupplyRoot = "/sys/class/power_supply";
// A suspend shorter than this goes unnoticed; a longer gap cannot be scheduling delay.
const int64_t kResumeAllowanceMs = 2000;

BYTE lastAcLine = 255;
int64_t lastBootMs = 0;
int64_t lastMonotonicMs = 0;

// Reads a small attribute file (sysfs values are one short line). False when unreadable.
bool readAttribute(const std::string& path, std::string* value) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[64];
    ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length < 0) return false;
    buffer[length] = '\0';
    value->assign(buffer);
    while (!value->empty() && strchr(" \t\r\n", value->back())) value->pop_back();
    return true;
}

int64_t clockMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const char* supplyRoot() {
    const char* root = getenv("LUNMERE_POWER_SUPPLY_DIR");
    return root && *root ? root : kDefaultSupplyRoot;
}

void takeClockReadings() {
    lastBootMs = clockMs(CLOCK_BOOTTIME);
    lastMonotonicMs = clockMs(CLOCK_MONOTONIC);
}

} // namespace

BYTE readAcLineStatus(const char* root) {
    DIR* directory = opendir(root);
    if (!directory) return 255;
    bool anyMains = false;
    bool online = false;
    while (dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        std::string supply = std::string(root) + "/" + entry->d_name;
        std::string type, state;
        if (!readAttribute(supply + "/type", &type) || type != "Mains") continue;
        if (!readAttribute(supply + "/online", &state)) continue;
        if (state == "1") {
            anyMains = online = true;
        } else if (state == "0") {
            anyMains = true;
        }
    }
    closedir(directory);
    if (!anyMains) return 255;
    return online ? 1 : 0;
}

bool resumedFromSuspend(int64_t bootBeforeMs, int64_t monotonicBeforeMs, int64_t bootAfterMs,
                        int64_t monotonicAfterMs) {
    // The boot-time clock keeps counting while suspended, the monotonic clock does not.
    int64_t suspended = (bootAfterMs - bootBeforeMs) - (monotonicAfterMs - monotonicBeforeMs);
    return suspended > kResumeAllowanceMs;
}

void startPowerWatch() {
    lastAcLine = readAcLineStatus(supplyRoot());
    takeClockReadings();
}

void pollPowerWatch() {
    int64_t bootBefore = lastBootMs, monotonicBefore = lastMonotonicMs;
    takeClockReadings();
    if (resumedFromSuspend(bootBefore, monotonicBefore, lastBootMs, lastMonotonicMs))
        postToOwnTopLevelWindows(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    BYTE acLine = readAcLineStatus(supplyRoot());
    if (acLine != lastAcLine) {
        lastAcLine = acLine;
        postToOwnTopLevelWindows(WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
    }
}

} // namespace x11

BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status) {
    if (!status) return FALSE;
    status->ACLineStatus = x11::readAcLineStatus(x11::supplyRoot());
    // Only the mains state is read; the battery is reported as unknown.
    status->BatteryFlag = 255;
    status->BatteryLifePercent = 255;
    status->SystemStatusFlag = 0;
    status->BatteryLifeTime = 0xFFFFFFFFu;
    status->BatteryFullLifeTime = 0xFFFFFFFFu;
    return TRUE;
}
