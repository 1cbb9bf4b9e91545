// An override-redirect window, as a notification or a volume display shows it: no window
// manager stacks it. Prints its window id once it is mapped, then waits until it is killed.
// With "fight" it raises itself whenever it is covered, as a second always-on-top program
// would, and prints how often it did so when it is ended with SIGTERM.
//
//   e2e_popup_window <x> <y> <width> <height> [fight]
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

volatile std::sig_atomic_t ending = 0;

void noteEnd(int) { ending = 1; }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    bool fight = argc > 5 && std::strcmp(argv[5], "fight") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    std::signal(SIGTERM, noteEnd);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x00FF00;   // green
    attributes.event_mask = StructureNotifyMask | VisibilityChangeMask;
    Window window = XCreateWindow(d, DefaultRootWindow(d), std::atoi(argv[1]), std::atoi(argv[2]),
                                  static_cast<unsigned>(std::atoi(argv[3])),
                                  static_cast<unsigned>(std::atoi(argv[4])), 0, CopyFromParent,
                                  InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(d, window);
    bool announced = false;
    long raises = 0;
    while (!ending) {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify && !announced) {
                std::printf("%lu\n", static_cast<unsigned long>(window));
                std::fflush(stdout);
                announced = true;
            }
            if (fight && event.type == VisibilityNotify &&
                event.xvisibility.state != VisibilityUnobscured) {
                XRaiseWindow(d, window);
                XFlush(d);
                ++raises;
            }
        }
        pollfd entry{ConnectionNumber(d), POLLIN, 0};
        poll(&entry, 1, 100);
    }
    if (fight)
        std::printf("raises %ld\n", raises);
    std::fflush(stdout);
    return 0;
}
