// One frame: its layout and text helpers, and a whole frame through the window procedure
// with a null-driver device, a recording font and the platform double.
#include "neighbours.h"

#include "frame/render_frame.h"
#include "platform/double/platform_double.h"
#include "scene/scene.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pd = platform_double;

TEST(FrameHelpers, FrameRateTextRightAlignsTheRateInThreePlaces)
{
    const struct { int fps; const wchar_t* expected; } cases[] = {
        {7, L"OpenGL 4.5 FPS:  7"},
        {60, L"OpenGL 4.5 FPS: 60"},
        {1234, L"OpenGL 4.5 FPS:1234"},
        {0, L"OpenGL 4.5 FPS:  0"},
    };
    for (const auto& c : cases) {
        wchar_t text[255];
        formatFrameRateText(text, L"OpenGL 4.5", c.fps);
        EXPECT_EQ(std::wstring(text), c.expected) << c.fps;
    }
}

TEST(FrameHelpers, LayoutTakesSizesFromTheWindowRectangle)
{
    const struct { RECT rect; int width, height, halfWidth; POINT label; } cases[] = {
        {{100, 50, 901, 650}, 801, 600, 400, {400, 580}},
        {{10, 20, 162, 132}, 152, 112, 76, {76, 92}},
        {{-1280, 0, 0, 720}, 1280, 720, 640, {640, 700}},
    };
    for (const auto& c : cases) {
        FrameLayout layout = frameLayout(c.rect);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.halfWidth, c.halfWidth);
        EXPECT_EQ(layout.labelPoint.x, c.label.x);
        EXPECT_EQ(layout.labelPoint.y, c.label.y);
    }
}

namespace {

// A font that keeps what it was asked to draw.
class RecordingFont : public irr::gui::IGUIFont {
public:
    // clipped records only whether a clip rectangle was passed, not its bounds.
    struct Draw {
        std::wstring text;
        irr::core::rect<irr::s32> position;
        irr::video::SColor colour;
        bool hcenter, vcenter, clipped;
    };
    std::vector<Draw> draws;

    void draw(const irr::core::stringw& text, const irr::core::rect<irr::s32>& position,
              irr::video::SColor color, bool hcenter = false, bool vcenter = false,
              const irr::core::rect<irr::s32>* clip = 0) override
    {
        // The text is copied into a std::wstring, so the record does not depend on the engine
        // string living on.
        draws.push_back({text.c_str(), position, color, hcenter, vcenter, clip != nullptr});
    }
    // The remaining interface members answer with fixed empty values; the tests inspect only draw.
    irr::core::dimension2d<irr::u32> getDimension(const wchar_t*) const override { return {}; }
    irr::s32 getCharacterFromPos(const wchar_t*, irr::s32) const override { return -1; }
    void setKerningWidth(irr::s32) override {}
    void setKerningHeight(irr::s32) override {}
    irr::s32 getKerningWidth(const wchar_t* = 0, const wchar_t* = 0) const override { return 0; }
    irr::s32 getKerningHeight() const override { return 0; }
    void setInvisibleCharacters(const wchar_t*) override {}
};

// SetUp clears both doubles and sceneState. It makes a 152x112 preview window (452 − 300 by 312 −
// 200) and runs WM_CREATE so a null-driver device exists. It then swaps in the recording font and
// clears the recorded calls, so each test sees only the platform calls of its own frame.
class Frame : public ::testing::Test {
protected:
    HWND window = nullptr;
    RecordingFont font;

    void SetUp() override
    {
        pd::reset();
        neighbours::reset();
        sceneState = SceneState();
        window = pd::addForeignWindow("WindowsScreenSaverClass", "Preview", {300, 200, 452, 312});
        ASSERT_EQ(SceneWindowProc(window, WM_CREATE, 0, 0), 0);
        // This must come after WM_CREATE, which sets the engine's built-in font.
        sceneState.font = &font;
        pd::clearCalls();
    }
    void TearDown() override
    {
        // Destroy releases the device; the state is then reset so the next test starts with none.
        SceneWindowProc(window, WM_DESTROY, 0, 0);
        sceneState = SceneState();
    }

    // GetWindowRect is filtered out, so the comparisons see only the device-context calls, however
    // often the frame reads the window rectangle.
    std::vector<std::string> gdiCalls()
    {
        std::vector<std::string> names;
        for (const std::string& name : pd::callNames())
            if (name != "GetWindowRect")
                names.push_back(name);
        return names;
    }
};

// The driver's name, " FPS:" and a rate right-aligned in three places. The rate itself
// moves when the frame is presented, so only its form is checked.
bool isFrameRateText(const std::wstring& text, irr::video::IVideoDriver* driver)
{
    // The text must be exactly the head plus three characters, so a four-digit rate fails this
    // check.
    const std::wstring head = std::wstring(driver->getName()) + L" FPS:";
    if (text.compare(0, head.size(), head) != 0 || text.size() != head.size() + 3)
        return false;
    const std::wstring rate = text.substr(head.size());
    // Leading spaces are padding, and everything after them must be digits. For example, " 60"
    // passes, while "   " and " 6 " fail.
    size_t digits = rate.find_first_not_of(L' ');
    return digits != std::wstring::npos &&
           rate.find_first_not_of(L"0123456789", digits) == std::wstring::npos;
}

} // namespace

// The text box runs from (5, 5) to the window's width of 152 and 50 down. The frame must also
// avoid both ValidateRect and BeginPaint.
TEST_F(Frame, FullScreenFrameDrawsWhiteRateTextThenRunsTheSoundStepAndNoLabel)
{
    SceneWindowProc(window, WM_PAINT, 0, 0);

    ASSERT_EQ(font.draws.size(), 1u);
    const RecordingFont::Draw& d = font.draws[0];
    EXPECT_TRUE(isFrameRateText(d.text, sceneState.driver)) << std::string(d.text.begin(), d.text.end());
    EXPECT_EQ(d.position, irr::core::rect<irr::s32>(5, 5, 152, 50));
    EXPECT_EQ(d.colour.color, 0xFFFFFFFFu);
    EXPECT_FALSE(d.hcenter);
    EXPECT_FALSE(d.vcenter);
    EXPECT_FALSE(d.clipped);
    EXPECT_EQ(neighbours::soundSteps, 1);
    EXPECT_TRUE(gdiCalls().empty());
    EXPECT_EQ(pd::countCalls("ValidateRect") + pd::countCalls("BeginPaint"), 0);
}

TEST_F(Frame, PreviewFrameWritesTheLabelAfterPresentingAndTheSoundStep)
{
    shellState.inPreview = true;
    SceneWindowProc(window, WM_PAINT, 0, 0);

    EXPECT_EQ(neighbours::soundSteps, 1);
    EXPECT_EQ(gdiCalls(), (std::vector<std::string>{"GetDC", "SetBkMode", "SetTextColor",
                                                    "SetTextAlign", "TextOutA", "ReleaseDC"}));
    const std::vector<pd::Call>& calls = pd::calls();
    // The label is the last six calls. The GE check against the call count recorded at the sound
    // step shows that the label was written after that step.
    size_t first = calls.size() - 6;
    EXPECT_GE(first, neighbours::platformCallsAtSoundStep);
    // The device context is read from SetBkMode's first argument, and every later call must use
    // the same one.
    intptr_t dc = calls[first + 1].args[0];
    EXPECT_EQ(calls[first].window, window);
    EXPECT_EQ(calls[first + 1].args, (std::vector<intptr_t>{dc, TRANSPARENT}));
    EXPECT_EQ(calls[first + 2].args, (std::vector<intptr_t>{dc, 0x00FF8264}));
    EXPECT_EQ(calls[first + 3].args, (std::vector<intptr_t>{dc, TA_CENTER}));
    // (76, 92) is the label point of the 152x112 window, and 7 is the length of "Lunmere".
    EXPECT_EQ(calls[first + 4].args, (std::vector<intptr_t>{dc, 76, 92, 7}));
    EXPECT_EQ(calls[first + 4].text, "Lunmere");
    EXPECT_EQ(calls[first + 5].window, window);
    EXPECT_EQ(calls[first + 5].args, (std::vector<intptr_t>{dc}));
}

TEST_F(Frame, StoppedDeviceEndsTheFrameBeforeAnythingIsDrawnOrCounted)
{
    shellState.inPreview = true;
    // After closeDevice the engine's run reports that the device has stopped, and the frame must
    // end at that point.
    sceneState.device->closeDevice();
    SceneWindowProc(window, WM_PAINT, 0, 0);

    EXPECT_TRUE(font.draws.empty());
    EXPECT_EQ(neighbours::soundSteps, 0);
    EXPECT_TRUE(gdiCalls().empty());
}

TEST_F(Frame, WithoutFontTheFrameStillRunsTheSoundStep)
{
    // Two frames with no font still make two sound steps, so the step does not depend on the text.
    sceneState.font = nullptr;
    SceneWindowProc(window, WM_PAINT, 0, 0);
    SceneWindowProc(window, WM_PAINT, 0, 0);
    EXPECT_EQ(neighbours::soundSteps, 2);
}

// The window changes shape: the driver's viewport and the camera's aspect follow it, also
// when the engine's own event handling has resized the driver before the frame comes.
TEST_F(Frame, ViewportAndCameraFollowTheWindowsShape)
{
    // In the driverFirst cases the driver already has the new size when the frame comes. The
    // camera's aspect must therefore follow the window even when the viewport already matches it.
    const struct { LONG width, height; bool driverFirst; } cases[] = {
        {800, 300, true}, {300, 800, true}, {152, 112, true},
        {640, 200, false}, {200, 640, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height
                                        << (c.driverFirst ? " driver first" : ""));
        // Each case paints a new window with its own rectangle. For example, 800x300 gives an
        // aspect of 800 / 300 ≈ 2.667.
        HWND resized = pd::addForeignWindow("WindowsScreenSaverClass", "Preview",
                                            {0, 0, c.width, c.height});
        const irr::core::dimension2du size(c.width, c.height);
        if (c.driverFirst)
            sceneState.driver->OnResize(size);
        SceneWindowProc(resized, WM_PAINT, 0, 0);
        EXPECT_EQ(sceneState.driver->getScreenSize(), size);
        EXPECT_FLOAT_EQ(sceneState.camera->getAspectRatio(),
                        static_cast<float>(c.width) / static_cast<float>(c.height));
    }
}

// A hosted copy writes the frame-rate text only when asked for it, and never the label.
TEST_F(Frame, HostedFrameShowsTheRateOnlyWhenAsked)
{
    shellState.hosted = shellState.inPreview = true;
    for (bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        // The draws are cleared for each pass, so the count belongs to that frame alone.
        font.draws.clear();
        shellState.showsFrameRate = asked;
        SceneWindowProc(window, WM_PAINT, 0, 0);
        ASSERT_EQ(font.draws.size(), asked ? 1u : 0u);
        if (asked) {
            EXPECT_TRUE(isFrameRateText(font.draws[0].text, sceneState.driver));
        }
        EXPECT_TRUE(gdiCalls().empty());
    }
    // The sound step runs in both passes, whether or not the rate was shown.
    EXPECT_EQ(neighbours::soundSteps, 2);
}
