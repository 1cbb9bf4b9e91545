// Shared between the core files of the X11 platform: window records, the message queue's
// entry points and the visual used for GL-capable windows.
#pragma once

#include "platform/x11/x11_internal.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace x11 {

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

// Visibility, stacking and screen changes (visibility.cpp, topmost.cpp). Structure events
// of windows that are not ours (ancestors, the root's children) and RandR events go to
// handleForeignStructureEvent; it returns true when it used the event.
void watchAncestors(WindowRecord& record);
// Adds to the events this connection selects on a window, keeping what it selected before.
void addEventMask(Window window, long mask);
void updateVisibility();                       // re-reads `viewable` after a map change
bool handleForeignStructureEvent(const XEvent& event);
void noteOwnStructureEvent(const XEvent& event);   // map, unmap, reparent of our windows
void watchScreenFor(WindowRecord& record);     // RandR and stacking for a new window
bool handleScreenEvent(const XEvent& event);   // RandR and the root's children (topmost.cpp)
void letEngineHearStructure(Window window);    // the engine's connection sees resizes
// Work that waits for a moment (a rate-limited raise): microseconds until it is due
// (-1: none), and running it once it is.
int64_t microsecondsToStackingCheck(uint64_t now);
void runDueStackingCheck(uint64_t now);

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

} // namespace x11
