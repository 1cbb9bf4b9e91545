// Another X client, unrelated to the saver, for the tests that check what other programs
// can do to it:
//
//   e2e_foreign_client post <window> <message> <wParam> <lParam> [sent]
//       sends the saver's own cross-process message (a ClientMessage of type
//       _LUNMERE_WINDOW_MESSAGE: the message number, with 0x40000000 when sent, and wParam
//       and lParam in 32-bit halves), as PostMessageA/SendMessageA to another process do
//   e2e_foreign_client delete <window>       a window manager's WM_DELETE_WINDOW request
//   e2e_foreign_client destroy-notify <window>  a DestroyNotify for a window that lives on
//   e2e_foreign_client host <width> <height>
//       a window standing for a preview host: prints its id, then one line
//       "message <number> <wParam> <lParam>" for each cross-process message it receives
//   e2e_foreign_client input-only            an InputOnly window: prints its id
//
// The last two live until they are killed. Numbers may be decimal or 0x-hexadecimal.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int errors = 0;

int countError(Display*, XErrorEvent*)
{
    ++errors;
    return 0;
}

unsigned long long number(const char* text)
{
    return std::strtoull(text, nullptr, 0);
}

int sendClientMessage(Display* d, Window window, Atom type, const long data[5], long mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(d, window, False, mask, &event);
    XSync(d, False);
    return errors ? 1 : 0;
}

int post(Display* d, int argc, char** argv)
{
    if (argc < 6)
        return 2;
    Window window = number(argv[2]);
    uint64_t message = number(argv[3]);
    uint64_t wParam = number(argv[4]);
    uint64_t lParam = number(argv[5]);
    bool sent = argc > 6 && std::strcmp(argv[6], "sent") == 0;
    const long data[5] = {static_cast<long>(message | (sent ? 0x40000000u : 0u)),
                          static_cast<long>(wParam & 0xFFFFFFFFu), static_cast<long>(wParam >> 32),
                          static_cast<long>(lParam & 0xFFFFFFFFu), static_cast<long>(lParam >> 32)};
    return sendClientMessage(d, window, XInternAtom(d, "_LUNMERE_WINDOW_MESSAGE", False), data,
                             NoEventMask);
}

int requestDelete(Display* d, Window window)
{
    const long data[5] = {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)),
                          CurrentTime, 0, 0, 0};
    return sendClientMessage(d, window, XInternAtom(d, "WM_PROTOCOLS", False), data, NoEventMask);
}

int forgeDestroyNotify(Display* d, Window window)
{
    XEvent event{};
    event.xdestroywindow.type = DestroyNotify;
    event.xdestroywindow.event = window;
    event.xdestroywindow.window = window;
    XSendEvent(d, window, False, StructureNotifyMask, &event);
    XSync(d, False);
    return errors ? 1 : 0;
}

void printId(Window window)
{
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
}

int host(Display* d, int width, int height)
{
    Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, width, height, 0, 0,
                                        0xFF00FF);
    XStoreName(d, window, "Preview host");
    XSelectInput(d, window, StructureNotifyMask);
    XMapWindow(d, window);
    Atom type = XInternAtom(d, "_LUNMERE_WINDOW_MESSAGE", False);
    bool shown = false;
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MapNotify && !shown) {
            shown = true;
            printId(window);
        }
        if (event.type == ClientMessage && event.xclient.message_type == type) {
            auto half = [](long value) { return static_cast<uint64_t>(static_cast<uint32_t>(value)); };
            const long* l = event.xclient.data.l;
            std::printf("message %llu %llu %lld\n", static_cast<unsigned long long>(half(l[0])),
                        static_cast<unsigned long long>(half(l[1]) | half(l[2]) << 32),
                        static_cast<long long>(half(l[3]) | half(l[4]) << 32));
            std::fflush(stdout);
        }
    }
}

int inputOnly(Display* d)
{
    XSetWindowAttributes attributes{};
    Window window = XCreateWindow(d, DefaultRootWindow(d), 50, 50, 320, 240, 0, 0, InputOnly,
                                  CopyFromParent, 0, &attributes);
    XMapWindow(d, window);
    XSync(d, False);
    printId(window);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    XSetErrorHandler(countError);
    const char* mode = argv[1];
    if (!std::strcmp(mode, "post"))
        return post(d, argc, argv);
    if (!std::strcmp(mode, "delete") && argc > 2)
        return requestDelete(d, number(argv[2]));
    if (!std::strcmp(mode, "destroy-notify") && argc > 2)
        return forgeDestroyNotify(d, number(argv[2]));
    if (!std::strcmp(mode, "host") && argc > 3)
        return host(d, std::atoi(argv[2]), std::atoi(argv[3]));
    if (!std::strcmp(mode, "input-only"))
        return inputOnly(d);
    return 2;
}
