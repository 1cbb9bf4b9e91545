// Seams inside the X11 platform layer. The core (display, windows, message queue, loop,
// timers, paint) lives in its own files; input translation, cursor, power, signals and the
// display's power state live in others. This header is the contract between them.
#pragma once

#include "platform/win32.h"

#include <X11/Xlib.h>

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

// ---- provided by the system-watch piece (power.cpp, signals.cpp, dpms.cpp) -----------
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

} // namespace x11
