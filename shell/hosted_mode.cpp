// Hosted mode: a screen-saver framework (XScreenSaver, xsecurelock, a settings preview)
// owns a window and starts the saver to draw into it. The saver runs as a child of that
// window, like the preview, with the whole scene and sound but no label; the host decides
// when it ends. With one copy per monitor, only the copy that holds the display-wide sound
// mutex plays sound; a silent copy takes it over when the copy that had it ends.
#include "shell/shell.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char soundMutexName[] = "_LUNMERE_SOUND";
const char hostWindowVariable[] = "XSCREENSAVER_WINDOW";

// The id after "-window-id" or "--window-id" (empty when none follows); null when the
// tail is neither.
const char* windowIdArgument(const char* tail)
{
    static const char* const options[] = {"-window-id", "--window-id"};
    for (const char* option : options) {
        size_t length = std::strlen(option);
        if (std::strncmp(tail, option, length) != 0)
            continue;
        if (tail[length] == '\0')
            return tail + length;
        if (tail[length] == ' ')
            return tail + length + 1;
    }
    return nullptr;
}

bool isRootArgument(const char* tail)
{
    return std::strcmp(tail, "-root") == 0 || std::strcmp(tail, "--root") == 0;
}

// A window id in decimal or 0x hexadecimal, nothing before or after it, not 0, within
// 32 bits.
bool readWindowId(const char* text, HWND* window)
{
    int base = 10;
    const char* digits = text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    if (!*digits)
        return false;
    for (const char* c = digits; *c; ++c)
        if (base == 10 ? !(*c >= '0' && *c <= '9') : !std::isxdigit(static_cast<unsigned char>(*c)))
            return false;
    errno = 0;
    unsigned long long value = std::strtoull(digits, nullptr, base);
    if (errno || value == 0 || value > 0xFFFFFFFFull)
        return false;
    *window = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    return true;
}

// One line on standard error, and the status of an invalid command line.
int refuse(const char* source, const char* value, const char* problem)
{
    if (value[0])
        std::fprintf(stderr, "lunmere: %s \"%s\" %s\n", source, value, problem);
    else
        std::fprintf(stderr, "lunmere: %s gives no window id\n", source);
    return -1;
}

// Takes the display's sound for this copy unless another copy already has it; then this
// copy waits for it (takeSoundIfFreed).
void claimSound()
{
    shellState.soundMutex = CreateMutexA(nullptr, TRUE, soundMutexName);
    shellState.playsSound = GetLastError() != ERROR_ALREADY_EXISTS;
    shellState.waitsForSound = !shellState.playsSound && shellState.soundMutex;
}

int runHosted(HWND host)
{
    shellState.hosted = true;
    claimSound();
    return runSaverWindow(host);
}

int runInHostWindow(const char* idText, const char* source)
{
    HWND host = nullptr;
    if (!readWindowId(idText, &host))
        return refuse(source, idText, "is not a window id");
    if (!IsWindow(host))
        return refuse(source, idText, "names no window");
    return runHosted(host);
}

} // namespace

// The frameworks that start a saver this way are X11's; on Windows these command lines
// stay what the screen-saver host's table makes of them.
bool isHostedCommandLine(LPCSTR tail)
{
#ifdef _WIN32
    (void)tail;
    return false;
#else
    return isRootArgument(tail) || windowIdArgument(tail);
#endif
}

int runHostedMode(LPCSTR tail)
{
    if (const char* id = windowIdArgument(tail))
        return runInHostWindow(id, "-window-id");
    const char* hostWindow = std::getenv(hostWindowVariable);
    if (!hostWindow)
        return runHosted(GetDesktopWindow());   // no framework: draw on the desktop
    return runInHostWindow(hostWindow, hostWindowVariable);
}

bool takeSoundIfFreed()
{
    if (!shellState.waitsForSound)
        return false;
    const DWORD result = WaitForSingleObject(shellState.soundMutex, 0);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
        return false;
    shellState.waitsForSound = false;
    shellState.playsSound = true;
    return true;
}
