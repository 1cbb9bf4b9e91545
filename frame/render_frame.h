// One rendered frame per paint request of the saver window.
#pragma once

#include "platform/win32.h"

void renderFrame(HWND window);
