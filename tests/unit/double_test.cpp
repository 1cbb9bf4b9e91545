// The platform double's own behaviour where the shell's tests rely on it being Win32-like:
// the retrieval order, creation and closing, and the registry's buffer rule.
#include "platform/double/platform_double.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform_double;

namespace {

// seen lists every message recordingProc receives, in order. createAnswer is what it returns to
// WM_CREATE, so a test can refuse creation with -1.
std::vector<UINT> seen;
LRESULT createAnswer = 0;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    seen.push_back(message);
    if (message == WM_CREATE)
        return createAnswer;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each test starts from a reset double with the Probe class registered; RegisterClassA returns 0
// on failure, which stops the test.
class DoubleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        seen.clear();
        createAnswer = 0;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = recordingProc;
        windowClass.lpszClassName = "Probe";
        ASSERT_NE(0, RegisterClassA(&windowClass));
    }
    HWND create()
    {
        return CreateWindowExA(0, "Probe", "probe", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
    }
};

// The timer, the input and the posted message are added in that order, yet retrieval takes posted
// first, then input, then paint, then the timer. The loop stops at five so a missing quit cannot
// hang the test. The quit posted after the timer makes the fifth GetMessageA return 0 and leaves
// WM_QUIT with code 3 in msg.
TEST_F(DoubleTest, RetrievesPostedThenInputThenPaintThenTimerAndEndsOnQuit)
{
    HWND window = create();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(std::vector<UINT>{WM_CREATE}, seen);   // sent inside creation
    SetTimer(window, 7, 5, nullptr);
    injectInput(window, WM_KEYDOWN, 'A', 0);
    PostMessageA(window, WM_APP, 0, 0);

    std::vector<UINT> order;
    MSG msg;
    for (int i = 0; i < 5 && GetMessageA(&msg, nullptr, 0, 0); ++i) {
        order.push_back(msg.message);
        DispatchMessageA(&msg);   // the paint validates through DefWindowProcA
        if (msg.message == WM_TIMER)
            PostQuitMessage(3);
    }
    EXPECT_EQ((std::vector<UINT>{WM_APP, WM_KEYDOWN, WM_PAINT, WM_TIMER}), order);
    EXPECT_EQ(WM_QUIT, msg.message);
    EXPECT_EQ(3u, msg.wParam);
    EXPECT_EQ(0, stalls());

    // Nothing left to deliver: the loop ends with a stall instead of blocking.
    KillTimer(window, 7);
    EXPECT_EQ(0, GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(1, stalls());
}

// A -1 answer to WM_CREATE makes CreateWindowExA send WM_DESTROY and return null, and no Probe
// window remains to be found.
TEST_F(DoubleTest, CreationRefusedWithMinusOneDestroysTheWindow)
{
    createAnswer = -1;
    EXPECT_EQ(nullptr, create());
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_DESTROY}), seen);
    EXPECT_EQ(nullptr, FindWindowA("Probe", nullptr));
}

TEST_F(DoubleTest, DefaultCloseDestroysAndSetTextChangesTheCaption)
{
    HWND window = create();
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new"));
    char title[16];
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("new", title);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_SETTEXT, WM_CLOSE, WM_DESTROY}), seen);
    EXPECT_FALSE(IsWindow(window));
}

// Five bytes read into a four-byte buffer give ERROR_MORE_DATA, set size to the 5 needed and leave
// the buffer untouched. The larger buffer succeeds, with size set to the 5 written. The open-key
// count shows RegCloseKey released the one key opened.
TEST_F(DoubleTest, RegistryDataLargerThanTheBufferIsMoreData)
{
    const BYTE five[5] = {1, 2, 3, 4, 5};
    setRegistryValue("Control Panel\\Desktop", "V", REG_BINARY, five, sizeof(five));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0,
                                           KEY_QUERY_VALUE, &key));
    BYTE buffer[4] = {9, 9, 9, 9};
    DWORD size = sizeof(buffer);
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "V", nullptr, nullptr, buffer, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(9, buffer[0]);
    size = 8;
    BYTE larger[8] = {};
    DWORD type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "V", nullptr, &type, larger, &size));
    EXPECT_EQ(5u, size);
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(5, larger[4]);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key, "W", nullptr, nullptr, larger, &size));
    RegCloseKey(key);
    EXPECT_EQ(0, openRegistryKeyCount());
}

} // namespace
