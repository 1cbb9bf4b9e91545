// GDI text over Xlib: a device context is a GC on a window (or the root window for
// GetDC(NULL)) plus the text state GDI keeps; TextOutA draws with the core font.
#include "platform/x11/x11_internal.h"

#include <GL/glx.h>

#include <set>

namespace {

struct DeviceContext {
    Window drawable;
    bool isScreen;
    GC gc;
    XFontStruct* font;
    bool fontQueried;         // the GC's own font, queried for this DC (freed on release)
    Visual* visual;
    Colormap colormap;
    COLORREF textColor;
    int backgroundMode;
    UINT align;
};

std::set<DeviceContext*> liveContexts;

DeviceContext* contextOf(HDC dc)
{
    auto* context = reinterpret_cast<DeviceContext*>(dc);
    return liveContexts.count(context) ? context : nullptr;
}

int maskShift(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

unsigned long scaleToMask(unsigned int value, unsigned long mask)
{
    int shift = maskShift(mask);
    unsigned long maximum = mask >> shift;
    return ((value * maximum + 127) / 255) << shift;
}

} // namespace

namespace x11 {

unsigned long pixelOf(Visual* visual, Colormap colormap, COLORREF color)
{
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        return scaleToMask(GetRValue(color), visual->red_mask) |
               scaleToMask(GetGValue(color), visual->green_mask) |
               scaleToMask(GetBValue(color), visual->blue_mask);
    }
    XColor wanted{};
    wanted.red = static_cast<unsigned short>(GetRValue(color) * 257);
    wanted.green = static_cast<unsigned short>(GetGValue(color) * 257);
    wanted.blue = static_cast<unsigned short>(GetBValue(color) * 257);
    wanted.flags = DoRed | DoGreen | DoBlue;
    if (XAllocColor(display(), colormap, &wanted))
        return wanted.pixel;
    return GetRValue(color) + GetGValue(color) + GetBValue(color) > 382
               ? WhitePixel(display(), DefaultScreen(display()))
               : BlackPixel(display(), DefaultScreen(display()));
}

} // namespace x11

using namespace x11;

namespace {

// The default font, loaded once for the process: a DC is made for every preview frame, and
// loading a font costs round trips to the server.
XFontStruct* defaultFont()
{
    static XFontStruct* font = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        font = XLoadQueryFont(display(), "fixed");
    }
    return font;
}

} // namespace

HDC GetDC(HWND window)
{
    Display* d = display();
    Window drawable = window ? windowOf(window) : rootWindow();
    Visual* visual = nullptr;
    Colormap colormap = 0;
    GC gc = nullptr;
    if (WindowRecord* record = window ? findRecord(drawable) : nullptr) {
        // Our own window: everything is known here, no round trip.
        visual = record->visual;
        colormap = record->colormap;
        gc = XCreateGC(d, drawable, 0, nullptr);
    } else {
        XWindowAttributes attributes;
        beginErrorTrap();
        Status ok = XGetWindowAttributes(d, drawable, &attributes);
        gc = ok ? XCreateGC(d, drawable, 0, nullptr) : nullptr;
        if (endErrorTrap() || !ok) {
            if (gc)
                XFreeGC(d, gc);
            return nullptr;
        }
        visual = attributes.visual;
        colormap = attributes.colormap;
    }
    if (!gc)
        return nullptr;
    auto* context = new DeviceContext{drawable, window == nullptr, gc, defaultFont(), false,
                                      visual, colormap, RGB(0, 0, 0), OPAQUE, TA_LEFT};
    if (context->font) {
        XSetFont(d, gc, context->font->fid);
    } else {
        context->font = XQueryFont(d, XGContextFromGC(gc));
        context->fontQueried = true;
    }
    liveContexts.insert(context);
    return reinterpret_cast<HDC>(context);
}

int ReleaseDC(HWND, HDC dc)
{
    DeviceContext* context = contextOf(dc);
    if (!context)
        return 0;
    Display* d = display();
    if (context->font && context->fontQueried)
        XFreeFontInfo(nullptr, context->font, 1);
    XFreeGC(d, context->gc);
    liveContexts.erase(context);
    delete context;
    return 1;
}

int GetClipBox(HDC dc, RECT* rect)
{
    DeviceContext* context = contextOf(dc);
    if (!context || !rect)
        return 0;   // ERROR
    XWindowAttributes attributes;
    beginErrorTrap();
    Status ok = XGetWindowAttributes(display(), context->drawable, &attributes);
    if (endErrorTrap() || !ok)
        return 0;
    *rect = RECT{0, 0, attributes.width, attributes.height};
    return 2;   // SIMPLEREGION
}

HGDIOBJ GetStockObject(int object)
{
    // Stock objects are tokens; only their presence matters to the code above.
    static const int tokens[32] = {};
    if (object < 0 || object >= 32)
        return nullptr;
    return const_cast<int*>(&tokens[object]);
}

int SetBkMode(HDC dc, int mode)
{
    DeviceContext* context = contextOf(dc);
    if (!context || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = context->backgroundMode;
    context->backgroundMode = mode;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    DeviceContext* context = contextOf(dc);
    if (!context)
        return 0xFFFFFFFFu;   // CLR_INVALID
    COLORREF previous = context->textColor;
    context->textColor = color;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    DeviceContext* context = contextOf(dc);
    if (!context)
        return 0xFFFFFFFFu;   // GDI_ERROR
    UINT previous = context->align;
    context->align = align;
    return previous;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    DeviceContext* context = contextOf(dc);
    if (!context || !text || length < 0)
        return FALSE;
    Display* d = display();
    XFontStruct* font = context->font;
    int width = font ? XTextWidth(font, text, length) : 0;
    int ascent = font ? font->ascent : 0;
    int descent = font ? font->descent : 0;

    // Horizontal: TA_CENTER is 6 (it includes TA_RIGHT's bit 2).
    if ((context->align & 6) == TA_CENTER)
        x -= width / 2;
    else if ((context->align & 6) == 2)
        x -= width;
    // Vertical: the reference point is the top of the text unless bottom (8) or baseline
    // (24) is asked for.
    if ((context->align & 24) == 24)
        ;
    else if ((context->align & 24) == 8)
        y -= descent;
    else
        y += ascent;

    // The engine presents its frames through its own connection. Let the server finish that
    // connection's requests first, so the text lands on the frame just presented instead of
    // under it (the server would otherwise interleave the two connections freely).
    Display* engine = glXGetCurrentDisplay();
    if (engine && engine != d)
        XSync(engine, False);

    XSetForeground(d, context->gc, pixelOf(context->visual, context->colormap, context->textColor));
    // A window that vanished only makes X report an error, which our handler keeps quiet.
    if (context->backgroundMode == OPAQUE) {
        XSetBackground(d, context->gc, pixelOf(context->visual, context->colormap, RGB(255, 255, 255)));
        XDrawImageString(d, context->drawable, context->gc, x, y, text, length);
    } else {
        XDrawString(d, context->drawable, context->gc, x, y, text, length);
    }
    XFlush(d);
    return TRUE;
}
