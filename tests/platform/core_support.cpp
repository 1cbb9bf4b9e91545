/*
 * Helpers shared by the platform tests: a record of window messages, class registration and a
 * message pump, X11 queries through a second connection, child processes whose standard output and
 * errors come back through pipes, and a root-window screenshot taken as PPM with ImageMagick's
 * import. A child from startProgram is read with readLine while it runs and is finished with
 * waitForExit, which drains both pipes, closes them and reaps the process. The message record and
 * the set of registered class names are function-local statics shared by every test in the
 * process.
 */
#include "tests/platform/core_support.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace core_test {

// Built on first use and shared by every test; nothing here clears it.
std::vector<Seen>& seen()
{
    static std::vector<Seen> calls;
    return calls;
}

// Copies the recorded message numbers in order, dropping each entry equal to ignored.
std::vector<UINT> seenMessages(UINT ignored)
{
    std::vector<UINT> result;
    for (const Seen& call : seen())
        if (call.message != ignored)
            result.push_back(call.message);
    return result;
}

// Registering a class name twice would fail, so names already registered in this process are
// skipped; a name is only recorded after RegisterClassA succeeds, and a failed assertion returns
// before it is recorded.
void registerClass(const char* name, WNDPROC procedure, bool blackBackground)
{
    static std::set<std::string> done;
    if (done.count(name))
        return;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = blackBackground ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : nullptr;
    windowClass.lpszClassName = name;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    done.insert(name);
}

// Dispatches messages until done() holds or the deadline passes; done() is checked before each
// message so a condition met mid-batch stops dispatching at once, and an empty queue costs a 5 ms
// sleep.
bool pumpUntil(const std::function<bool()>& done, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG msg;
        bool any = false;
        while (!done() && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_PAINT) {
                DispatchMessageA(&msg);
                break;   // a never-validated window would keep this loop busy
            }
            DispatchMessageA(&msg);
        }
        if (!any)
            Sleep(5);
    }
    return true;
}

// The same deadline loop without a message pump, for conditions another thread or process makes
// true; it checks every 10 ms.
bool waitUntil(const std::function<bool()>& done, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Opened once, on first use, and kept for the process; queries through it see only what the
// window's owner has already sent to the server. It is null when no display could be opened.
Display* otherConnection()
{
    static Display* connection = XOpenDisplay(nullptr);
    return connection;
}

std::string nameSeenByOthers(Window window)
{
    Display* other = otherConnection();
    char* name = nullptr;
    std::string result = "<none>";
    if (XFetchName(other, window, &name) && name) {
        result = name;
        XFree(name);
    }
    return result;
}

ChildProcess startProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environmentChanges)
{
    return startProgramNamed(program, program, arguments, environmentChanges);
}

// name becomes argv[0] while program is the path that is executed, so a child can run under
// another name.
ChildProcess startProgramNamed(const std::string& program, const std::string& name,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environmentChanges)
{
    ChildProcess child;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and errors go to the write ends, and the read ends are closed in
    // the child so only the parent holds them.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    // For example "-DISPLAY" removes every DISPLAY entry, and "DISPLAY=:1" removes them and then
    // appends DISPLAY=:1; comparing against name plus "=" keeps DISPLAYX from matching DISPLAY.
    for (const std::string& change : environmentChanges) {
        // "NAME=value" sets, "-NAME" removes.
        std::string name = change[0] == '-' ? change.substr(1) : change.substr(0, change.find('='));
        for (auto it = environment.begin(); it != environment.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? environment.erase(it) : it + 1;
        if (change[0] != '-')
            environment.push_back(change);
    }
    // These pointers point into the strings of environment and all, which stay alive until
    // posix_spawn has returned.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> all{name};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn takes program as a path and does not search PATH.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0)
        child.pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copies of the write ends so that reads see end of file once the child
    // has exited.
    close(out[1]);
    close(err[1]);
    child.output = out[0];
    child.errors = err[0];
    return child;
}

ChildProcess startSelf(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environmentChanges)
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // When readlink fails the path is left empty instead of holding unterminated bytes.
    path[length > 0 ? length : 0] = '\0';
    return startProgram(path, arguments, environmentChanges);
}

// Reads one byte at a time so nothing past the newline is taken from the pipe; on timeout or end
// of file it returns whatever it has read, without a newline.
std::string readLine(const ChildProcess& child, int seconds)
{
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{child.output, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0)
            continue;
        char c;
        if (read(child.output, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

namespace {

// Takes only what is already waiting: poll with a zero timeout stops as soon as the pipe is empty
// or closed.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0)
            break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

} // namespace

// Draining while waiting keeps a talkative child from blocking on a full pipe. After the deadline
// the child is killed and reaped, -1 is returned and nothing is stored in output or errors; a
// child killed by a signal also gives -1.
int waitForExit(ChildProcess& child, int seconds, std::string* output, std::string* errors)
{
    if (child.pid < 0)
        return -1;
    std::string out, err;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(child.pid, &status, WNOHANG)) == 0) {
        out += drain(child.output);
        err += drain(child.errors);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            child.pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    out += drain(child.output);
    err += drain(child.errors);
    close(child.output);
    close(child.errors);
    child.pid = -1;
    if (output)
        *output = out;
    if (errors)
        *errors = err;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// popen runs the command through the shell and everything on its standard output is read until end
// of file; an empty string comes back when popen fails.
std::string shellOutput(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

void Picture::pixel(int x, int y, int* r, int* g, int* b) const
{
    // Pixels are stored row by row, three bytes each: in a picture 4 wide, pixel (2, 1) starts at
    // (1 * 4 + 2) * 3 = 18.
    size_t at = (static_cast<size_t>(y) * width + x) * 3;
    *r = rgb[at];
    *g = rgb[at + 1];
    *b = rgb[at + 2];
}

Picture screenshot()
{
    Picture picture;
    std::string data = shellOutput("import -window root -depth 8 ppm:- 2>/dev/null");
    // Binary PPM: "P6\n<w> <h>\n<max>\n" then the pixels.
    int width = 0, height = 0, maximum = 0, consumed = 0;
    // The spaces in the format also match the header's newlines, and %n records where the maximum
    // value ends.
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &consumed) != 3)
        return picture;
    // A single whitespace byte follows the maximum value before the pixels begin, so exactly one
    // byte is skipped.
    size_t start = static_cast<size_t>(consumed) + 1;
    size_t size = static_cast<size_t>(width) * height * 3;
    // Only 8-bit samples are taken, and the data must hold every pixel: a 2 by 2 picture needs 12
    // bytes after the header; otherwise the picture stays empty.
    if (maximum != 255 || data.size() < start + size)
        return picture;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(data.begin() + static_cast<long>(start), data.begin() + static_cast<long>(start + size));
    return picture;
}

} // namespace core_test
