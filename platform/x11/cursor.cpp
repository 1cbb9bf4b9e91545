// SetCursor: Win32 sets one cursor for the whole thread; on X11 a cursor belongs to a
// window, so a hidden cursor is a blank cursor defined on each of our windows (and used for
// our pointer grab, which otherwise shows the window's cursor anyway).
#include "platform/x11/x11_internal.h"

#include <algorithm>
#include <vector>

namespace x11 {

namespace {

// The handle SetCursor reports for the default arrow; handing it back restores the default.
HCURSOR const kDefaultCursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(1));

HCURSOR currentHandle = kDefaultCursor;
Cursor blankCursor = None;
// Windows that already show the blank cursor, so that repeated SetCursor(NULL) calls (one
// per pointer motion) send nothing to the server.
std::vector<Window> blankedWindows;

bool hidden() { return currentHandle == nullptr; }

Cursor makeBlankCursor() {
    if (blankCursor != None) return blankCursor;
    Display* connection = display();
    static const char noBits[1] = {0};
    Pixmap empty = XCreateBitmapFromData(connection, DefaultRootWindow(connection), noBits, 1, 1);
    XColor black{};
    blankCursor = XCreatePixmapCursor(connection, empty, empty, &black, &black, 0, 0);
    XFreePixmap(connection, empty);
    return blankCursor;
}

bool isBlanked(Window window) {
    return std::find(blankedWindows.begin(), blankedWindows.end(), window) != blankedWindows.end();
}

void blankWindow(Window window) {
    if (isBlanked(window)) return;
    XDefineCursor(display(), window, makeBlankCursor());
    blankedWindows.push_back(window);
}

void blankVisit(HWND window, void*) { blankWindow(windowOf(window)); }

void restoreVisit(HWND window, void* sent) {
    XUndefineCursor(display(), windowOf(window));
    *static_cast<bool*>(sent) = true;
}

} // namespace

Cursor currentGrabCursor() { return hidden() ? makeBlankCursor() : None; }

void applyCursorTo(Window window) {
    if (hidden()) blankWindow(window);
}

void forgetWindowCursor(Window window) {
    blankedWindows.erase(std::remove(blankedWindows.begin(), blankedWindows.end(), window),
                         blankedWindows.end());
}

} // namespace x11

HCURSOR SetCursor(HCURSOR cursor) {
    using namespace x11;
    HCURSOR previous = currentHandle;
    bool wasHidden = hidden();
    currentHandle = cursor;
    // Requests go out only when the cursor of some window or of the grab changes; before
    // the first window there is nothing to send (and no reason to open the display).
    bool sent = false;
    if (cursor == nullptr) {
        size_t before = blankedWindows.size();
        forEachOwnWindow(blankVisit, nullptr);
        sent = blankedWindows.size() != before;
        if (!wasHidden && pointerGrabWindow() != None) {
            XChangeActivePointerGrab(display(), static_cast<unsigned int>(kPointerGrabMask),
                                     makeBlankCursor(), CurrentTime);
            sent = true;
        }
    } else if (wasHidden) {
        forEachOwnWindow(restoreVisit, &sent);
        blankedWindows.clear();
        if (pointerGrabWindow() != None) {
            XChangeActivePointerGrab(display(), static_cast<unsigned int>(kPointerGrabMask),
                                     None, CurrentTime);
            sent = true;
        }
    }
    if (sent) XFlush(display());
    return previous;
}
