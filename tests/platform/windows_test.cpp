// Windows among other programs: finding a running saver from another process, messages
// across processes, a child inside a foreign window, the caption that stays, and the
// display-wide metrics.
#include "tests/platform/core_support.h"

#include "platform/x11/x11_internal.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>

namespace {

using core_test::seen;

// What the procedure does with WM_SETTEXT; set per test.
bool acceptCaption = false;

// Records every call in seen() and passes it to DefWindowProcA. The exception is WM_SETTEXT, which
// is passed on only when acceptCaption is set; returning 0 instead leaves the caption as it was.
LRESULT windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    core_test::Seen call{window, message, wParam, lParam};
    if (message == WM_SETTEXT) {
        // Keep the text: lParam lives only during the call.
        static std::vector<std::string> texts;
        texts.push_back(reinterpret_cast<const char*>(lParam));
        // The record points at the stored copy, so sawCaption can read it after the call returns.
        call.lParam = reinterpret_cast<LPARAM>(texts.back().c_str());
        seen().push_back(call);
        return acceptCaption ? DefWindowProcA(window, message, wParam, lParam) : 0;
    }
    seen().push_back(call);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Scans the recorded calls for a WM_SETTEXT whose stored text equals the given one.
bool sawCaption(const std::string& text)
{
    for (const auto& call : seen())
        if (call.message == WM_SETTEXT && text == reinterpret_cast<const char*>(call.lParam))
            return true;
    return false;
}

TEST(Windows, SaverOfAnotherProcessIsFoundAndRaisedButNotClosed)
{
    // The child runs as a saver in its own process and prints its window handle in decimal on its
    // first line.
    auto child = core_test::startSelf({"--saver", "WindowsScreenSaverClass", "Screen Saver"});
    std::string line = core_test::readLine(child);
    // An empty line means the child never reported a window.
    ASSERT_FALSE(line.empty()) << "the child saver did not start";
    HWND childWindow = reinterpret_cast<HWND>(std::strtoul(line.c_str(), nullptr, 10));

    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", "Screen Saver"), childWindow);
    // A null title matches any title; a wrong title or class finds nothing.
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", nullptr), childWindow);
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", "Preview"), nullptr);
    EXPECT_EQ(FindWindowA("OtherClass", "Screen Saver"), nullptr);
    EXPECT_TRUE(IsWindow(childWindow));
    EXPECT_EQ(GetParent(childWindow), nullptr);
    char title[32];
    // The count excludes the terminating null.
    EXPECT_EQ(GetWindowTextA(childWindow, title, sizeof title), 12);
    EXPECT_STREQ(title, "Screen Saver");

    EXPECT_TRUE(SetForegroundWindow(childWindow));
    EXPECT_EQ(GetForegroundWindow(), childWindow);

    // What may cross travels with full-width values; a close from another program does not
    // cross (the help request after it still finds the window).
    EXPECT_TRUE(PostMessageA(childWindow, WM_APP + 5, 1, 1));
    // Succeeds for the sender, but the child never acts on it; the WM_HELP reply below shows the
    // window still exists.
    EXPECT_TRUE(PostMessageA(childWindow, WM_CLOSE, 0, 0));
    EXPECT_TRUE(PostMessageA(childWindow, WM_HELP, 0x123456789ull, -7));
    // The child echoes id, wParam and lParam, so the line shows a wParam above 32 bits
    // (0x123456789 prints as 4886718345) and a negative lParam arriving intact.
    EXPECT_EQ(core_test::readLine(child), "message " + std::to_string(WM_HELP) + " 4886718345 -7");

    // Its own side ends it: a termination signal becomes a close.
    kill(child.pid, SIGTERM);
    // Status 0 because the child turns SIGTERM into a close and exits normally.
    EXPECT_EQ(core_test::waitForExit(child), 0);
    // The window vanishes asynchronously, so the check polls.
    EXPECT_TRUE(core_test::waitUntil([&] { return !IsWindow(childWindow); }));
    EXPECT_EQ(FindWindowA("WindowsScreenSaverClass", "Screen Saver"), nullptr);
    // Posting to a destroyed window fails.
    EXPECT_FALSE(PostMessageA(childWindow, WM_APP, 0, 0));
}

TEST(Windows, ChildOfAForeignWindowFollowsItsParent)
{
    core_test::registerClass("ChildTestClass", windowProcedure);
    Display* other = core_test::otherConnection();
    // Created through a second connection, so the window is not one of this process's own.
    Window foreign = XCreateSimpleWindow(other, DefaultRootWindow(other), 100, 50, 320, 240, 0, 0, 0);
    XMapWindow(other, foreign);
    XSync(other, False);

    // handleOf wraps a foreign X id so it can serve as an HWND parent.
    HWND parent = x11::handleOf(foreign);
    HWND child = CreateWindowExA(0, "ChildTestClass", "Preview", WS_CHILD | WS_VISIBLE, 0, 0,
                                 320, 240, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    Window root = 0, xParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Asks the server directly, confirming the child is reparented at the X level and not just
    // recorded as such.
    XQueryTree(other, x11::windowOf(child), &root, &xParent, &children, &count);
    if (children)
        XFree(children);
    EXPECT_EQ(xParent, foreign);

    RECT client{}, outer{};
    ASSERT_TRUE(GetClientRect(child, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 240);
    ASSERT_TRUE(GetWindowRect(child, &outer));
    // The child sits at 0,0 inside a parent at 100,50, so its rectangle starts at 100,50 in root
    // coordinates.
    EXPECT_EQ(outer.left, 100);   // root coordinates
    EXPECT_EQ(outer.top, 50);
    // The parent moves: the child's screen rectangle follows at once.
    XMoveWindow(other, foreign, 130, 70);
    XSync(other, False);
    ASSERT_TRUE(GetWindowRect(child, &outer));
    EXPECT_EQ(outer.left, 130);
    EXPECT_EQ(outer.top, 70);
    EXPECT_EQ(outer.right, 130 + 320);
    EXPECT_EQ(outer.bottom, 70 + 240);

    // An invalid parent id makes no window.
    EXPECT_EQ(CreateWindowExA(0, "ChildTestClass", "Preview", WS_CHILD, 0, 0, 10, 10,
                              x11::handleOf(0x7ffffff0), nullptr, nullptr, nullptr), nullptr);

    // The parent's owner closes it: the procedure hears WM_DESTROY.
    seen().clear();
    // Destroying the parent destroys the child on the server; pumping lets the procedure receive
    // WM_DESTROY.
    XDestroyWindow(other, foreign);
    XSync(other, False);
    ASSERT_TRUE(core_test::pumpUntil([] {
        for (const auto& call : seen())
            if (call.message == WM_DESTROY)
                return true;
        return false;
    }));
    EXPECT_FALSE(IsWindow(child));
}

// accepted decides whether the procedure lets WM_SETTEXT through; expectedTitle is the caption
// other clients and GetWindowTextA should end up showing.
struct CaptionCase {
    const char* name;
    bool accepted;
    const char* expectedTitle;
};

class Caption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Caption, ForeignChangeIsRoutedAndOnlyAcceptedOnesStay)
{
    // Set before the window exists, so every WM_SETTEXT it gets sees the case's setting.
    acceptCaption = GetParam().accepted;
    seen().clear();
    core_test::registerClass("CaptionTestClass", windowProcedure);
    HWND window = CreateWindowExA(0, "CaptionTestClass", "Screen Saver", WS_POPUP | WS_VISIBLE,
                                  0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    Window xWindow = x11::windowOf(window);

    // The engine writes its caption from its own connection as a wide-character text.
    Display* other = core_test::otherConnection();
    const wchar_t* engineCaption = L"Irrlicht Engine - Lunmere";
    XTextProperty text{};
    // Wide text converted in the ICC style, as another client would write it.
    ASSERT_EQ(XwcTextListToTextProperty(other, const_cast<wchar_t**>(&engineCaption), 1,
                                        XStdICCTextStyle, &text), Success);
    XSetWMName(other, xWindow, &text);
    XFree(text.value);
    XSync(other, False);

    // A WM_NAME change from another client must arrive at the procedure as WM_SETTEXT.
    ASSERT_TRUE(core_test::pumpUntil([] { return sawCaption("Irrlicht Engine - Lunmere"); }));
    // When the change is swallowed, the name others see must return to the window's own caption.
    EXPECT_TRUE(core_test::pumpUntil([&] { return core_test::nameSeenByOthers(xWindow) == GetParam().expectedTitle; }))
        << core_test::nameSeenByOthers(xWindow);
    // It stays that way: nothing flips it back and forth.
    core_test::pumpUntil([] { return false; }, 1);
    // Checked again after a second of pumping, so a name that flips back and forth fails.
    EXPECT_EQ(core_test::nameSeenByOthers(xWindow), GetParam().expectedTitle);
    char title[64];
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, GetParam().expectedTitle);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Caption,
    ::testing::Values(CaptionCase{"Swallowed", false, "Screen Saver"},
                      CaptionCase{"Accepted", true, "Irrlicht Engine - Lunmere"}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return info.param.name; });

// Expects the test X server's single 1280x720 screen, with the virtual screen starting at the
// origin.
TEST(Windows, VirtualScreenRootAndPointer)
{
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 720);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 720);

    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    RECT box{};
    // The screen DC's clip box covers the whole root window.
    EXPECT_NE(GetClipBox(screen, &box), 0);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 1280);
    EXPECT_EQ(box.bottom, 720);
    ReleaseDC(nullptr, screen);

    Display* other = core_test::otherConnection();
    // Moving the pointer from another connection shows GetCursorPos reads the server's pointer in
    // root coordinates.
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, 321, 123);
    XSync(other, False);
    POINT point{};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, 321);
    EXPECT_EQ(point.y, 123);
}

} // namespace
