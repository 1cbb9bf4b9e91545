// Process, paths, time, libraries, registry and the other kernel services, as the Win32
// calls behave where the saver relies on them.
#include "platform/x11/x11_internal.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <errno.h>
#include <sched.h>
#include <unistd.h>

namespace {

std::vector<std::string> arguments;
bool argumentsRecorded = false;
std::string commandLine;
std::string argumentTail;
bool commandLineBuilt = false;   // built once: callers keep the pointers they were given
int moduleToken = 0;

void readArgumentsFromProc()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    arguments.clear();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

// The program name as the command line's first word. Whoever skips it (the entry point)
// stops at the first blank or control character, or at the closing quote of a quoted
// name; so a name holding any of those, or a quote, is quoted, and the arguments after it
// stay exactly what the caller passed. A quoted name cannot hold a quote (no Windows path
// does): quotes are left out of it.
std::string programWord(const std::string& program)
{
    bool plain = true;
    for (unsigned char c : program)
        if (c <= 32 || c == '"')
            plain = false;
    if (plain)
        return program;
    std::string word = "\"";
    for (char c : program)
        if (c != '"')
            word += c;
    return word + "\"";
}

void buildCommandLine()
{
    if (commandLineBuilt)
        return;
    commandLineBuilt = true;
    if (!argumentsRecorded) {
        readArgumentsFromProc();
        argumentsRecorded = true;
    }
    commandLine.clear();
    argumentTail.clear();
    if (!arguments.empty())
        commandLine = programWord(arguments[0]);
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (i > 1)
            argumentTail += ' ';
        argumentTail += arguments[i];
    }
    if (!argumentTail.empty())
        commandLine += " " + argumentTail;
}

} // namespace

namespace x11 {

void recordArguments(int argc, char** argv)
{
    arguments.assign(argv, argv + argc);
    argumentsRecorded = true;
    commandLineBuilt = false;
    buildCommandLine();
}

LPSTR argumentsAfterProgram()
{
    buildCommandLine();
    return &argumentTail[0];
}

} // namespace x11

LPSTR GetCommandLineA()
{
    buildCommandLine();
    return &commandLine[0];
}

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // Only the program itself is a module here; Windows' system libraries do not exist.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&moduleToken);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    if (module && module != GetModuleHandleA(nullptr))
        return 0;
    if (!fileName || size == 0)
        return 0;
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    for (ssize_t i = 0; i < length; ++i)
        if (path[i] == '/')
            path[i] = '\\';
    // Too small a buffer: filled with what fits and terminated; the size is returned.
    DWORD full = static_cast<DWORD>(length);
    if (full + 1 > size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        return size;
    }
    std::memcpy(fileName, path, full + 1);
    return full;
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    if (!path || !*path)
        return FALSE;
    std::string unixPath = path;
    for (char& c : unixPath)
        if (c == '\\')
            c = '/';
    return chdir(unixPath.c_str()) == 0 ? TRUE : FALSE;
}

HMODULE LoadLibraryA(LPCSTR)
{
    return nullptr;
}

BOOL FreeLibrary(HMODULE)
{
    return FALSE;
}

FARPROC GetProcAddress(HMODULE, LPCSTR)
{
    return nullptr;
}

void ExitProcess(UINT exitCode)
{
    if (Display* d = x11::tryDisplay())
        XFlush(d);
    std::fflush(nullptr);
    _exit(static_cast<int>(exitCode));
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return FALSE;
    // What Windows reports to a program without a compatibility manifest.
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 2;
    info->dwBuildNumber = 9200;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    time_t seconds = now.tv_sec;
    gmtime_r(&seconds, &parts);
    time->wYear = static_cast<WORD>(parts.tm_year + 1900);
    time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    time->wDay = static_cast<WORD>(parts.tm_mday);
    time->wHour = static_cast<WORD>(parts.tm_hour);
    time->wMinute = static_cast<WORD>(parts.tm_min);
    time->wSecond = static_cast<WORD>(parts.tm_sec);
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

DWORD GetTickCount()
{
    // A 32-bit millisecond count that wraps after 49.7 days, as on Windows.
    return static_cast<DWORD>(x11::monotonicMilliseconds());
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*)
{
    return TRUE;
}

BOOL SystemParametersInfoA(UINT, UINT, LPVOID, UINT)
{
    return FALSE;
}

UINT RegisterWindowMessageA(LPCSTR name)
{
    // Windows numbers registered messages 0xC000..0xFFFF, the same in every process. A
    // hash of the name gives every process the same number without a shared table.
    if (!name || !*name)
        return 0;
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c; ++c) {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 16777619u;
    }
    return 0xC000u + (hash % 0x4000u);
}

HICON LoadIconA(HINSTANCE, LPCSTR)
{
    // Icons are resources of a Windows executable; there are none here.
    return nullptr;
}

LSTATUS RegOpenKeyExA(HKEY, LPCSTR, DWORD, REGSAM, HKEY* result)
{
    if (result)
        *result = nullptr;
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegQueryValueExA(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD)
{
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY)
{
    return ERROR_FILE_NOT_FOUND;
}
