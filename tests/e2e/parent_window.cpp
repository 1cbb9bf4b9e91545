// A stand-in for the display settings' preview area: an ordinary X11 window of the given
// size with a magenta background. Prints its window id, then waits until it is killed
// (or destroys its window after the given number of seconds, when one is given).
//
//   e2e_parent_window <width> <height> [seconds-before-destroy]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    int width = argc > 2 ? std::atoi(argv[1]) : 320;
    int height = argc > 2 ? std::atoi(argv[2]) : 240;
    int lifetime = argc > 3 ? std::atoi(argv[3]) : -1;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int screen = DefaultScreen(display);
    unsigned long magenta = 0xFF00FF;
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, width,
                                        height, 0, 0, magenta);
    XStoreName(display, window, "Preview host");
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
    if (lifetime >= 0) {
        sleep(lifetime);
        XDestroyWindow(display, window);
        XSync(display, False);
        sleep(1);
        return 0;
    }
    for (;;)
        pause();
}
