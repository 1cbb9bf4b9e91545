// Internals shared by the input, cursor, power, signal and display-power files of the X11
// layer. The pure pieces (mapping, parsing, change detection) take plain values so that
// they can be checked without an X server.
#pragma once

#include "platform/x11/x11_internal.h"

#include <cstdint>

namespace x11 {

// ---- input (input.cpp) ---------------------------------------------------------------
struct InputMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Enough room for the longest translation (WM_SETCURSOR + WM_MOUSEMOVE).
const int kMaxInputMessages = 2;

// Win32 virtual-key code for an X keysym; 0xFF for keys outside the mapped set.
UINT virtualKeyFor(unsigned long keysym);
// MK_ flags for an X modifier/button state plus the extra buttons (bit 0: button 8,
// bit 1: button 9) that X does not carry in the state.
WPARAM mouseKeyFlags(unsigned int state, unsigned int extraButtonsHeld);
// The messages for a key press or release. `state` is the X state before the event;
// `wasDown` tells a held key's repeated press from the first one.
int keyMessages(bool press, bool wasDown, unsigned long keysym, unsigned int state,
                unsigned int keycode, InputMessage* out);
// The messages for a button press or release; `flags` are the MK_ flags before the event,
// (x, y) the client position and (rootX, rootY) the screen position.
int buttonMessages(bool press, unsigned int button, WPARAM flags, int x, int y, int rootX,
                   int rootY, InputMessage* out);
// The messages for pointer motion over `window` at client position (x, y).
int motionMessages(HWND window, WPARAM flags, int x, int y, InputMessage* out);

// The events our pointer grab reports to the grab window.
const long kPointerGrabMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
// The window holding our pointer grab (None when we hold none).
Window pointerGrabWindow();

// ---- cursor (cursor.cpp) -------------------------------------------------------------
// The cursor our grabs and windows should show: the blank cursor while hidden, else None.
Cursor currentGrabCursor();
// Applies the current cursor to windows made after the last SetCursor call.
void applyCursorTo(Window window);
void forgetWindowCursor(Window window);

// ---- power (power.cpp) ---------------------------------------------------------------
// The mains state under a power_supply directory: 1 online, 0 offline, 255 unknown.
BYTE readAcLineStatus(const char* supplyRoot);
// True when the boot-time clock ran more than the allowance ahead of the monotonic clock
// between two readings: the machine was suspended in between.
bool resumedFromSuspend(int64_t bootBeforeMs, int64_t monotonicBeforeMs,
                        int64_t bootAfterMs, int64_t monotonicAfterMs);
const int kPowerPollMs = 2000;
void startPowerWatch();
void pollPowerWatch();

// ---- display power (dpms.cpp) --------------------------------------------------------
// The SC_MONITORPOWER lParam to post when the display power level moves from `previous`
// to `current` (DPMSMode values), or 0 when nothing is to be posted.
LPARAM monitorPowerChange(int previous, int current);
// The DPMS level written in a stand-in file (on, standby, suspend, off); on when the file
// is missing or says anything else.
int readDisplayPowerLevel(const char* path);
void startDisplayPowerWatch();
void pollDisplayPower();

// ---- shared by the system watch ------------------------------------------------------
// Posts a message to each of our windows whose parent is not one of ours. Returns how
// many windows received it.
int postToOwnTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam);
// True while at least one window of ours exists.
bool anyOwnWindow();

} // namespace x11
