// Shared between the core files of the X11 platform: window records, the message queue's
// entry points and the visual used for GL-capable windows.
#pragma once

#include "platform/x11/x11_internal.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace x11 {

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
    // Geometry relative to the parent. Only we could change it (there is no call that moves
    // or sizes a window), and ConfigureNotify keeps it current anyway.
    int x = 0, y = 0, width = 1, height = 1, border = 0;
    bool invalid = true;      // the update flag: WM_PAINT is due while it is set
    bool destroying = false;  // WM_DESTROY under way; the record goes right after
    bool routingCaption = false;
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
