// The input, cursor and signal pieces on the real X11 platform under Xvfb: a small program
// with a full-screen topmost window records the messages it receives while xdotool drives
// the keyboard and the pointer through XTest.
// gtest before Xlib: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Message {
    std::string name;
    unsigned long wParam;
    unsigned long lParam;
};

unsigned long packed(int low, int high) {
    return (static_cast<unsigned long>(low) & 0xFFFFul) |
           ((static_cast<unsigned long>(high) & 0xFFFFul) << 16);
}

// The recorder as a child process, its output read line by line.
class Recorder {
public:
    Recorder() {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execl(INPUT_RECORDER, INPUT_RECORDER, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        output_ = ends[0];
        waitForLine([](const std::string& line) { return line.rfind("ready ", 0) == 0; });
        for (const std::string& line : lines_)
            if (line.rfind("ready ", 0) == 0) window_ = std::stoul(line.substr(6), nullptr, 16);
    }
    ~Recorder() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    bool ready() const { return window_ != 0; }
    unsigned long window() const { return window_; }

    // Reads output until a line satisfies `wanted` (true) or a generous time passes (false).
    bool waitForLine(const std::function<bool(const std::string&)>& wanted, int seconds = 20) {
        for (const std::string& line : lines_)
            if (wanted(line)) return true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd waiter{output_, POLLIN, 0};
            if (poll(&waiter, 1, 100) <= 0) continue;
            char buffer[512];
            ssize_t length = read(output_, buffer, sizeof buffer);
            if (length <= 0) return false;   // the recorder ended
            pending_.append(buffer, static_cast<size_t>(length));
            size_t end;
            bool found = false;
            while ((end = pending_.find('\n')) != std::string::npos) {
                lines_.push_back(pending_.substr(0, end));
                pending_.erase(0, end + 1);
                if (wanted(lines_.back())) found = true;
            }
            if (found) return true;
        }
        return false;
    }
    bool waitForMessage(const std::string& name, int seconds = 20) {
        return waitForLine([&](const std::string& line) { return line.rfind(name + " ", 0) == 0; },
                           seconds);
    }
    // The recorded messages, leaving out those listed.
    std::vector<Message> messages(const std::vector<std::string>& without = {}) const {
        std::vector<Message> result;
        for (const std::string& line : lines_) {
            std::istringstream fields(line);
            Message message{};
            if (!(fields >> message.name >> std::hex >> message.wParam >> message.lParam)) continue;
            if (message.name.rfind("WM_", 0) != 0) continue;
            bool skip = false;
            for (const std::string& name : without) skip = skip || name == message.name;
            if (!skip) result.push_back(message);
        }
        return result;
    }
    std::vector<Message> inputMessages() const {
        return messages({"WM_SETCURSOR", "WM_MOUSEMOVE", "WM_ACTIVATEAPP"});
    }
    void forget() { lines_.clear(); }
    // Sends a signal and returns the exit status (-1 when it did not end normally in time).
    int endWith(int signalNumber) {
        kill(pid_, signalNumber);
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(100000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    unsigned long window_ = 0;
    std::string pending_;
    std::vector<std::string> lines_;
};

void xdotool(const std::string& arguments) {
    ASSERT_EQ(0, std::system(("xdotool " + arguments).c_str())) << arguments;
}

void expectMessages(const std::vector<Message>& expected, const std::vector<Message>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].name, actual[i].name) << "message " << i;
        EXPECT_EQ(expected[i].wParam, actual[i].wParam) << actual[i].name << " wParam";
        if (expected[i].lParam != ~0ul) {
            EXPECT_EQ(expected[i].lParam, actual[i].lParam) << actual[i].name << " lParam";
        }
    }
}

const unsigned long kAnyLParam = ~0ul;

// An X server resets when its last client disconnects and refuses connections meanwhile;
// between two recorders that would be the case. One connection held for the whole run
// keeps the server up.
class KeepServerUp : public ::testing::Environment {
public:
    void SetUp() override { connection_ = XOpenDisplay(nullptr); }
    void TearDown() override {
        if (connection_) XCloseDisplay(connection_);
    }

private:
    Display* connection_ = nullptr;
};
::testing::Environment* const keepServerUp = ::testing::AddGlobalTestEnvironment(new KeepServerUp);

TEST(InputX11, KeysAndAltBecomeKeyAndSystemKeyMessages) {
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());
    xdotool("key a");
    xdotool("keydown alt key x keyup alt");
    ASSERT_TRUE(recorder.waitForLine([](const std::string& l) { return l.rfind("WM_SYSKEYUP 12", 0) == 0; }));
    expectMessages({{"WM_KEYDOWN", 'A', kAnyLParam},
                    {"WM_KEYUP", 'A', kAnyLParam},
                    {"WM_SYSKEYDOWN", 0x12, kAnyLParam},
                    {"WM_SYSKEYDOWN", 'X', kAnyLParam},
                    {"WM_SYSKEYUP", 'X', kAnyLParam},
                    {"WM_SYSKEYUP", 0x12, kAnyLParam}},
                   recorder.inputMessages());
}

TEST(InputX11, ButtonsWheelAndExtraButtons) {
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());
    xdotool("mousemove 300 200");
    xdotool("click 1 click 2 click 3 click 4 click 5 click 8");
    ASSERT_TRUE(recorder.waitForMessage("WM_XBUTTONUP"));
    const unsigned long at = packed(300, 200);
    expectMessages({{"WM_LBUTTONDOWN", 0x1, at},
                    {"WM_LBUTTONUP", 0, at},
                    {"WM_MBUTTONDOWN", 0x10, at},
                    {"WM_MBUTTONUP", 0, at},
                    {"WM_RBUTTONDOWN", 0x2, at},
                    {"WM_RBUTTONUP", 0, at},
                    {"WM_MOUSEWHEEL", packed(0, 120), at},
                    {"WM_MOUSEWHEEL", packed(0, -120), at},
                    {"WM_XBUTTONDOWN", packed(0x20, 1), at},
                    {"WM_XBUTTONUP", packed(0, 1), at}},
                   recorder.inputMessages());
}

TEST(InputX11, MotionAsksForTheCursorBeforeEachMove) {
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());
    xdotool("mousemove 200 150");
    xdotool("mousemove 203 152");
    char last[64];
    std::snprintf(last, sizeof last, "WM_MOUSEMOVE 0 %lx", packed(203, 152));
    ASSERT_TRUE(recorder.waitForLine([&](const std::string& l) { return l == last; }));
    std::vector<Message> all = recorder.messages({"WM_ACTIVATEAPP"});
    ASSERT_FALSE(all.empty());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].name != "WM_MOUSEMOVE") continue;
        ASSERT_GT(i, 0u);
        EXPECT_EQ("WM_SETCURSOR", all[i - 1].name) << "before move " << i;
        EXPECT_EQ(recorder.window(), all[i - 1].wParam);
        EXPECT_EQ(packed(1, 0x200), all[i - 1].lParam);
    }
    EXPECT_EQ(packed(203, 152), all.back().lParam);
}

// A window of another client above the saver: the saver still gets the click and the key.
TEST(InputX11, TheSaverGetsInputWhereverThePointerIs) {
    Recorder recorder;
    ASSERT_TRUE(recorder.ready());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | KeyPressMask;
    Window above = XCreateWindow(other, DefaultRootWindow(other), 0, 0, 400, 400, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(other, above);
    XSync(other, False);
    xdotool("mousemove 50 60 click 1 key Escape");
    ASSERT_TRUE(recorder.waitForMessage("WM_KEYDOWN"));
    std::vector<Message> input = recorder.inputMessages();
    ASSERT_GE(input.size(), 2u);
    EXPECT_EQ("WM_LBUTTONDOWN", input[0].name);
    EXPECT_EQ(packed(50, 60), input[0].lParam);
    XEvent event;
    XSync(other, False);
    EXPECT_FALSE(XCheckWindowEvent(other, above, ButtonPressMask | KeyPressMask, &event))
        << "the other window saw the input";
    XCloseDisplay(other);
}

// Focus taken by another client while the saver holds its grabs: the X server allows it
// and reports it as FocusOut in the "while grabbed" mode.
TEST(InputX11, FocusTakenByAnotherClientDeactivatesTheApplication) {
    enum Taker { kOtherClientsWindow, kXdotoolToRoot };
    for (Taker taker : {kOtherClientsWindow, kXdotoolToRoot}) {
        SCOPED_TRACE(taker == kOtherClientsWindow ? "another client's window" : "xdotool to root");
        Recorder recorder;
        ASSERT_TRUE(recorder.ready());
        xdotool("mousemove 500 500 click 1");
        ASSERT_TRUE(recorder.waitForMessage("WM_LBUTTONUP"));
        for (const Message& m : recorder.messages())
            EXPECT_FALSE(m.name == "WM_ACTIVATEAPP" && m.wParam == 0) << "deactivated too early";
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, other);
        Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 100, 100,
                                            0, 0, 0);
        XMapWindow(other, window);
        XSync(other, False);
        if (taker == kOtherClientsWindow) {
            XSetInputFocus(other, window, RevertToParent, CurrentTime);
            XSync(other, False);
        } else {
            std::string root = std::to_string(DefaultRootWindow(other));
            xdotool("windowfocus " + root);
        }
        ASSERT_TRUE(recorder.waitForLine([](const std::string& l) { return l == "WM_ACTIVATEAPP 0 0"; }));
        XCloseDisplay(other);
    }
}

// Focus put on no window (None, PointerRoot) while the saver holds its grabs, as XWayland's
// window managers do: the grabs still bring every key, so the application stays active.
// Another client's window taking the focus afterwards still deactivates it.
TEST(InputX11, FocusOnNoWindowWhileGrabbedKeepsTheApplicationActive) {
    for (Window nowhere : {static_cast<Window>(None), static_cast<Window>(PointerRoot)}) {
        SCOPED_TRACE(nowhere == None ? "None" : "PointerRoot");
        Recorder recorder;
        ASSERT_TRUE(recorder.ready());
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, other);
        XSetInputFocus(other, nowhere, RevertToNone, CurrentTime);
        XSync(other, False);
        // The click comes after the focus change: once it is in, so is the change.
        xdotool("mousemove 500 500 click 1");
        ASSERT_TRUE(recorder.waitForMessage("WM_LBUTTONUP"));
        for (const Message& m : recorder.messages())
            EXPECT_FALSE(m.name == "WM_ACTIVATEAPP" && m.wParam == 0) << "deactivated";
        Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 10, 10, 100, 100,
                                            0, 0, 0);
        XMapWindow(other, window);
        XSync(other, False);
        XSetInputFocus(other, window, RevertToParent, CurrentTime);
        XSync(other, False);
        ASSERT_TRUE(recorder.waitForLine([](const std::string& l) { return l == "WM_ACTIVATEAPP 0 0"; }));
        XCloseDisplay(other);
    }
}

TEST(InputX11, TerminationSignalsCloseTheWindowAndExitZero) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        unsigned long window = 0;
        {
            Recorder recorder;
            ASSERT_TRUE(recorder.ready());
            window = recorder.window();
            EXPECT_EQ(0, recorder.endWith(signalNumber));
            recorder.waitForLine([](const std::string& l) { return l == "exit 0"; }, 5);
            std::vector<Message> all = recorder.messages();
            ASSERT_FALSE(all.empty());
            EXPECT_EQ("WM_CLOSE", all.back().name);
        }
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, other);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes;
        EXPECT_EQ(0, XGetWindowAttributes(other, window, &attributes)) << "window left behind";
        XSetErrorHandler(previous);
        XCloseDisplay(other);
    }
}

// True when the cursor the server shows now has no visible pixel.
bool cursorIsInvisible(Display* connection) {
    XFixesCursorImage* image = XFixesGetCursorImage(connection);
    if (!image) return false;
    bool invisible = true;
    for (int i = 0; i < image->width * image->height; ++i)
        if ((image->pixels[i] >> 24) & 0xFF) invisible = false;
    XFree(image);
    return invisible;
}

// Other clients' requests reach the server in their own time: wait for the expected state.
bool cursorBecomes(Display* connection, bool invisible) {
    for (int i = 0; i < 100; ++i) {
        if (cursorIsInvisible(connection) == invisible) return true;
        usleep(50000);
    }
    return false;
}

TEST(InputX11, CursorIsInvisibleOverTheSaver) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, other);
    int eventBase = 0, errorBase = 0;
    ASSERT_TRUE(XFixesQueryExtension(other, &eventBase, &errorBase));
    // Xvfb shows the root window's cursor without a window above it.
    XDefineCursor(other, DefaultRootWindow(other), XCreateFontCursor(other, 68 /* XC_left_ptr */));
    XSync(other, False);
    xdotool("mousemove 640 360");
    EXPECT_FALSE(cursorIsInvisible(other)) << "the check must see a visible cursor";
    {
        Recorder recorder;
        ASSERT_TRUE(recorder.ready());
        for (const char* at : {"mousemove 640 360", "mousemove 5 5", "mousemove 1275 715"}) {
            xdotool(at);
            EXPECT_TRUE(cursorBecomes(other, true)) << at;
        }
        // Handing back the handle the hiding call returned shows the cursor again.
        xdotool("key v");
        ASSERT_TRUE(recorder.waitForLine([](const std::string& l) { return l == "shown 1"; }));
        xdotool("mousemove 600 300");
        EXPECT_TRUE(cursorBecomes(other, false)) << "shown again over the saver";
        EXPECT_EQ(0, recorder.endWith(SIGTERM));
    }
    XCloseDisplay(other);
}

} // namespace
