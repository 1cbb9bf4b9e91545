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

// Window procedures
LRESULT ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ShellDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Password hooks (they do nothing outside the legacy platform family)
void loadPasswordHook();
void unloadPasswordHook();
bool verifyPasswordOnClose(HWND window);
void changePassword(HWND parent);
void setSaverRunning(bool running);
