// The double's world, its inspection and scripting functions, and the process and system
// calls of the platform: command line, module path, version, time, power, cursor, the
// exception guard and the end of the process.
#include "platform/double/double_state.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace platform_double {

namespace {
World* current = nullptr;
}

// Creates the world on first use, so double calls work before any test calls reset.
World& world()
{
    if (!current)
        reset();
    return *current;
}

// The double's Win32 functions call this before doing their work, so calls() lists the attempts in
// order, failed ones included.
void record(const char* name, HWND window, std::vector<intptr_t> args, std::string text,
            std::string text2)
{
    Call call;
    call.name = name;
    call.window = window;
    call.args = std::move(args);
    call.text = std::move(text);
    call.text2 = std::move(text2);
    world().calls.push_back(std::move(call));
}

std::string upperCase(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

void reset()
{
    delete current;
    // current is set before setCommandLine runs, so its call to world() finds this world instead
    // of calling reset again.
    current = new World();
    setCommandLine("lunmere");
    setModuleFileName("\\usr\\lib\\lunmere\\lunmere");
}

const std::vector<Call>& calls() { return world().calls; }
void clearCalls() { world().calls.clear(); }

std::vector<std::string> callNames()
{
    std::vector<std::string> names;
    for (const Call& call : world().calls)
        names.push_back(call.name);
    return names;
}

int countCalls(const std::string& name)
{
    int count = 0;
    for (const Call& call : world().calls)
        count += call.name == name;
    return count;
}

void setCommandLine(const char* commandLine)
{
    // Copies the terminator too (strlen + 1), so GetCommandLineA can hand out data() as a writable
    // C string.
    world().commandLine.assign(commandLine, commandLine + std::strlen(commandLine) + 1);
}

void setModuleFileName(const char* path) { world().moduleFileName = path; }
std::string currentDirectory() { return world().currentDirectory; }
void setPlatformId(int platformId) { world().platformId = platformId; }
void setTickCount(DWORD ticks) { world().ticks = ticks; }
void advanceTickCount(DWORD ticks) { world().ticks += ticks; }
void setSystemTimeMilliseconds(WORD milliseconds) { world().systemMilliseconds = milliseconds; }

void setPowerStatus(bool callSucceeds, BYTE acLineStatus)
{
    world().powerCallSucceeds = callSucceeds;
    world().acLineStatus = acLineStatus;
}

void setCursorPos(LONG x, LONG y) { world().cursor = {x, y}; }

void setVirtualScreen(int x, int y, int width, int height)
{
    // Width and height become right and bottom: setVirtualScreen(-1280, 0, 2560, 720) stores
    // {-1280, 0, 1280, 720}.
    world().virtualScreen = {x, y, x + width, y + height};
}

void setScreenClipBox(RECT box) { world().screenClipBox = box; }
void setRegisterClassFails(bool fails) { world().registerClassFails = fails; }
void setCreateWindowFails(bool fails) { world().createWindowFails = fails; }
int lastExitCode() { return world().exitCode; }
HCURSOR currentCursor() { return world().cursorShape; }
const std::vector<MessageBoxRecord>& messageBoxes() { return world().messageBoxes; }
bool screenSaverRunningFlag() { return world().saverRunningFlag; }
void setGuardFaults(bool faults) { world().guardFaults = faults; }
void setExceptionFilterAnswer(LONG answer) { world().exceptionFilterAnswer = answer; }
int stalls() { return world().stalls; }
// The limit is compared with a count of GetMessageA calls that only reset() sets back to 0.
void setMessageLimit(int limit) { world().messageLimit = limit; }

} // namespace platform_double

using namespace platform_double;

LPSTR GetCommandLineA()
{
    record("GetCommandLineA", nullptr);
    // A pointer into the world's buffer; it is valid until the next setCommandLine or reset.
    return world().commandLine.data();
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    record("GetModuleFileNameA", nullptr, {reinterpret_cast<intptr_t>(module), static_cast<intptr_t>(size)});
    const std::string& path = world().moduleFileName;
    if (size == 0)
        return 0;
    // As on Windows: a path that does not fit is cut to size - 1 characters and the full
    // buffer size is returned.
    if (path.size() >= size) {
        // With a 22-character path and size 10, this copies 9 characters, puts the terminator at
        // index 9 and returns 10.
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL SetCurrentDirectoryA(LPCSTR path)
{
    record("SetCurrentDirectoryA", nullptr, {}, path ? path : "");
    // A null path is recorded and stored as empty; the call always succeeds and checks no
    // directory.
    world().currentDirectory = path ? path : "";
    return TRUE;
}

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    record("GetVersionExA", nullptr, {static_cast<intptr_t>(info ? info->dwOSVersionInfoSize : 0)});
    // The caller must set dwOSVersionInfoSize to exactly the structure's size; a negative platform
    // id set by a test makes the call fail.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || world().platformId < 0)
        return FALSE;
    // VER_PLATFORM_WIN32_WINDOWS reports version 4.10; any other id reports 10.0.
    info->dwMajorVersion = world().platformId == VER_PLATFORM_WIN32_WINDOWS ? 4 : 10;
    info->dwMinorVersion = world().platformId == VER_PLATFORM_WIN32_WINDOWS ? 10 : 0;
    info->dwBuildNumber = 2222;
    info->dwPlatformId = static_cast<DWORD>(world().platformId);
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

void GetSystemTime(SYSTEMTIME* time)
{
    record("GetSystemTime", nullptr);
    *time = SYSTEMTIME{2026, 12, 6, 12, 16, 0, 0, world().systemMilliseconds};
}

DWORD GetTickCount()
{
    record("GetTickCount", nullptr, {static_cast<intptr_t>(world().ticks)});
    // The clock moves only through setTickCount, advanceTickCount, Sleep and the timer jump in
    // GetMessageA.
    return world().ticks;
}

void Sleep(DWORD milliseconds)
{
    record("Sleep", nullptr, {static_cast<intptr_t>(milliseconds)});
    // Sleep does not block; it moves the clock forward so that timers come due.
    world().ticks += milliseconds;
}

BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status)
{
    record("GetSystemPowerStatus", nullptr);
    // On failure *status is left as it was.
    if (!world().powerCallSucceeds)
        return FALSE;
    *status = SYSTEM_POWER_STATUS{world().acLineStatus, 255, 255, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    return TRUE;
}

LONG UnhandledExceptionFilter(EXCEPTION_POINTERS* info)
{
    record("UnhandledExceptionFilter", nullptr,
           {static_cast<intptr_t>(info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0)});
    return world().exceptionFilterAnswer;
}

BOOL RunGuarded(void (*body)(void* context), void* context)
{
    record("RunGuarded", nullptr);
    // The body always runs to its end; a fault is then only simulated, when guardFaults is set.
    body(context);
    if (!world().guardFaults)
        return FALSE;
    EXCEPTION_RECORD exception = {EXCEPTION_ACCESS_VIOLATION, 0, nullptr};
    EXCEPTION_POINTERS pointers = {&exception, nullptr};
    // TRUE only when a fault is simulated and the filter answers EXCEPTION_EXECUTE_HANDLER. The
    // simulated access violation goes through UnhandledExceptionFilter, so the call record shows
    // its code.
    return UnhandledExceptionFilter(&pointers) == EXCEPTION_EXECUTE_HANDLER ? TRUE : FALSE;
}

// The double's windows end with their parent already; nothing to watch, nothing recorded.
BOOL WatchParentWindow(HWND)
{
    return TRUE;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    record("InitCommonControlsEx", nullptr,
           {static_cast<intptr_t>(init ? init->dwSize : 0), static_cast<intptr_t>(init ? init->dwICC : 0)});
    return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni)
{
    record("SystemParametersInfoA", nullptr,
           {static_cast<intptr_t>(action), static_cast<intptr_t>(uiParam), static_cast<intptr_t>(winIni)});
    // Only SPI_SETSCREENSAVERRUNNING is handled: it hands the old flag back through pvParam, then
    // stores the new one from uiParam.
    if (action != SPI_SETSCREENSAVERRUNNING)
        return FALSE;
    if (pvParam)
        *static_cast<BOOL*>(pvParam) = world().saverRunningFlag ? TRUE : FALSE;
    world().saverRunningFlag = uiParam != 0;
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    record("GetCursorPos", nullptr, {world().cursor.x, world().cursor.y});
    *point = world().cursor;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    record("SetCursor", nullptr, {reinterpret_cast<intptr_t>(cursor)});
    // Returns the previous shape; before any SetCursor this is the world's starting cursorShape.
    HCURSOR previous = world().cursorShape;
    world().cursorShape = cursor;
    return previous;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // The double holds no resources: every lookup finds nothing, as the saver's icon
    // request for id 100 does against its icon group 108.
    record("LoadIconA", nullptr, {reinterpret_cast<intptr_t>(instance), reinterpret_cast<intptr_t>(name)});
    return nullptr;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    record("MessageBoxA", owner, {static_cast<intptr_t>(type)}, text ? text : "", caption ? caption : "");
    world().messageBoxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    // Every box answers IDOK at once, so the code after it goes on as if the user had pressed OK.
    return IDOK;
}
