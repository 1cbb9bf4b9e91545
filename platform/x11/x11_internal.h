// The X11 platform layer's one internal header: what its files share with each other and
// with the platform's own tests. Code above the platform layer includes platform/win32.h
// only. The core (display, windows, message queue, loop, timers, paint) and the pieces
// around it (input, cursor, system watch, host window) meet here; the pure pieces
// (mapping, parsing, change detection) take plain values so that they can be checked
// without an X server.
#pragma once

#include "platform/win32.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace x11 {

// ---- provided by the core ------------------------------------------------------------
// The process's connection (opened on first use; when it cannot be opened the core prints
// one line naming the display on standard error and ends the process with status 1).
Display* display();
// The X window behind a handle, and back.
inline Window windowOf(HWND window) { return static_cast<Window>(reinterpret_cast<uintptr_t>(window)); }
inline HWND handleOf(Window window) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(window)); }
// True when the X window was made by this process through CreateWindowExA and still lives.
bool isOwnWindow(Window window);
// The program's own full-screen saver window(s) and every live window it made.
void forEachOwnWindow(void (*visit)(HWND window, void* context), void* context);
// Queues an input message (retrieved after posted messages, before paint and timers).
void queueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Errors that X reports while `trapping` is on are counted instead of ending the process.
void beginErrorTrap();
int endErrorTrap();   // number of errors since beginErrorTrap
// True when the server is XWayland (its RandR outputs are named XWAYLAND0, XWAYLAND1, ...).
bool serverIsXWayland();

// ---- provided by the input piece (input.cpp) -----------------------------------------
void sleepMilliseconds(long milliseconds);
// Called by the core for every event on one of our windows that the core does not handle
// itself (key, button, motion, focus, crossing). Returns true when it consumed the event.
bool translateInputEvent(const XEvent& event);
// Called by the core after a full-screen (topmost pop-up) window has been mapped: take the
// keyboard and the pointer so input reaches it wherever the pointer is.
void takeInputFor(HWND window);
// Called by the core when one of our windows is destroyed.
void forgetWindowInput(HWND window);
// The event mask the core selects on our windows for the input piece.
long inputEventMask();
// The pointer position GetCursorPos reports for the server's root position: the same,
// except under XWayland, where positions count from the first one seen after our
// full-screen window took the pointer.
POINT reportedPointer(int rootX, int rootY);

// ---- provided by the system watch (system_watch.cpp, power.cpp, dpms.cpp) -----------
// A file descriptor the loop waits on besides the X connection (-1: none), and the longest
// time in milliseconds the loop may block before serviceSystemWatch must run (-1: forever).
int systemWatchFd();
int systemWatchTimeoutMs();
// Called by the loop when the fd is readable or the time-out has passed; posts WM_CLOSE on
// termination signals, WM_POWERBROADCAST on power changes and resume, WM_SYSCOMMAND with
// SC_MONITORPOWER when the display's power management switches it off.
void serviceSystemWatch();
// Called once when the first saver window is created (installs signal handlers, takes the
// first power and clock readings).
void startSystemWatch();

// ---- provided by the host-window piece (host_window.cpp) ------------------------------
// Called by the core when it makes a child of a window that is not ours: watch the host.
void followHost(Window host);
// Called by the core for every event on a window that is not ours; resizes our children
// when their host's size changes. Returns true when it consumed the event.
bool handleHostEvent(const XEvent& event);

// ---- the core's own records and files ------------------------------------------------
// How fast a window's paint requests come back to the loop, and when the next one is due
// (paint_pacing.cpp). Times in microseconds of the monotonic clock.
struct PaintPacing {
    static constexpr int window = 8;   // paints the decision looks back over
    uint64_t deliveredAt = 0;          // the last WM_PAINT handed out
    bool outstanding = false;          // that paint has not come back to the loop yet
    uint64_t costs[window] = {};
    int measured = 0;                  // costs recorded so far (at most `window` count)
    int nextSlot = 0;
    bool paced = false;                // paints are held until `dueAt`
    uint64_t dueAt = 0;                // absolute deadline of the next paint; 0: none yet
    uint64_t period = 0;               // refresh period of the monitor under the window; 0: ask
};

struct WindowRecord {
    Window id = 0;
    WNDPROC procedure = nullptr;
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window parent = 0;        // the X parent named at creation (root for top-level windows)
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0;    // ours to free when the window goes
    // Geometry relative to the parent. ConfigureNotify keeps it current (we move and size
    // only a full-screen window, when the screen changes).
    int x = 0, y = 0, width = 1, height = 1, border = 0;
    bool invalid = true;      // the update flag: WM_PAINT is due while it is set
    bool destroying = false;  // WM_DESTROY under way; the record goes right after
    bool routingCaption = false;
    // Shown on the screen: mapped, and every ancestor mapped (visibility.cpp). Paint
    // requests wait while it is false, as Windows sends none to a hidden window.
    bool viewable = false;
    PaintPacing pacing;
};

// Atoms the core uses, interned once with the display.
struct Atoms {
    Atom netWmName;
    Atom utf8String;
    Atom netWmPid;
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom message;             // our private ClientMessage type for cross-process messages
};
const Atoms& atoms();

// Display without ending the process when there is none (null then).
Display* tryDisplay();
Window rootWindow();

// Window records (window.cpp).
WindowRecord* findRecord(Window window);
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void handleWindowEvent(const XEvent& event);   // structure, exposure, property events
void writeTitle(const WindowRecord& record);

// Visibility (visibility.cpp). Structure events of windows that are not ours (ancestors,
// the root's children) and RandR events go to handleForeignStructureEvent; it returns true
// when it used the event.
void watchAncestors(WindowRecord& record);
// Adds to the events this connection selects on a window, keeping what it selected before.
void addEventMask(Window window, long mask);
void updateVisibility();                       // re-reads `viewable` after a map change
bool handleForeignStructureEvent(const XEvent& event);
void noteOwnStructureEvent(const XEvent& event);   // map, unmap, reparent of our windows

// Stacking (stacking.cpp): a full-screen saver window is raised again when another
// program's window covers it.
bool isLiveTopmostPopup(const WindowRecord& record);   // topmost pop-up, not being destroyed
bool anyTopmostPopup();
void watchStackingFor(const WindowRecord& record);     // a new window: watch the root's children
bool handleStackingEvent(const XEvent& event);         // the root's children
void checkStackingSoon();
// Work that waits for a moment (a rate-limited raise): microseconds until it is due
// (-1: none), and running it once it is.
int64_t microsecondsToStackingCheck(uint64_t now);
void runDueStackingCheck(uint64_t now);

// Screen changes (screen_changes.cpp): RandR events move and size the full-screen window.
void watchScreenChanges();
bool handleScreenChangeEvent(const XEvent& event);

// The engine's own connection (engine_connection.cpp): it sees our window's resizes.
void letEngineHearStructure(Window window);

// Paint pacing (paint_pacing.cpp).
uint64_t monotonicMicroseconds();
bool paintHeld(WindowRecord& record, uint64_t now);
void notePaintDelivered(WindowRecord& record, uint64_t now);
void notePaintsReturned(uint64_t now);         // the loop asks again: the paint is done
int64_t microsecondsToNextPaint(uint64_t now); // -1 when no paint waits for its deadline
void forgetRefreshPeriods();                   // monitors changed or windows moved

// RandR (display.cpp): refresh rate in Hz of the monitor that holds most of the rectangle
// (root coordinates); 0 when it cannot be known. The event base of RandR, -1 without it.
double monitorRefreshRate(int x, int y, int width, int height);
int randrEventBase();

// Message queue (message.cpp).
void queueFromOtherProcess(const XClientMessageEvent& event);
void forgetWindowMessages(HWND window);        // drops queued messages and timers
uint64_t monotonicMilliseconds();

// The visual the engine's GLX device will pick, or the default visual without GLX.
struct ChosenVisual { Visual* visual; int depth; };
ChosenVisual engineVisual();

// Text helpers (gdi.cpp): pixel value of a COLORREF in a visual and colormap.
unsigned long pixelOf(Visual* visual, Colormap colormap, COLORREF color);

// ---- the entry point and the platform's tests ----------------------------------------
// The entry point records the process arguments; GetCommandLineA rebuilds the command line
// from them (without a record it reads /proc/self/cmdline).
void recordArguments(int argc, char** argv);
// The arguments after the program name, joined by single blanks (WinMain's command line).
LPSTR argumentsAfterProgram();

// Multisample count the engine's OpenGL device is created with; windows get the visual the
// engine will pick for it (default 4).
void setEngineSampleCount(int samples);
int engineSampleCount();

// X errors seen on any connection of the process since start (our handler keeps them quiet).
int xErrorCount();

// Catches SIGTERM, SIGINT and SIGHUP so that each ends the program as a close does (the
// loop closes its windows; a loop that does not take the close within half a second ends
// the process with status 0). Idempotent; the entry point calls it before anything else,
// the first window at the latest.
void installTerminationHandlers();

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

// ---- shared by the system watch's pieces ---------------------------------------------
// Posts a message to each of our windows whose parent is not one of ours. Returns how
// many windows received it.
int postToOwnTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam);
// True while at least one window of ours exists.
bool anyOwnWindow();

} // namespace x11
