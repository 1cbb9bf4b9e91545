// The screen-saver shell: entry, command line, run modes, the saver window and its
// message routing, closing on input and the password hooks.
#pragma once

#include "platform/win32.h"
#include "shell/shell_state.h"

// Entry and modes
LPSTR findArgumentTail(LPSTR commandLine);
int shellMain(HINSTANCE instance, LPSTR tail);
DWORD parseWindowNumber(const char* text);
int runSaverWindow(HWND parent);

// Hosted mode: "-root" and/or "-window-id <id>", with "-fps" and "-no-sound", each with
// one dash or two
bool isHostedCommandLine(LPCSTR tail);
// The frameworks that start a saver this way are X11's; on Windows these command lines
// stay what the screen-saver host's table makes of them (hosted_platform_<platform>.cpp).
bool platformHasHostedMode();
int runHostedMode(LPCSTR tail);
// A hosted copy waiting for the display's sound takes it once the copy that had it is
// gone; true when it did (shellState.playsSound is then set).
bool takeSoundIfFreed();

// Window procedures
LRESULT ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ShellDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Password hooks (they do nothing outside the legacy platform family)
void loadPasswordHook();
void unloadPasswordHook();
bool verifyPasswordOnClose(HWND window);
void changePassword(HWND parent);
void setSaverRunning(bool running);

// The password-change entry point of the legacy family's "MPR.DLL".
typedef DWORD (*PwdChangePasswordFn)(LPCSTR registryKey, HWND parent, DWORD reserved1,
                                     DWORD reserved2);

// The mains state as GetSystemPowerStatus reports it, 255 when the call fails.
BYTE readAcLineStatus();

// Writes "lunmere: " and the formatted text as one line on standard error.
void reportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Entry points looked up with GetProcAddress come back as FARPROC; this gives them their
// real type (through the generic function-pointer type, which casts without a warning).
template <class Function>
Function procAs(FARPROC proc)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}
