// One frame per paint request: the scene, the frame-rate text, the present, the sound
// step and, in the preview, the product name under the picture. The window is never
// validated, so paint requests keep coming; the device's vertical sync sets the pace.
#include "frame/render_frame.h"

#include "audio/ambient_sound.h"
#include "scene/scene_state.h"
#include "shell/shell_state.h"

#include <irrlicht.h>

#include <cwchar>

namespace {

const int frameRateTextLength = 255;
const char previewLabel[] = "Lunmere";
const COLORREF previewLabelColour = 0x00FF8264;   // red 100, green 130, blue 255
const int previewLabelRise = 20;                  // pixels above the window's bottom

void drawPreviewLabel(HWND window, const FrameLayout& layout)
{
    HDC hdc = GetDC(window);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, previewLabelColour);
    SetTextAlign(hdc, TA_CENTER);
    TextOutA(hdc, layout.labelPoint.x, layout.labelPoint.y, previewLabel,
             static_cast<int>(sizeof previewLabel - 1));
    ReleaseDC(window, hdc);
}

// A host or a screen change may resize the window: the driver's viewport and the camera's
// aspect follow. Each is compared on its own, because the engine's event handling may
// already have resized the driver (and only the driver) before the frame comes here.
void followWindowSize(const FrameLayout& layout)
{
    if (layout.width <= 0 || layout.height <= 0)
        return;
    const irr::core::dimension2du size(static_cast<irr::u32>(layout.width),
                                       static_cast<irr::u32>(layout.height));
    if (sceneState.driver->getScreenSize() != size)
        sceneState.driver->OnResize(size);
    const irr::f32 aspect =
        static_cast<irr::f32>(layout.width) / static_cast<irr::f32>(layout.height);
    if (sceneState.camera && sceneState.camera->getAspectRatio() != aspect)
        sceneState.camera->setAspectRatio(aspect);
}

} // namespace

FrameLayout frameLayout(const RECT& windowRect)
{
    FrameLayout layout;
    layout.width = windowRect.right - windowRect.left;
    layout.height = windowRect.bottom - windowRect.top;
    layout.halfWidth = layout.width / 2;
    layout.labelPoint.x = layout.halfWidth;
    layout.labelPoint.y = layout.height - previewLabelRise;
    return layout;
}

void formatFrameRateText(wchar_t* text, const wchar_t* driverName, int framesPerSecond)
{
    swprintf(text, frameRateTextLength, L"%ls FPS:%3d", driverName, framesPerSecond);
}

void renderFrame(HWND window)
{
    RECT r = {0, 0, 0, 0};   // stays empty if the window is already gone
    GetWindowRect(window, &r);
    const FrameLayout layout = frameLayout(r);

    irr::IrrlichtDevice* device = sceneState.device;
    if (!device || !advanceEngine(device))
        return;

    followWindowSize(layout);
    irr::video::IVideoDriver* driver = sceneState.driver;
    driver->beginScene(true, true, irr::video::SColor(0));
    sceneState.sceneManager->drawAll();

    if (shellState.showsFrameRate && sceneState.font) {
        wchar_t text[frameRateTextLength];
        formatFrameRateText(text, driver->getName(), driver->getFPS());
        sceneState.font->draw(text, irr::core::rect<irr::s32>(5, 5, layout.width, 50),
                              irr::video::SColor(0xFFFFFFFF), false, false, nullptr);
    }
    driver->endScene();

    updateAmbientSound();

    if (shellState.inPreview && !shellState.hosted)
        drawPreviewLabel(window, layout);
}
