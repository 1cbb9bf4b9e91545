// The shell's process-wide record. One instance lives as long as the process; the window
// procedures, the closing logic, the password hooks and the frame overlays all read it.
#pragma once

#include "platform/win32.h"

typedef BOOL (*VerifyScreenSavePwdFn)(HWND window);
typedef HIMC (*ImmAssociateContextFn)(HWND window, HIMC context);

struct ShellState {
    HINSTANCE instance = nullptr;
    bool legacyPlatform = false;
    HWND mainWindow = nullptr;
    bool inPreview = false;
    bool hosted = false;       // a child of a framework's window (inPreview is set too)
    bool playsSound = true;    // false for a hosted copy while another copy has the sound
    bool waitsForSound = false;  // a hosted copy that takes the sound once it is free
    HANDLE soundMutex = nullptr;
    bool showsFrameRate = true;  // hosted copies show it only when asked (--fps)
    bool closing = false;
    bool checkingPassword = false;
    HMODULE passwordLibrary = nullptr;
    VerifyScreenSavePwdFn verifyPassword = nullptr;
    UINT queryCancelAutoPlayMessage = 0;
    HMODULE imeLibrary = nullptr;
    ImmAssociateContextFn associateContext = nullptr;
    HIMC savedImeContext = nullptr;
    POINT cursorOrigin = {0, 0};
    BYTE lastAcLineStatus = 255;          // no status known
    DWORD lastPasswordCheck = 0xFFFFFFFF; // no password dialog has ended yet
};

extern ShellState shellState;
