// Window classes and windows: creation (WM_CREATE sent inside), destruction (WM_DESTROY),
// the default procedure, the caption that only WM_SETTEXT may change, and the queries over
// all top-level windows of the display (ours and other processes').
#include "platform/x11/x11_internal.h"

#include <X11/Xatom.h>

#include <cstring>
#include <map>
#include <vector>
#include <unistd.h>

namespace x11 {

namespace {

// What RegisterClassA keeps for a class name. Only whether the brush is non-null is used:
// CreateWindowExA then fills with a black background pixel, whichever brush it is.
struct WindowClass {
    WNDPROC procedure;
    HBRUSH background;
};

// Keyed by the registered name; a name can be registered once.
std::map<std::string, WindowClass> classes;
// One entry per window this process created, keyed by its X id, from just before WM_CREATE until
// destroyRecord erases it. std::map keeps pointers to other entries valid while entries are added
// or erased.
std::map<Window, WindowRecord> records;
bool systemWatchStarted = false;

// Works on the raw style bits, so it can be asked before a record exists. Such windows get
// override-redirect, are mapped raised and wait for the window manager.
bool isTopmostPopup(DWORD style, DWORD exStyle)
{
    return (style & WS_POPUP) && (exStyle & WS_EX_TOPMOST);
}

// Reads a window's title: _NET_WM_NAME (UTF-8) when asked for, else WM_NAME in whatever
// encoding its writer chose. False when the property is absent.
bool readTitle(Window window, Atom which, std::string* title)
{
    Display* d = display();
    title->clear();
    if (which == atoms().netWmName) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in 32-bit units. If the property exists with a type other than
        // UTF8_STRING, X returns its type but no data, so it counts as present with an empty
        // title.
        if (XGetWindowProperty(d, window, which, 0, 4096, False, atoms().utf8String, &type,
                               &format, &count, &after, &data) != Success)
            return false;
        bool present = type != None;
        if (data) {
            if (format == 8)
                title->assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return present;
    }
    XTextProperty property{};
    if (!XGetWMName(d, window, &property) || !property.value)
        return false;
    char** list = nullptr;
    int count = 0;
    // Success or a positive count of unconvertible characters both yield a list. Only a negative
    // status falls back to the raw bytes below.
    if (Xutf8TextPropertyToTextList(d, &property, &list, &count) >= Success && list) {
        if (count > 0 && list[0])
            title->assign(list[0]);
        XFreeStringList(list);
    } else {
        title->assign(reinterpret_cast<char*>(property.value), property.nitems);
    }
    XFree(property.value);
    return true;
}

// The title a window shows: _NET_WM_NAME when it has one, else WM_NAME. Ours keep their
// accepted title in _NET_WM_NAME even in the moment between the engine writing WM_NAME
// and our restoring it.
bool readVisibleTitle(Window window, std::string* title)
{
    return readTitle(window, atoms().netWmName, title) || readTitle(window, XA_WM_NAME, title);
}

// destroyRecord and destroyChildren call each other.
void destroyRecord(Window window, bool destroyXWindow);

void destroyChildren(Window parent)
{
    // The ids are collected first because destroyRecord erases from records, which would break an
    // iteration over the map in progress.
    std::vector<Window> children;
    for (const auto& entry : records)
        if (entry.second.parent == parent && !entry.second.destroying)
            children.push_back(entry.first);
    for (Window child : children)
        destroyRecord(child, false);   // X destroys children with their parent
}

// Win32 order: WM_DESTROY to the window, then to its children; then the window goes.
void destroyRecord(Window window, bool destroyXWindow)
{
    WindowRecord* record = findRecord(window);
    if (!record || record->destroying)
        return;
    // Set before WM_DESTROY so that a DestroyWindow from the procedure, or a second DestroyNotify,
    // returns at once instead of destroying twice.
    record->destroying = true;
    HWND handle = handleOf(window);
    callProcedure(handle, WM_DESTROY, 0, 0);
    destroyChildren(window);
    forgetWindowMessages(handle);
    forgetWindowInput(handle);
    // Looked up again because the procedure and the children's destruction ran in between and may
    // have erased this entry.
    record = findRecord(window);
    if (!record)
        return;
    // Copied before the erase. It is freed only after the window that uses it is destroyed.
    Colormap colormap = record->colormap;
    records.erase(window);
    Display* d = display();
    if (destroyXWindow) {
        beginErrorTrap();
        XDestroyWindow(d, window);
        endErrorTrap();
    }
    if (colormap)
        XFreeColormap(d, colormap);
}

// Keeps the record's title as the window's caption. Example: the record holds "A" and the engine
// writes "B". The procedure gets WM_SETTEXT "B"; if it passes that to DefWindowProcA the record
// becomes "B" and we stop. Otherwise "A" is written back. A deleted property is rewritten too.
void checkCaption(Window window, Atom which)
{
    WindowRecord* record = findRecord(window);
    // routingCaption makes nested checks for this window return while the procedure is still
    // deciding.
    if (!record || record->destroying || record->routingCaption)
        return;
    std::string current;
    beginErrorTrap();
    bool present = readTitle(window, which, &current);
    endErrorTrap();
    if (present && current == record->title)
        return;
    if (present) {
        // Someone else (the engine) wrote a caption: the procedure decides, as for any
        // WM_SETTEXT; DefWindowProcA would make it ours.
        record->routingCaption = true;
        callProcedure(handleOf(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(current.c_str()));
        record = findRecord(window);
        if (!record)
            return;
        record->routingCaption = false;
        if (current == record->title)
            return;
    }
    writeTitle(*record);
}

// Returns 0 both for a top-level window (its parent is the root) and when the query fails, whether
// by status or by a trapped error.
Window queryParent(Window window)
{
    Display* d = display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    beginErrorTrap();
    Status ok = XQueryTree(d, window, &root, &parent, &children, &count);
    int errors = endErrorTrap();
    if (children)
        XFree(children);
    if (!ok || errors)
        return 0;
    return parent == root ? 0 : parent;
}

// A null class or name matches any window, so with both null every window matches. The class is
// compared exactly against res_class only, not res_name.
bool matchesClassAndTitle(Window window, LPCSTR className, LPCSTR windowName)
{
    Display* d = display();
    if (className) {
        XClassHint hint{};
        if (!XGetClassHint(d, window, &hint))
            return false;
        bool same = hint.res_class && std::strcmp(hint.res_class, className) == 0;
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (!same)
            return false;
    }
    if (windowName) {
        std::string title;
        if (!readVisibleTitle(window, &title) || title != windowName)
            return false;
    }
    return true;
}

// Empty when the query fails. X lists children from bottom to top of the stacking order.
std::vector<Window> childrenOf(Window window)
{
    Display* d = display();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(d, window, &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// Needs both a non-zero status and no trapped error, since a vanished window may show only as an
// error.
bool windowGeometry(Window window, XWindowAttributes* attributes)
{
    beginErrorTrap();
    Status ok = XGetWindowAttributes(display(), window, attributes);
    int errors = endErrorTrap();
    return ok && !errors;
}

// True when another client manages the screen's top-level windows.
bool windowManagerPresent()
{
    XWindowAttributes root;
    return windowGeometry(rootWindow(), &root) &&
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// Under XWayland the compositor gives its keyboard to an X window only when its own window
// manager sees the X focus arrive on a window it already follows. A manager slower to take
// up a newly mapped window than we are to focus it misses that focus, and keys never come
// (Mutter). Its taking the window up shows as its PropertyChangeMask there, so ours is set
// aside until another client's appears. A plain X server leaves keys to the X focus alone.
void awaitWindowManager(Window window)
{
    constexpr int kLongestWaitMs = 1000;   // as long as the grabs are tried
    XWindowAttributes attributes;
    if (!serverIsXWayland() || !windowManagerPresent() || !windowGeometry(window, &attributes))
        return;
    Display* d = display();
    long ours = attributes.your_event_mask;
    beginErrorTrap();
    // Our own bit is cleared first: all_event_masks includes ours, so otherwise the loop below
    // would end at its first check.
    XSelectInput(d, window, ours & ~PropertyChangeMask);
    // Polls every 2 ms, at most 500 times (about 1000 ms), until some other client's
    // PropertyChangeMask appears or the window stops answering.
    for (int waited = 0; waited < kLongestWaitMs; waited += 2) {
        if (!XGetWindowAttributes(d, window, &attributes) ||
            (attributes.all_event_masks & PropertyChangeMask))
            break;
        sleepMilliseconds(2);
    }
    // Restores exactly the mask read before, in every case.
    XSelectInput(d, window, ours);
    endErrorTrap();
    // A caption written meanwhile went unannounced.
    checkCaption(window, XA_WM_NAME);
    checkCaption(window, atoms().netWmName);
}

} // namespace

// Also returns records that are being destroyed; callers that want only live windows use
// isOwnWindow.
WindowRecord* findRecord(Window window)
{
    auto found = records.find(window);
    return found == records.end() ? nullptr : &found->second;
}

bool isOwnWindow(Window window)
{
    WindowRecord* record = findRecord(window);
    return record && !record->destroying;
}

// Visits a snapshot and checks each window again just before its visit, because a visit may
// destroy other windows. Windows created during the walk are not visited.
void forEachOwnWindow(void (*visit)(HWND window, void* context), void* context)
{
    std::vector<Window> live;
    for (const auto& entry : records)
        if (!entry.second.destroying)
            live.push_back(entry.first);
    for (Window window : live)
        if (isOwnWindow(window))
            visit(handleOf(window), context);
}

// Returns 0 without a call when the window is not ours. The procedure is copied before the call,
// because the call may erase the record it came from.
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = findRecord(windowOf(window));
    if (!record || !record->procedure)
        return 0;
    WNDPROC procedure = record->procedure;
    return procedure(window, message, wParam, lParam);
}

// Both names are written so readers of either see the same text. The resulting PropertyNotify
// events reach checkCaption, which finds them equal to the record's title and stops.
void writeTitle(const WindowRecord& record)
{
    Display* d = display();
    beginErrorTrap();
    XStoreName(d, record.id, record.title.c_str());
    XChangeProperty(d, record.id, atoms().netWmName, atoms().utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(record.title.data()),
                    static_cast<int>(record.title.size()));
    endErrorTrap();
}

void handleWindowEvent(const XEvent& event)
{
    Window window = event.xany.window;
    switch (event.type) {
    case Expose:
        if (WindowRecord* record = findRecord(window))
            record->invalid = true;
        break;
    case DestroyNotify:
        // Destroyed from outside (a preview's parent went away): the procedure still hears
        // of it. Windows we destroy ourselves have no record any more by now.
        if (event.xdestroywindow.window == event.xdestroywindow.event)
            destroyRecord(event.xdestroywindow.window, false);
        break;
    case ConfigureNotify:
        if (WindowRecord* record = findRecord(event.xconfigure.window)) {
            if (record->x != event.xconfigure.x || record->y != event.xconfigure.y ||
                record->width != event.xconfigure.width || record->height != event.xconfigure.height)
                record->pacing.period = 0;   // maybe onto another monitor
            record->x = event.xconfigure.x;
            record->y = event.xconfigure.y;
            record->width = event.xconfigure.width;
            record->height = event.xconfigure.height;
            record->border = event.xconfigure.border_width;
        }
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XA_WM_NAME || event.xproperty.atom == atoms().netWmName)
            checkCaption(window, event.xproperty.atom);
        break;
    default:
        break;
    }
}

} // namespace x11

using namespace x11;

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    std::string name = windowClass->lpszClassName;
    // An empty or already registered name fails with 0, as does a missing name or procedure.
    if (name.empty() || classes.count(name))
        return 0;
    classes[name] = WindowClass{windowClass->lpfnWndProc, windowClass->hbrBackground};
    // Each successful registration gets the next value. Class lookups go by name, not by this
    // value.
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU, HINSTANCE,
                     LPVOID)
{
    if (!className)
        return nullptr;
    auto found = classes.find(className);
    if (found == classes.end())
        return nullptr;
    const WindowClass windowClass = found->second;
    Display* d = display();

    Window xParent = rootWindow();
    if (style & WS_CHILD) {
        XWindowAttributes parentAttributes;
        // A child needs a parent that exists on the server, ours or another program's.
        if (!parent || !windowGeometry(windowOf(parent), &parentAttributes))
            return nullptr;
        xParent = windowOf(parent);
        followHost(xParent);
    }

    ChosenVisual chosen = engineVisual();
    XSetWindowAttributes attributes{};
    unsigned long mask = CWColormap | CWBorderPixel | CWEventMask;
    // A colormap for the chosen visual, which may differ from the root's. It is freed below if
    // creation fails, otherwise in destroyRecord.
    attributes.colormap = XCreateColormap(d, rootWindow(), chosen.visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.event_mask = inputEventMask() | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask;
    if (windowClass.background) {
        attributes.background_pixel = pixelOf(chosen.visual, attributes.colormap, RGB(0, 0, 0));
        mask |= CWBackPixel;
    } else {
        attributes.background_pixmap = None;
        mask |= CWBackPixmap;
    }
    // A child of the desktop is no window manager's business either.
    if (isTopmostPopup(style, exStyle) || ((style & WS_CHILD) && xParent == rootWindow())) {
        attributes.override_redirect = True;
        mask |= CWOverrideRedirect;
    }
    beginErrorTrap();
    // X rejects a zero size, so a width or height of 0 or less becomes 1. The record stores the
    // same clamped values.
    Window window = XCreateWindow(d, xParent, x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                  0, chosen.depth, InputOutput, chosen.visual, mask, &attributes);
    if (endErrorTrap() || !window) {
        XFreeColormap(d, attributes.colormap);
        return nullptr;
    }

    // Both hint fields carry the class name. FindWindowA compares res_class, so it finds our
    // windows by the name given to RegisterClassA.
    std::string nameForClass = className;
    XClassHint hint{};
    hint.res_name = const_cast<char*>(nameForClass.c_str());
    hint.res_class = const_cast<char*>(nameForClass.c_str());
    XSetClassHint(d, window, &hint);
    long pid = static_cast<long>(getpid());
    XChangeProperty(d, window, atoms().netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    Atom protocols[] = {atoms().wmDeleteWindow};
    XSetWMProtocols(d, window, protocols, 1);

    // The record exists and holds the title before WM_CREATE, so calls the procedure makes while
    // being created find this window.
    WindowRecord& record = records[window];
    record.id = window;
    record.procedure = windowClass.procedure;
    record.className = className;
    record.title = windowName ? windowName : "";
    record.style = style;
    record.exStyle = exStyle;
    record.parent = xParent;
    record.visual = chosen.visual;
    record.depth = chosen.depth;
    record.colormap = attributes.colormap;
    record.x = x;
    record.y = y;
    record.width = width > 0 ? width : 1;
    record.height = height > 0 ? height : 1;
    writeTitle(record);

    HWND handle = handleOf(window);
    // The system watch starts once, at the first window that gets this far.
    if (!systemWatchStarted) {
        systemWatchStarted = true;
        startSystemWatch();
    }
    // -1 from WM_CREATE fails the creation, as in Win32. The window is destroyed with WM_DESTROY
    // first.
    if (callProcedure(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!isOwnWindow(window))
        return nullptr;   // the procedure destroyed it while being created
    letEngineHearStructure(window);
    watchAncestors(*findRecord(window));
    watchScreenChanges();
    watchStackingFor(*findRecord(window));

    if (style & WS_VISIBLE) {
        if (isTopmostPopup(style, exStyle))
            XMapRaised(d, window);
        else
            XMapWindow(d, window);
        if ((style & WS_CHILD) && xParent == rootWindow())
            XLowerWindow(d, window);   // drawn on the desktop, under every other window
        // The map must reach the server before awaitWindowManager reads the event masks and
        // takeInputFor runs.
        XSync(d, False);
        if (isTopmostPopup(style, exStyle)) {
            awaitWindowManager(window);
            takeInputFor(handle);
        }
    }
    // watchAncestors marked visibility stale above, so this reads the map state now rather than
    // waiting for an event.
    updateVisibility();
    return handle;
}

BOOL DestroyWindow(HWND window)
{
    WindowRecord* record = findRecord(windowOf(window));
    // Only our own windows, and each only once; a second call during WM_DESTROY gets FALSE.
    if (!record || record->destroying)
        return FALSE;
    destroyRecord(windowOf(window), true);
    XFlush(display());
    return TRUE;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        if (WindowRecord* record = findRecord(windowOf(window)))
            record->invalid = false;
        return 0;
    // This is how a procedure accepts a caption: checkCaption compares the record's title after
    // the call to decide whether to restore the old one.
    case WM_SETTEXT: {
        WindowRecord* record = findRecord(windowOf(window));
        if (!record)
            return FALSE;
        const char* text = reinterpret_cast<const char*>(lParam);
        record->title = text ? text : "";
        writeTitle(*record);
        return TRUE;
    }
    default:
        return 0;
    }
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName)
{
    Display* d = display();
    HWND result = nullptr;
    beginErrorTrap();
    // Top-level windows are the root's children; under a window manager the client sits
    // one level down inside its frame.
    for (Window top : childrenOf(rootWindow())) {
        if (matchesClassAndTitle(top, className, windowName)) {
            result = handleOf(top);
            break;
        }
        // A window with a class hint is a client itself, not a frame, so its children are not
        // searched. Windows without one are searched one level down.
        XClassHint hint{};
        if (XGetClassHint(d, top, &hint)) {
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            continue;
        }
        for (Window inner : childrenOf(top)) {
            if (matchesClassAndTitle(inner, className, windowName)) {
                result = handleOf(inner);
                break;
            }
        }
        if (result)
            break;
    }
    // Other programs' windows can vanish between the listing and the reads, so errors stay trapped
    // for the whole walk. The first match in bottom-to-top order wins.
    endErrorTrap();
    return result;
}

BOOL IsWindow(HWND window)
{
    if (!window)
        return FALSE;
    // Our windows are answered from the record without a round trip; a window being destroyed
    // already counts as gone.
    if (WindowRecord* record = findRecord(windowOf(window)))
        return !record->destroying;
    XWindowAttributes attributes;
    return windowGeometry(windowOf(window), &attributes) ? TRUE : FALSE;
}

BOOL SetForegroundWindow(HWND window)
{
    if (!window)
        return FALSE;
    Display* d = display();
    beginErrorTrap();
    XRaiseWindow(d, windowOf(window));
    XSetInputFocus(d, windowOf(window), RevertToParent, CurrentTime);
    int errors = endErrorTrap();
    // Raising may succeed where focusing an unmapped window does not; both were asked.
    XWindowAttributes attributes;
    // TRUE only when neither request raised an error and the window still exists.
    return windowGeometry(windowOf(window), &attributes) && errors == 0 ? TRUE : FALSE;
}

HWND GetForegroundWindow()
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    // With no focus, or focus following the pointer, there is no window to name.
    if (focus == None || focus == PointerRoot)
        return nullptr;
    return handleOf(focus);
}

HWND GetParent(HWND window)
{
    // For our windows only WS_CHILD windows have a parent here. Other programs' windows are asked
    // of the server, and a top-level one yields a null handle.
    if (WindowRecord* record = findRecord(windowOf(window)))
        return (record->style & WS_CHILD) ? handleOf(record->parent) : nullptr;
    if (!window)
        return nullptr;
    return handleOf(queryParent(windowOf(window)));
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (WindowRecord* record = rect ? findRecord(windowOf(window)) : nullptr) {
        *rect = RECT{0, 0, record->width, record->height};
        return TRUE;
    }
    XWindowAttributes attributes;
    if (!rect || !window || !windowGeometry(windowOf(window), &attributes))
        return FALSE;
    *rect = RECT{0, 0, attributes.width, attributes.height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect)
{
    // Called for every frame: our own windows cost at most one round trip (a child's
    // position on the screen follows its foreign parent, which may have moved).
    if (WindowRecord* record = rect ? findRecord(windowOf(window)) : nullptr) {
        int x = record->x, y = record->y;
        // A child of a foreign parent moves with that parent, so its screen position is asked of
        // the server. A window on the root uses its recorded outer corner plus the border, giving
        // the inside origin. Example: x 10 and border 2 give 12, so the rect spans 10 to 14 plus
        // the width.
        if (record->parent != rootWindow()) {
            Window child = 0;
            if (!XTranslateCoordinates(display(), record->id, rootWindow(), 0, 0, &x, &y, &child))
                return FALSE;
        } else {
            x += record->border;
            y += record->border;
        }
        *rect = RECT{x - record->border, y - record->border, x + record->width + record->border,
                     y + record->height + record->border};
        return TRUE;
    }
    XWindowAttributes attributes;
    if (!rect || !window || !windowGeometry(windowOf(window), &attributes))
        return FALSE;
    Window child = 0;
    int x = 0, y = 0;
    beginErrorTrap();
    XTranslateCoordinates(display(), windowOf(window), rootWindow(), 0, 0, &x, &y, &child);
    if (endErrorTrap())
        return FALSE;
    int border = attributes.border_width;
    *rect = RECT{x - border, y - border, x + attributes.width + border,
                 y + attributes.height + border};
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount)
{
    if (!text || maxCount <= 0)
        return 0;
    std::string title;
    if (WindowRecord* record = findRecord(windowOf(window))) {
        title = record->title;
    } else if (window) {
        beginErrorTrap();
        readVisibleTitle(windowOf(window), &title);
        endErrorTrap();
    }
    // At most maxCount - 1 bytes are copied and a NUL always follows. Example: "Saver" with
    // maxCount 4 gives "Sav" and returns 3.
    size_t length = std::min(title.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(text, title.data(), length);
    text[length] = '\0';
    return static_cast<int>(length);
}
