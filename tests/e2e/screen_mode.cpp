// Changes the X screen the way a display-settings tool does through RandR: a mode of the
// given size and refresh rate on the first output, and the screen sized to it. Xvfb's
// output has no timings of its own (its refresh is unknown); a mode made here has them.
//
//   e2e_screen_mode <width> <height> [refresh-hz]
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int errors = 0;

int countError(Display*, XErrorEvent* event)
{
    ++errors;
    std::fprintf(stderr, "screen_mode: X error %d (request %d.%d)\n", event->error_code,
                 event->request_code, event->minor_code);
    return 0;
}

RRMode makeMode(Display* d, Window root, unsigned width, unsigned height, double refresh)
{
    std::string name = std::to_string(width) + "x" + std::to_string(height) + "_" +
                       std::to_string(static_cast<int>(refresh * 100));
    XRRModeInfo info{};
    info.width = width;
    info.height = height;
    info.hTotal = width + 160;
    info.vTotal = height + 40;
    info.dotClock = static_cast<unsigned long>(info.hTotal * info.vTotal * refresh + 0.5);
    info.name = const_cast<char*>(name.c_str());
    info.nameLength = static_cast<unsigned int>(name.size());
    return XRRCreateMode(d, root, &info);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    unsigned width = static_cast<unsigned>(std::atoi(argv[1]));
    unsigned height = static_cast<unsigned>(std::atoi(argv[2]));
    double refresh = argc > 3 ? std::atof(argv[3]) : 60.0;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    XSetErrorHandler(countError);
    Window root = DefaultRootWindow(d);
    RRMode mode = makeMode(d, root, width, height, refresh);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(d, root);
    if (!resources || resources->ncrtc < 1 || resources->noutput < 1)
        return 1;
    RRCrtc crtc = resources->crtcs[0];
    RROutput output = resources->outputs[0];
    XRRAddOutputMode(d, output, mode);
    // The monitor goes dark while the screen changes size, then shows the new mode.
    XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(d, root, static_cast<int>(width), static_cast<int>(height),
                     static_cast<int>(width * 254 / 960), static_cast<int>(height * 254 / 960));
    XSync(d, False);
    XRRFreeScreenResources(resources);
    resources = XRRGetScreenResourcesCurrent(d, root);
    XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
    XSync(d, False);
    XRRFreeScreenResources(resources);
    XCloseDisplay(d);
    return errors ? 1 : 0;
}
