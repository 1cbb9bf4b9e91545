// The display's power state as the X server's power management (DPMS) keeps it. When the
// server powers the display down, our windows get WM_SYSCOMMAND with SC_MONITORPOWER, as
// Windows sends when it powers a monitor down.
// LUNMERE_DISPLAY_POWER_FILE, when set, names a file that stands in for the server's
// state (one word: on, standby, suspend or off), as LUNMERE_POWER_SUPPLY_DIR stands in for
// the kernel's power supplies; servers without DPMS (Xvfb) can then be tested.
// The extension's header names its one-byte boolean BOOL, as Win32 names its int; keep the
// extension's under another name.
#include <X11/Xlib.h>
#define BOOL XmdBool
#include <X11/extensions/dpms.h>
#undef BOOL

#include "platform/x11/x11_internal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace x11 {

namespace {

bool available = false;
int lastLevel = DPMSModeOn;

const char* powerFile() {
    const char* path = getenv("LUNMERE_DISPLAY_POWER_FILE");
    return path && *path ? path : nullptr;
}

// The level the server reports now; "on" while power management is disabled or absent.
int serverLevel() {
    if (!available) return DPMSModeOn;
    CARD16 level = DPMSModeOn;
    XmdBool enabled = False;
    if (!DPMSInfo(display(), &level, &enabled) || !enabled) return DPMSModeOn;
    return level;
}

int currentLevel() {
    const char* path = powerFile();
    return path ? readDisplayPowerLevel(path) : serverLevel();
}

} // namespace

int readDisplayPowerLevel(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return DPMSModeOn;
    char word[16];
    ssize_t length = read(fd, word, sizeof word - 1);
    close(fd);
    if (length <= 0) return DPMSModeOn;
    word[length] = '\0';
    word[strcspn(word, " \t\r\n")] = '\0';
    if (strcmp(word, "standby") == 0) return DPMSModeStandby;
    if (strcmp(word, "suspend") == 0) return DPMSModeSuspend;
    if (strcmp(word, "off") == 0) return DPMSModeOff;
    return DPMSModeOn;
}

LPARAM monitorPowerChange(int previous, int current) {
    if (current == previous || current == DPMSModeOn) return 0;
    // Win32's lParam: 1 the display goes to low power, 2 it is shut off.
    return current == DPMSModeOff ? 2 : 1;
}

void startDisplayPowerWatch() {
    int eventBase = 0, errorBase = 0;
    available = DPMSQueryExtension(display(), &eventBase, &errorBase) && DPMSCapable(display());
    lastLevel = currentLevel();
}

void pollDisplayPower() {
    int level = currentLevel();
    LPARAM change = monitorPowerChange(lastLevel, level);
    lastLevel = level;
    if (change != 0) postToOwnTopLevelWindows(WM_SYSCOMMAND, SC_MONITORPOWER, change);
}

} // namespace x11
