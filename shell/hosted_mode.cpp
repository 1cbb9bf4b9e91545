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
#include <string>
#include <vector>

namespace {

const char soundMutexName[] = "_LUNMERE_SOUND";
const char hostWindowVariable[] = "XSCREENSAVER_WINDOW";

// What a hosted command line asks for. XScreenSaver's hacks take each option with one
// dash or two; the window id may come with "-root" (the settings dialog's preview pane
// gives both) and then names the window.
struct HostedOptions {
    bool root = false;
    bool hasWindowId = false;
    std::string windowId;
    bool showFrameRate = false;
    bool silent = false;
};

enum class HostedWord { root, windowId, frameRate, noSound, other };

HostedWord hostedWord(const std::string& word)
{
    if (word.size() < 2 || word[0] != '-')
        return HostedWord::other;
    const std::string name = word.substr(word[1] == '-' ? 2 : 1);
    if (name == "root")
        return HostedWord::root;
    if (name == "window-id")
        return HostedWord::windowId;
    if (name == "fps")
        return HostedWord::frameRate;
    if (name == "no-sound")
        return HostedWord::noSound;
    return HostedWord::other;
}

// The arguments as the command line joins them, one blank between two.
std::vector<std::string> splitWords(const char* tail)
{
    std::vector<std::string> words;
    const char* start = tail;
    for (const char* c = tail;; ++c) {
        if (*c != ' ' && *c != '\0')
            continue;
        words.emplace_back(start, c);
        if (!*c)
            break;
        start = c + 1;
    }
    return words;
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

bool refuseOption(const std::string& word, const char* problem)
{
    if (word.empty())
        std::fprintf(stderr, "lunmere: an empty argument %s\n", problem);
    else
        std::fprintf(stderr, "lunmere: option \"%s\" %s\n", word.c_str(), problem);
    return false;
}

// Reads every word of a hosted command line; a word that is no option, an option given
// twice or "-window-id" without a value refuses the whole line (one line on stderr).
bool readHostedOptions(const char* tail, HostedOptions* options)
{
    const std::vector<std::string> words = splitWords(tail);
    bool seen[4] = {false, false, false, false};
    for (size_t i = 0; i < words.size(); ++i) {
        const HostedWord kind = hostedWord(words[i]);
        if (kind == HostedWord::other)
            return refuseOption(words[i], "is not an option of hosted mode");
        bool& given = seen[static_cast<int>(kind)];
        if (given)
            return refuseOption(words[i], "is given twice");
        given = true;
        switch (kind) {
        case HostedWord::root:
            options->root = true;
            break;
        case HostedWord::windowId:
            if (i + 1 == words.size()) {
                refuse(words[i].c_str(), "", "");
                return false;
            }
            options->hasWindowId = true;
            options->windowId = words[++i];
            break;
        case HostedWord::frameRate:
            options->showFrameRate = true;
            break;
        case HostedWord::noSound:
            options->silent = true;
            break;
        case HostedWord::other:
            break;
        }
    }
    if (!options->root && !options->hasWindowId) {
        std::fprintf(stderr, "lunmere: hosted mode needs --root or --window-id\n");
        return false;
    }
    return true;
}

// Takes the display's sound for this copy unless another copy already has it; then this
// copy waits for it (takeSoundIfFreed). A silent copy never asks.
void claimSound(bool silent)
{
    shellState.playsSound = false;
    shellState.waitsForSound = false;
    if (silent)
        return;
    shellState.soundMutex = CreateMutexA(nullptr, TRUE, soundMutexName);
    shellState.playsSound = GetLastError() != ERROR_ALREADY_EXISTS;
    shellState.waitsForSound = !shellState.playsSound && shellState.soundMutex;
}

int runHosted(HWND host, const HostedOptions& options)
{
    shellState.hosted = true;
    shellState.showsFrameRate = options.showFrameRate;
    claimSound(options.silent);
    return runSaverWindow(host);
}

int runInHostWindow(const char* idText, const char* source, const HostedOptions& options)
{
    HWND host = nullptr;
    if (!readWindowId(idText, &host))
        return refuse(source, idText, "is not a window id");
    if (!IsWindow(host))
        return refuse(source, idText, "names no window");
    return runHosted(host, options);
}

} // namespace

bool isHostedCommandLine(LPCSTR tail)
{
    if (!platformHasHostedMode())
        return false;
    const char* end = std::strchr(tail, ' ');
    const std::string first = end ? std::string(tail, end) : std::string(tail);
    return hostedWord(first) != HostedWord::other;
}

int runHostedMode(LPCSTR tail)
{
    HostedOptions options;
    if (!readHostedOptions(tail, &options))
        return -1;
    if (options.hasWindowId)
        return runInHostWindow(options.windowId.c_str(), "-window-id", options);
    const char* hostWindow = std::getenv(hostWindowVariable);
    if (!hostWindow)
        return runHosted(GetDesktopWindow(), options);   // no framework: draw on the desktop
    return runInHostWindow(hostWindow, hostWindowVariable, options);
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
