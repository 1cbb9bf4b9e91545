// The engine renders into a window we made: an OpenGL device created on it (its window id,
// input ignored, vertical sync on, multisampling as the scene asks) clears it to red, and
// the X server's picture of the screen shows red exactly there. The engine's caption is
// routed to the procedure and the title stays ours.
#include "tests/platform/core_support.h"

#include <irrlicht.h>

#include "platform/x11/x11_internal.h"

namespace {

int captionRequests = 0;

// Like the saver's window: caption changes are swallowed.
LRESULT saverLikeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETTEXT) {
        ++captionRequests;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool isRed(const core_test::Picture& picture, int x, int y)
{
    int r, g, b;
    picture.pixel(x, y, &r, &g, &b);
    return r == 255 && g == 0 && b == 0;
}

class EngineWindow : public ::testing::TestWithParam<int> {};

TEST_P(EngineWindow, ClearsOurWindowToRed)
{
    const int samples = GetParam();
    x11::setEngineSampleCount(samples);
    core_test::registerClass("EngineTestClass", saverLikeProcedure);
    const int left = 200, top = 100, width = 640, height = 360;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "EngineTestClass", "Screen Saver",
                                  WS_POPUP | WS_VISIBLE, left, top, width, height, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_OPENGL;
    parameters.Bits = 32;
    parameters.Fullscreen = false;
    parameters.Stencilbuffer = false;
    parameters.Vsync = true;
    parameters.AntiAlias = static_cast<irr::u8>(samples);
    parameters.IgnoreInput = true;
    parameters.WindowId = reinterpret_cast<void*>(x11::windowOf(window));
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver* driver = device->getVideoDriver();

    core_test::Picture picture;
    auto redInside = [&] {
        driver->beginScene(true, true, irr::video::SColor(255, 255, 0, 0));
        driver->endScene();
        picture = core_test::screenshot();
        return !picture.empty() && isRed(picture, left + width / 2, top + height / 2) &&
               isRed(picture, left + 2, top + 2) && isRed(picture, left + width - 3, top + height - 3);
    };
    EXPECT_TRUE(core_test::pumpUntil(redInside, 60)) << "the engine's frame never showed";
    if (!picture.empty()) {
        EXPECT_FALSE(isRed(picture, left - 3, top + height / 2));
        EXPECT_FALSE(isRed(picture, left + width + 2, top + height / 2));
    }

    // The engine's own caption reaches the procedure, and the title others see stays.
    device->setWindowCaption(L"Irrlicht Engine - Lunmere");
    // The engine does not flush its connection there; its next run() does.
    EXPECT_TRUE(core_test::pumpUntil([&] { return device->run() && captionRequests > 0; }));
    EXPECT_TRUE(core_test::pumpUntil([&] { return core_test::nameSeenByOthers(x11::windowOf(window)) == "Screen Saver"; }))
        << core_test::nameSeenByOthers(x11::windowOf(window));
    device->drop();
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Samples, EngineWindow, ::testing::Values(0, 2, 4));

} // namespace
