// A recording stand-in for the X11 core's side of the seam, so that the input and
// system-watch pieces can be exercised alone: windows are plain ids in a list, posted and
// queued messages are recorded instead of delivered.
#pragma once

#include "platform/x11/x11_internal.h"

#include <vector>

namespace seam_stub {

struct Record {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Our windows as forEachOwnWindow reports them; parents as GetParent reports them.
void setOwnWindows(const std::vector<HWND>& windows);
void setParent(HWND window, HWND parent);
std::vector<Record> takePosted();   // PostMessageA calls (and PostQuitMessage as hwnd 0, WM_QUIT)
std::vector<Record> takeQueued();   // queueInputMessage calls

} // namespace seam_stub
