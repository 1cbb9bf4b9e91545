// The display's power state as the X server's power management (DPMS) keeps it. When the
// server powers the display down, our windows get WM_SYSCOMMAND with SC_MONITORPOWER, as
// Windows sends when it powers a monitor down.
// The extension's header names its one-byte boolean BOOL, as Win32 names its int; keep the
// extension's under another name.
#include <X11/Xlib.h>
#define BOOL XmdBool
#include <X11/extensions/dpms.h>
#undef BOOL

#include "platform/x11/input_watch.h"

namespace x11 {

namespace {

bool available = false;
int lastLevel = DPMSModeOn;

// The level the server reports now; "on" while power management is disabled or absent.
int currentLevel() {
    if (!available) return DPMSModeOn;
    CARD16 level = DPMSModeOn;
    XmdBool enabled = False;
    if (!DPMSInfo(display(), &level, &enabled) || !enabled) return DPMSModeOn;
    return level;
}

} // namespace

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
