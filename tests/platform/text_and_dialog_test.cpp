// GDI text drawn with Xlib (colour, centring, transparent background) checked from the
// window's pixels, and the modal message box closed the ways a user closes it.
#include "tests/platform/core_support.h"

#include "platform/x11/x11_internal.h"

#include <X11/Xutil.h>

namespace {

LRESULT plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int matching = 0, other = 0;   // pixels of the text colour, and neither it nor black
};

Box textBox(Window window, int width, int height, int r, int g, int b)
{
    Box box;
    XImage* image = XGetImage(x11::display(), window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            int pr = static_cast<int>((pixel & image->red_mask) >> 16);
            int pg = static_cast<int>((pixel & image->green_mask) >> 8);
            int pb = static_cast<int>(pixel & image->blue_mask);
            if (pr == r && pg == g && pb == b) {
                ++box.matching;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            } else if (pr || pg || pb) {
                ++box.other;
            }
        }
    }
    XDestroyImage(image);
    return box;
}

TEST(Text, CentredTextInTheColourOfTheColorref)
{
    core_test::registerClass("TextTestClass", plainProcedure);
    HWND window = CreateWindowExA(0, "TextTestClass", "Text", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                                  200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    SetTextColor(dc, RGB(100, 130, 255));
    SetTextAlign(dc, TA_CENTER);
    const int centreX = 160, topY = 100;
    ASSERT_TRUE(TextOutA(dc, centreX, topY, "Lunmere", 7));
    XSync(x11::display(), False);

    Box box = textBox(x11::windowOf(window), 320, 200, 100, 130, 255);
    ASSERT_GT(box.matching, 20) << "no text in the exact colour";
    EXPECT_EQ(box.other, 0) << "the background must stay untouched";
    // Centred on x (within a pixel: the glyph cells' own side bearings) ...
    EXPECT_NEAR((box.left + box.right + 1) / 2.0, centreX, 1.5);
    // ... and hanging below y: the reference point is the top of the text.
    EXPECT_GE(box.top, topY);
    EXPECT_LE(box.top, topY + 6);
    EXPECT_LE(box.bottom, topY + 20);

    // Left alignment starts the text at x.
    HWND second = CreateWindowExA(0, "TextTestClass", "Text", WS_POPUP | WS_VISIBLE, 400, 0, 320,
                                  200, nullptr, nullptr, nullptr, nullptr);
    HDC leftDc = GetDC(second);
    SetBkMode(leftDc, TRANSPARENT);
    SetTextColor(leftDc, RGB(255, 255, 255));
    TextOutA(leftDc, 40, 10, "Lunmere", 7);
    XSync(x11::display(), False);
    Box left = textBox(x11::windowOf(second), 320, 200, 255, 255, 255);
    EXPECT_GE(left.left, 40);
    EXPECT_LE(left.left, 42);
    EXPECT_EQ(left.right - left.left, box.right - box.left);

    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(ReleaseDC(second, leftDc), 1);
    EXPECT_EQ(ReleaseDC(window, dc), 0);   // released once only
    DestroyWindow(window);
    DestroyWindow(second);
}

// How the user closes the box, as an xdotool script run against the window named Debug.
struct CloseCase {
    const char* name;
    const char* action;
};

class MessageBoxClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(MessageBoxClose, ModalBoxEndsWithOk)
{
    // The pointer away from the box, so a key reaches it only through the keyboard focus.
    Display* other = core_test::otherConnection();
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, 5, 5);
    XSync(other, False);
    // One action as soon as the box shows: a key must reach it even that early.
    std::string script =
        "until id=$(xdotool search --name '^Debug$' | head -n1) && [ -n \"$id\" ]; "
        "do sleep 0.05; done; " +
        std::string(GetParam().action);
    auto closer = core_test::startProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(MessageBoxA(nullptr, "Error: Can't create device!", "Debug", MB_OK), IDOK);
    EXPECT_EQ(core_test::waitForExit(closer, 60), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, MessageBoxClose,
    ::testing::Values(
        CloseCase{"Return", "xdotool key Return"},
        CloseCase{"Space", "xdotool key space"},
        CloseCase{"Escape", "xdotool key Escape"},
        CloseCase{"ClickOnOk",
                  "eval $(xdotool getwindowgeometry --shell $id); "
                  "xdotool mousemove --window $id $((WIDTH / 2)) $((HEIGHT - 29)) click 1"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

} // namespace
