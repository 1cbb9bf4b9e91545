// Helpers for the X11 core's tests: pumping the real message loop until a condition holds,
// a second X connection standing for another program, child processes of the test binary
// itself, and screenshots taken from the X side.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/win32.h"

#include <functional>
#include <string>
#include <vector>

namespace core_test {

// A recorded call of a window procedure.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen>& seen();
std::vector<UINT> seenMessages(UINT ignored = 0);

// Registers `name` with `procedure` once per process.
void registerClass(const char* name, WNDPROC procedure, bool blackBackground = true);

// Dispatches messages (without blocking) until `done` holds or `seconds` pass.
bool pumpUntil(const std::function<bool()>& done, int seconds = 20);
// Waits, without touching our queue, until `done` holds or `seconds` pass.
bool waitUntil(const std::function<bool()>& done, int seconds = 20);

// Another client of the display (plain Xlib), opened once.
Display* otherConnection();
// The window's title as another client reads it ("<none>" when it has none).
std::string nameSeenByOthers(Window window);

struct ChildProcess {
    int pid = -1;
    int output = -1;   // the child's standard output
    int errors = -1;   // the child's standard error
};
// Starts this test binary with the given arguments (a child mode of core_test_main.cpp).
ChildProcess startSelf(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environmentChanges = {});
ChildProcess startProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environmentChanges = {});
// The same with `name` as the program's argv[0].
ChildProcess startProgramNamed(const std::string& program, const std::string& name,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environmentChanges = {});
// Reads one line of the child's standard output (waiting up to `seconds`).
std::string readLine(const ChildProcess& child, int seconds = 30);
// Waits for the child to end and returns its exit status (-1 on time-out or a signal).
int waitForExit(ChildProcess& child, int seconds = 30, std::string* output = nullptr,
                std::string* errors = nullptr);

// Runs a shell command and returns its standard output.
std::string shellOutput(const std::string& command);

// The root window as `import -window root` sees it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool empty() const { return rgb.empty(); }
    void pixel(int x, int y, int* r, int* g, int* b) const;
};
Picture screenshot();

// Child modes of the test binary; returns -1 when `argv` names none.
int runChildMode(int argc, char** argv);

} // namespace core_test
