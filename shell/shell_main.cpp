// shellMain: platform detection, the command line's mode letter and the run modes, all
// modes inside the platform's exception guard.
#include "shell/shell.h"

namespace {

struct ModeRun {
    LPSTR tail;
    int result;
};

bool detectLegacyPlatform()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

bool isSeparator(char c) { return c == ' ' || c == '-' || c == '/'; }

// The window number after a mode letter: blanks (code 32 only) first, then digits.
HWND readWindowAfterLetter(const char* text)
{
    while (*text == ' ')
        ++text;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(parseWindowNumber(text)));
}

int runPreview(const char* text)
{
    HWND parent = readWindowAfterLetter(text);
    if (!parent || !IsWindow(parent))
        return -1;
    // The desktop is no preview area: a child filling it would be a full-screen window
    // that input does not close and that a later full-screen start does not find.
    if (parent == GetDesktopWindow()) {
        reportFailure("window %lu is the desktop (root) window, not a preview area",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
        return -1;
    }
    return runSaverWindow(parent);
}

int runChangePassword(const char* text)
{
    if (!shellState.legacyPlatform)
        return -1;
    HWND parent = readWindowAfterLetter(text);
    if (!parent || !IsWindow(parent))
        parent = GetForegroundWindow();
    changePassword(parent);
    return 0;
}

int runMode(LPSTR tail)
{
    if (isHostedCommandLine(tail))
        return runHostedMode(tail);
    const char* position = tail;
    while (isSeparator(*position))
        ++position;
    const char letter = *position;
    const char* rest = letter ? position + 1 : position;
    switch (letter) {
    case '\0':
    case 'c':
    case 'C':
        return 0;   // configuration: the saver has no settings
    case 's':
    case 'S':
        return runSaverWindow(nullptr);
    case 'p':
    case 'P':
    case 'l':
    case 'L':
        return runPreview(rest);
    case 'a':
    case 'A':
        return runChangePassword(rest);
    default:
        return -1;
    }
}

void runModeGuarded(void* context)
{
    ModeRun* run = static_cast<ModeRun*>(context);
    run->result = runMode(run->tail);
}

} // namespace

DWORD parseWindowNumber(const char* text)
{
    DWORD number = 0;   // unsigned: more than ten digits wrap modulo 2^32
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number * 10u + static_cast<DWORD>(*text - '0');
    return number;
}

int shellMain(HINSTANCE instance, LPSTR tail)
{
    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_TAB_CLASSES;
    InitCommonControlsEx(&controls);

    shellState.instance = instance;
    shellState.legacyPlatform = detectLegacyPlatform();

    ModeRun run = {tail, 0};
    if (RunGuarded(runModeGuarded, &run)) {
        // A fault inside a mode: the system flag must not stay set; the hook stays loaded.
        setSaverRunning(false);
        return -1;
    }
    return run.result;
}
