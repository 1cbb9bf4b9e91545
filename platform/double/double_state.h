// The test double's in-memory world, shared by its source files. Tests use the interface
// in platform_double.h; only the double's own files include this.
#pragma once

#include "platform/double/platform_double.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace platform_double {

struct Timer {
    uintptr_t id = 0;
    UINT elapse = 0;
    DWORD due = 0;             // tick count at which the timer is next pending
    TIMERPROC proc = nullptr;
};

struct Window {
    bool alive = true;
    bool destroying = false;   // WM_DESTROY is on its way: a nested destroy does nothing
    bool foreign = false;      // made by the test: another program's window
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;
    RECT rect = {0, 0, 0, 0};  // position and size as created (client area for foreign ones)
    WNDPROC proc = nullptr;
    bool invalid = false;
    std::vector<Timer> timers;
};

struct WindowClass {
    WNDCLASSA description = {};
    std::string name;
};

struct Library {
    std::string name;          // upper case
    HMODULE handle = nullptr;
    int references = 0;
    std::map<std::string, FARPROC> procs;
};

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct RegistryKey {
    bool missing = false;
    std::map<std::string, RegistryValue> values;
};

struct World {
    std::vector<Call> calls;

    std::vector<char> commandLine;
    std::string moduleFileName;
    std::string currentDirectory;
    int platformId = VER_PLATFORM_WIN32_NT;
    DWORD ticks = 0;
    WORD systemMilliseconds = 0;
    bool powerCallSucceeds = true;
    BYTE acLineStatus = 1;
    POINT cursor = {0, 0};
    RECT virtualScreen = {0, 0, 1280, 720};
    RECT screenClipBox = {0, 0, 1280, 720};
    bool registerClassFails = false;
    bool createWindowFails = false;
    int exitCode = -1000;
    bool guardFaults = false;
    LONG exceptionFilterAnswer = EXCEPTION_EXECUTE_HANDLER;
    int stalls = 0;
    int messageLimit = 100000;
    int messagesRetrieved = 0;

    std::map<uintptr_t, Window> windows;   // key: the handle's value
    uintptr_t nextWindow = 0x10000;
    std::vector<WindowClass> classes;
    HWND foreground = nullptr;
    HCURSOR cursorShape = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7F00));

    std::deque<MSG> posted;
    std::deque<MSG> input;
    bool quitPosted = false;
    int quitCode = 0;

    std::vector<MessageBoxRecord> messageBoxes;
    std::map<std::string, UINT> registeredMessages;

    std::vector<Library> libraries;
    int loadedLibraries = 0;
    std::map<std::string, RegistryKey> registry;
    std::vector<std::string> openKeys;     // index + 1 is the key handle; empty = closed
    bool saverRunningFlag = false;

    std::map<std::string, int> mutexes;     // name: 1 ours, 2 another process's
    DWORD lastError = ERROR_SUCCESS;
    HWND desktop = nullptr;   // made on first use unless a test names one
};

World& world();
void record(const char* name, HWND window, std::vector<intptr_t> args = {},
            std::string text = std::string(), std::string text2 = std::string());
Window* findWindow(HWND window);           // alive windows only
std::string upperCase(const std::string& text);

} // namespace platform_double
