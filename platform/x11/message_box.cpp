// MessageBoxA: a small modal X11 dialog with the caption as its title, the text and an OK
// button. Return, Space, Escape, a click on OK or the window manager's close end it. It
// waits only for its own events; everything else stays queued for the program's loop.
#include "platform/x11/x11_internal.h"

#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Dialog {
    Display* display;
    Window window;
    GC gc;
    XFontStruct* font;
    std::vector<std::string> lines;
    int width, height;
    XRectangle button;
};

constexpr int margin = 16;
constexpr int buttonWidth = 72;
constexpr int buttonHeight = 26;

std::vector<std::string> splitLines(const char* text)
{
    std::vector<std::string> lines(1);
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\n')
            lines.emplace_back();
        else if (*c != '\r')
            lines.back() += *c;
    }
    return lines;
}

int lineHeight(const Dialog& dialog)
{
    return dialog.font->ascent + dialog.font->descent + 2;
}

void layout(Dialog& dialog)
{
    int textWidth = 0;
    for (const std::string& line : dialog.lines) {
        int w = XTextWidth(dialog.font, line.c_str(), static_cast<int>(line.size()));
        if (w > textWidth)
            textWidth = w;
    }
    dialog.width = std::max(textWidth, buttonWidth) + 2 * margin;
    if (dialog.width < 200)
        dialog.width = 200;
    int textHeight = lineHeight(dialog) * static_cast<int>(dialog.lines.size());
    dialog.height = margin + textHeight + margin + buttonHeight + margin;
    dialog.button = XRectangle{static_cast<short>((dialog.width - buttonWidth) / 2),
                               static_cast<short>(dialog.height - margin - buttonHeight),
                               buttonWidth, buttonHeight};
}

void draw(const Dialog& dialog)
{
    Display* d = dialog.display;
    int screen = DefaultScreen(d);
    XSetForeground(d, dialog.gc, WhitePixel(d, screen));
    XFillRectangle(d, dialog.window, dialog.gc, 0, 0, dialog.width, dialog.height);
    XSetForeground(d, dialog.gc, BlackPixel(d, screen));
    int y = margin + dialog.font->ascent;
    for (const std::string& line : dialog.lines) {
        XDrawString(d, dialog.window, dialog.gc, margin, y, line.c_str(), static_cast<int>(line.size()));
        y += lineHeight(dialog);
    }
    const XRectangle& b = dialog.button;
    XDrawRectangle(d, dialog.window, dialog.gc, b.x, b.y, b.width, b.height);
    const char* label = "OK";
    int labelWidth = XTextWidth(dialog.font, label, 2);
    XDrawString(d, dialog.window, dialog.gc, b.x + (b.width - labelWidth) / 2,
                b.y + (b.height + dialog.font->ascent - dialog.font->descent) / 2, label, 2);
    XFlush(d);
}

bool insideButton(const Dialog& dialog, int x, int y)
{
    const XRectangle& b = dialog.button;
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

Bool eventOfWindow(Display*, XEvent* event, XPointer window)
{
    return event->xany.window == *reinterpret_cast<Window*>(window);
}

// Runs until the dialog is answered; true when it closed normally.
void runDialog(Dialog& dialog)
{
    Display* d = dialog.display;
    bool pressedOnButton = false;
    for (;;) {
        XEvent event;
        XIfEvent(d, &event, eventOfWindow, reinterpret_cast<XPointer>(&dialog.window));
        switch (event.type) {
        case Expose:
            if (event.xexpose.count == 0)
                draw(dialog);
            break;
        case MapNotify:
            // Keys go to the dialog even where the pointer is elsewhere.
            x11::beginErrorTrap();
            XSetInputFocus(d, dialog.window, RevertToParent, CurrentTime);
            x11::endErrorTrap();
            break;
        case KeyPress: {
            KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape)
                return;
            break;
        }
        case ButtonPress:
            pressedOnButton = event.xbutton.button == Button1 &&
                              insideButton(dialog, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (pressedOnButton && insideButton(dialog, event.xbutton.x, event.xbutton.y))
                return;
            pressedOnButton = false;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == x11::atoms().wmDeleteWindow)
                return;
            break;
        case DestroyNotify:
            return;
        default:
            break;
        }
    }
}

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT)
{
    Display* d = x11::tryDisplay();
    const char* title = caption ? caption : "Error";
    if (!d) {
        std::fprintf(stderr, "%s: %s\n", title, text ? text : "");
        std::fflush(stderr);
        return IDOK;
    }
    int screen = DefaultScreen(d);
    Dialog dialog{};
    dialog.display = d;
    dialog.font = XLoadQueryFont(d, "fixed");
    bool fontLoaded = dialog.font != nullptr;
    dialog.lines = splitLines(text);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(d, screen);
    attributes.border_pixel = BlackPixel(d, screen);
    attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask;
    Window root = RootWindow(d, screen);
    dialog.window = XCreateWindow(d, root, 0, 0, 1, 1, 1, CopyFromParent, InputOutput,
                                  CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask,
                                  &attributes);
    dialog.gc = XCreateGC(d, dialog.window, 0, nullptr);
    if (!dialog.font)
        dialog.font = XQueryFont(d, XGContextFromGC(dialog.gc));
    else
        XSetFont(d, dialog.gc, dialog.font->fid);
    layout(dialog);
    int x = (DisplayWidth(d, screen) - dialog.width) / 2;
    int y = (DisplayHeight(d, screen) - dialog.height) / 3;
    XMoveResizeWindow(d, dialog.window, x, y, dialog.width, dialog.height);

    XClassHint hint{};
    hint.res_name = const_cast<char*>("lunmere");
    hint.res_class = const_cast<char*>("LunmereMessageBox");
    XSetClassHint(d, dialog.window, &hint);
    XSizeHints* size = XAllocSizeHints();
    size->flags = PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->min_width = size->max_width = dialog.width;
    size->min_height = size->max_height = dialog.height;
    XSetWMNormalHints(d, dialog.window, size);
    XFree(size);
    Atom protocols[] = {x11::atoms().wmDeleteWindow};
    XSetWMProtocols(d, dialog.window, protocols, 1);
    if (owner)
        XSetTransientForHint(d, dialog.window, x11::windowOf(owner));

    // The title last, in one batch with the map and the focus: whoever finds the box by its
    // name finds it shown and ready for keys.
    XStoreName(d, dialog.window, title);
    XMapRaised(d, dialog.window);
    // Without a window manager the map is done when the server reaches the next request,
    // so the focus can follow at once: a key pressed as soon as the box shows reaches it.
    // Under a window manager this fails (quietly: our error handler) and MapNotify sets the
    // focus instead. No sync in between, so nothing else runs between map and focus.
    XSetInputFocus(d, dialog.window, RevertToParent, CurrentTime);
    XFlush(d);
    runDialog(dialog);

    if (dialog.font) {
        if (fontLoaded)
            XFreeFont(d, dialog.font);
        else
            XFreeFontInfo(nullptr, dialog.font, 1);
    }
    XFreeGC(d, dialog.gc);
    x11::beginErrorTrap();
    XDestroyWindow(d, dialog.window);
    x11::endErrorTrap();
    return IDOK;
}
