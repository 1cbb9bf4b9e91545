// Scripted test double of the platform layer. It implements every function of
// platform/win32.h in memory: windows are records, the message queue is a plain queue with
// the Win32 retrieval order, and every call is recorded so that tests can check what the
// code asked of the platform and in which order. Answers are scripted through the setters
// below. reset() returns everything to a fresh process.
#pragma once

#include "platform/win32.h"

#include <string>
#include <vector>

namespace platform_double {

struct Call {
    std::string name;               // e.g. "SetTimer"
    HWND window = nullptr;          // the window argument, when the call has one
    std::vector<intptr_t> args;     // the numeric arguments, in order
    std::string text;               // the first text argument, when the call has one
    std::string text2;              // the second text argument (e.g. a caption)
};

void reset();
const std::vector<Call>& calls();
void clearCalls();
std::vector<std::string> callNames();          // names only, in order
int countCalls(const std::string& name);

// Process and system
void setCommandLine(const char* commandLine);
void setModuleFileName(const char* path);      // Windows-style, with backslashes
std::string currentDirectory();                // last path given to SetCurrentDirectoryA
void setPlatformId(int platformId);            // -1: GetVersionExA fails
void setTickCount(DWORD ticks);
void advanceTickCount(DWORD ticks);
void setSystemTimeMilliseconds(WORD milliseconds);
void setPowerStatus(bool callSucceeds, BYTE acLineStatus);
void setCursorPos(LONG x, LONG y);
void setVirtualScreen(int x, int y, int width, int height);  // 0 sizes: metrics report 0
void setScreenClipBox(RECT box);
void setRegisterClassFails(bool fails);
void setCreateWindowFails(bool fails);
int lastExitCode();                            // -1000 before ExitProcess was called

// Windows that exist outside the program (a preview parent, a running saver)
HWND addForeignWindow(const char* className, const char* title, RECT client,
                      HWND parent = nullptr);
void removeWindow(HWND window);
HWND foregroundWindow();
HCURSOR currentCursor();                       // what SetCursor last set
bool windowIsInvalid(HWND window);             // the update flag InvalidateRect sets

// Message boxes: the double records them and answers IDOK at once.
struct MessageBoxRecord { HWND owner; std::string text; std::string caption; UINT type; };
const std::vector<MessageBoxRecord>& messageBoxes();

// Queue inspection and injection
std::vector<MSG> postedMessages();             // posted, not yet retrieved
void injectInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Legacy platform services: registry values and loadable libraries with scripted entries.
void setRegistryValue(const char* key, const char* value, DWORD type, const void* data,
                      DWORD size);
void setRegistryKeyMissing(const char* key);
void addLibrary(const char* name, const char* procName, FARPROC proc);
void addLibraryWithoutProc(const char* name);
int loadedLibraryCount();                      // LoadLibraryA minus FreeLibrary
bool screenSaverRunningFlag();                 // as SPI_SETSCREENSAVERRUNNING last set it

// Faults: make RunGuarded report a fault as if body had crashed (after running it).
void setGuardFaults(bool faults);

// ---------------------------------------------------------------------------------------
// Added for the shell's and the scene's tests.
// ---------------------------------------------------------------------------------------

// Runs WinMain as the run-time would and returns the code given to ExitProcess (or WinMain's
// own result if it returned). ExitProcess outside callWinMain aborts the test program.
int callWinMain();

// GetMessageA never blocks. When it finds nothing to deliver (no posted or input message,
// no quit, no invalid window, no timer), or after more retrievals than the message limit
// (100000 by default), it counts a stall, says so on standard error and returns 0 as if
// WM_QUIT had arrived, so a faulty loop ends the test instead of hanging it; tests check
// stalls() == 0. The retrieval order is posted, quit, input, WM_PAINT while a window is
// invalid, WM_TIMER last; SendMessageA calls the procedure at once. The double's clock
// stands still except for advanceTickCount, Sleep (which adds its milliseconds) and
// GetMessageA, which moves it on to the next timer when nothing else is pending.
int stalls();
void setMessageLimit(int limit);

// The foreground window, as another program would set it.
void setForeground(HWND window);

// What GetDesktopWindow answers (by default a foreign window the size of the screen, made on
// first use).
void setDesktopWindow(HWND window);

// A library loaded by someone else in the process: GetModuleHandleA finds it; it does not
// count in loadedLibraryCount.
void markLibraryLoaded(const char* name);

// Registry keys opened and not yet closed.
int openRegistryKeyCount();

// What the double's UnhandledExceptionFilter answers (EXCEPTION_EXECUTE_HANDLER by default).
void setExceptionFilterAnswer(LONG answer);

// A named mutex that another process already holds (CreateMutexA then reports
// ERROR_ALREADY_EXISTS), and whether this process created the name itself.
void setMutexHeldElsewhere(const char* name);
// That other process ends: the name is free for the next WaitForSingleObject.
void endMutexHolderElsewhere(const char* name);
bool holdsMutex(const char* name);

// Defaults after reset(): command line "lunmere", module file "\usr\lib\lunmere\lunmere",
// NT family, ticks 0, virtual screen and screen clip box (0, 0, 1280, 720), power status
// call succeeds with ACLineStatus 1, cursor at (0, 0), no foreground window.

// A scripted entry point for addLibrary, from a function of its real type.
template <class Function>
FARPROC asFarProc(Function function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

} // namespace platform_double
