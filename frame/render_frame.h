// One rendered frame per paint request of the saver window.
#pragma once

#include "platform/win32.h"

void renderFrame(HWND window);

namespace irr { class IrrlichtDevice; }
// The engine's own step before drawing (its clock; on X11 also its events). False when
// the device has been closed.
bool advanceEngine(irr::IrrlichtDevice* device);

// The sizes one frame works with, from the window's rectangle: the label's reference
// point is the top centre of the preview's product name.
struct FrameLayout {
    int width, height, halfWidth;
    POINT labelPoint;
};
FrameLayout frameLayout(const RECT& windowRect);

// "<driver name> FPS:<rate>", the rate right-aligned in three places and never cut.
// text holds 255 wide characters.
void formatFrameRateText(wchar_t* text, const wchar_t* driverName, int framesPerSecond);
