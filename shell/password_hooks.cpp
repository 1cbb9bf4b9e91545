// The password hooks of the legacy platform family: the registry switch, the password
// checker library, the system's screen-saver-running flag and the password change. On
// other platforms every one of them does nothing.
#include "shell/shell.h"

#include <cstring>

namespace {

const DWORD noPasswordCheckYet = 0xFFFFFFFF;
const DWORD repromptGuardMs = 200;

// The switch is read as a 32-bit number from at most 4 bytes, whatever the value's type:
// shorter data fills the low bytes, longer data makes the query fail (no password).
bool passwordSwitchIsOn()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    BYTE data[4] = {0, 0, 0, 0};
    DWORD size = sizeof(data);
    bool on = false;
    if (RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr, data, &size) ==
        ERROR_SUCCESS) {
        DWORD value = 0;
        std::memcpy(&value, data, sizeof(value));   // little-endian, as on the platform
        on = value != 0;
    }
    RegCloseKey(key);
    return on;
}

void loadPasswordChecker()
{
    shellState.passwordLibrary = LoadLibraryA("PASSWORD.CPL");
    if (!shellState.passwordLibrary)
        return;
    shellState.verifyPassword = procAs<VerifyScreenSavePwdFn>(
        GetProcAddress(shellState.passwordLibrary, "VerifyScreenSavePwd"));
    if (shellState.verifyPassword)
        setSaverRunning(true);
    else
        unloadPasswordHook();   // a library without its entry point is no checker at all
}

// Timer ticks that queued up before the dialog are dropped (at most two), not rendered late.
void dropPendingTimerTicks(HWND window)
{
    MSG msg;
    PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
    PeekMessageA(&msg, window, WM_TIMER, WM_TIMER, PM_REMOVE | PM_NOYIELD);
}

} // namespace

void setSaverRunning(bool running)
{
    if (!shellState.legacyPlatform)
        return;
    BOOL previous = FALSE;
    SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, running ? TRUE : FALSE, &previous, 0);
}

void loadPasswordHook()
{
    if (!shellState.legacyPlatform)
        return;
    if (shellState.passwordLibrary)
        unloadPasswordHook();
    // The registry key is opened and closed inside; a missing key means no password.
    if (passwordSwitchIsOn())
        loadPasswordChecker();
}

void unloadPasswordHook()
{
    if (!shellState.legacyPlatform || !shellState.passwordLibrary)
        return;
    FreeLibrary(shellState.passwordLibrary);
    shellState.passwordLibrary = nullptr;
    if (shellState.verifyPassword) {
        shellState.verifyPassword = nullptr;
        setSaverRunning(false);
    }
}

bool verifyPasswordOnClose(HWND window)
{
    if (shellState.checkingPassword || shellState.closing)
        return false;
    if (!shellState.verifyPassword) {
        shellState.closing = true;
        return true;
    }
    // Unsigned difference: the guard holds across the wrap-around of the tick counter.
    DWORD now = GetTickCount();
    if (shellState.lastPasswordCheck != noPasswordCheckYet &&
        now - shellState.lastPasswordCheck < repromptGuardMs)
        return shellState.closing;

    shellState.checkingPassword = true;
    dropPendingTimerTicks(window);
    // The dialog runs inside this send; messages it dispatches meanwhile close nothing.
    shellState.closing = SendMessageA(window, WM_APP, 0, 0) != 0;
    shellState.checkingPassword = false;
    if (!shellState.closing)
        SetCursor(nullptr);
    shellState.lastPasswordCheck = GetTickCount();
    return shellState.closing;
}

void changePassword(HWND parent)
{
    if (!shellState.legacyPlatform)
        return;
    HMODULE library = LoadLibraryA("MPR.DLL");
    if (!library)
        return;
    PwdChangePasswordFn change =
        procAs<PwdChangePasswordFn>(GetProcAddress(library, "PwdChangePasswordA"));
    if (change)
        change("SCRSAVE", parent, 0, 0);
    FreeLibrary(library);
}
