// The process's X connection, our X error handler and the display-wide queries
// (virtual screen, pointer position).
#include "platform/x11/x11_core.h"
#include "platform/x11/x11_platform.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace x11 {

namespace {

Display* connection = nullptr;
bool openFailed = false;
Atoms internedAtoms;
int errorsSeen = 0;
int trapDepth = 0;
int errorsTrapped = 0;
XErrorHandler handlerBeforeTrap = nullptr;

// Errors never end the process: the engine's GLX requests fail on some servers (a swap
// interval on Xvfb), and windows of other processes may vanish while we look at them.
int quietErrorHandler(Display* from, XErrorEvent* event)
{
    ++errorsSeen;
    if (trapDepth > 0 && from == connection)
        ++errorsTrapped;
    if (std::getenv("LUNMERE_X_DEBUG")) {
        char text[160] = "";
        XGetErrorText(from, event->error_code, text, sizeof text);
        std::fprintf(stderr, "lunmere: X error %d (%s), request %d.%d, resource 0x%lx\n",
                     event->error_code, text, event->request_code, event->minor_code,
                     event->resourceid);
    }
    return 0;
}

// The server went away: Xlib would call exit(), running exit processing while the engine
// and the sound library still have threads; end at once instead, as ExitProcess does.
int connectionLostHandler(Display*)
{
    std::fprintf(stderr, "lunmere: lost the connection to the X display\n");
    std::fflush(nullptr);
    _exit(1);
}

void internAtoms(Display* d)
{
    internedAtoms.netWmName = XInternAtom(d, "_NET_WM_NAME", False);
    internedAtoms.utf8String = XInternAtom(d, "UTF8_STRING", False);
    internedAtoms.netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    internedAtoms.wmProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
    internedAtoms.wmDeleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    internedAtoms.message = XInternAtom(d, "_LUNMERE_WINDOW_MESSAGE", False);
}

} // namespace

Display* tryDisplay()
{
    if (connection || openFailed)
        return connection;
    // Installed before anything else talks to X, so it covers the engine's own connection.
    XSetErrorHandler(quietErrorHandler);
    XSetIOErrorHandler(connectionLostHandler);
    connection = XOpenDisplay(nullptr);
    if (!connection) {
        openFailed = true;
        return nullptr;
    }
    internAtoms(connection);
    return connection;
}

Display* display()
{
    Display* d = tryDisplay();
    if (!d) {
        const char* name = XDisplayName(nullptr);
        if (name && *name)
            std::fprintf(stderr, "lunmere: cannot open X display \"%s\"\n", name);
        else
            std::fprintf(stderr, "lunmere: cannot open X display (DISPLAY is not set)\n");
        std::fflush(nullptr);
        _exit(1);
    }
    return d;
}

const Atoms& atoms()
{
    display();
    return internedAtoms;
}

Window rootWindow()
{
    return DefaultRootWindow(display());
}

void beginErrorTrap()
{
    Display* d = display();
    XSync(d, False);   // earlier requests' errors are not ours to count
    if (trapDepth++ == 0) {
        errorsTrapped = 0;
        // The engine may have installed a handler of its own; ours counts while trapping.
        handlerBeforeTrap = XSetErrorHandler(quietErrorHandler);
    }
}

int endErrorTrap()
{
    Display* d = display();
    XSync(d, False);
    int count = errorsTrapped;
    if (trapDepth > 0 && --trapDepth == 0) {
        XSetErrorHandler(handlerBeforeTrap ? handlerBeforeTrap : quietErrorHandler);
        handlerBeforeTrap = nullptr;
    }
    return count;
}

int xErrorCount()
{
    return errorsSeen;
}

int randrEventBase()
{
    static int base = -2;
    if (base == -2) {
        int errorBase = 0;
        if (!XRRQueryExtension(display(), &base, &errorBase))
            base = -1;
    }
    return base;
}

bool serverIsXWayland()
{
    static int answer = -1;
    if (answer >= 0)
        return answer == 1;
    answer = 0;
    if (randrEventBase() < 0)
        return false;
    Display* d = display();
    beginErrorTrap();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, rootWindow());
    for (int i = 0; resources && i < resources->noutput && answer == 0; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(d, resources, resources->outputs[i]);
        if (!output)
            continue;
        if (output->name && std::strncmp(output->name, "XWAYLAND", 8) == 0)
            answer = 1;
        XRRFreeOutputInfo(output);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    endErrorTrap();
    return answer == 1;
}

namespace {

// A mode's vertical refresh in Hz from its timings; 0 when the server gives none (Xvfb).
double modeRefreshRate(const XRRModeInfo& mode)
{
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    if (mode.dotClock == 0 || mode.hTotal == 0 || lines <= 0)
        return 0.0;
    return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

long overlapArea(int x, int y, int width, int height, const XRRCrtcInfo& crtc)
{
    long left = std::max<long>(x, crtc.x);
    long top = std::max<long>(y, crtc.y);
    long right = std::min<long>(static_cast<long>(x) + width, static_cast<long>(crtc.x) + crtc.width);
    long bottom = std::min<long>(static_cast<long>(y) + height, static_cast<long>(crtc.y) + crtc.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

} // namespace

double monitorRefreshRate(int x, int y, int width, int height)
{
    if (randrEventBase() < 0)
        return 0.0;
    Display* d = display();
    beginErrorTrap();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, rootWindow());
    double rate = 0.0;
    long bestArea = -1;
    for (int i = 0; resources && i < resources->ncrtc; ++i) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, resources, resources->crtcs[i]);
        if (!crtc)
            continue;
        long area = crtc->mode != None ? overlapArea(x, y, width, height, *crtc) : -1;
        for (int m = 0; area >= 0 && m < resources->nmode; ++m) {
            if (resources->modes[m].id != crtc->mode)
                continue;
            double modeRate = modeRefreshRate(resources->modes[m]);
            // The monitor that shows most of the window; on a tie the faster one.
            if (area > bestArea || (area == bestArea && modeRate > rate)) {
                bestArea = area;
                rate = modeRate;
            }
        }
        XRRFreeCrtcInfo(crtc);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    endErrorTrap();
    return rate;
}

} // namespace x11

namespace {

struct VirtualScreen { int x, y, width, height; int primaryWidth, primaryHeight; };

// Bounding box of all monitors; the screen itself when RandR knows none.
VirtualScreen virtualScreen()
{
    Display* d = x11::display();
    int screen = DefaultScreen(d);
    VirtualScreen result{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen),
                         DisplayWidth(d, screen), DisplayHeight(d, screen)};
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase))
        return result;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
    if (!monitors)
        return result;
    if (count > 0) {
        int left = monitors[0].x, top = monitors[0].y;
        int right = left + monitors[0].width, bottom = top + monitors[0].height;
        result.primaryWidth = monitors[0].width;
        result.primaryHeight = monitors[0].height;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.x < left) left = m.x;
            if (m.y < top) top = m.y;
            if (m.x + m.width > right) right = m.x + m.width;
            if (m.y + m.height > bottom) bottom = m.y + m.height;
            if (m.primary) {
                result.primaryWidth = m.width;
                result.primaryHeight = m.height;
            }
        }
        result.x = left;
        result.y = top;
        result.width = right - left;
        result.height = bottom - top;
    }
    XRRFreeMonitors(monitors);
    return result;
}

} // namespace

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN: return virtualScreen().primaryWidth;
    case SM_CYSCREEN: return virtualScreen().primaryHeight;
    case SM_XVIRTUALSCREEN: return virtualScreen().x;
    case SM_YVIRTUALSCREEN: return virtualScreen().y;
    case SM_CXVIRTUALSCREEN: return virtualScreen().width;
    case SM_CYVIRTUALSCREEN: return virtualScreen().height;
    default: return 0;
    }
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    Display* d = x11::display();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rootX, &rootY, &x, &y, &mask))
        return FALSE;
    *point = x11::reportedPointer(rootX, rootY);
    return TRUE;
}

// The desktop window is the root window: the whole screen, owned by no program.
HWND GetDesktopWindow()
{
    return x11::handleOf(x11::rootWindow());
}
