// Keyboard, pointer and focus events of our windows, turned into the Win32 input messages,
// and the keyboard and pointer grabs of a full-screen window.
#include "platform/x11/x11_internal.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <time.h>

#include <bitset>

namespace x11 {

namespace {

Window keyboardGrab = None;
Window pointerGrab = None;
// Whether the application holds the focus, as last reported with WM_ACTIVATEAPP.
bool applicationActive = false;
// Extra buttons 8 and 9 (bits 0 and 1): X keeps no state bits for them.
unsigned int extraButtonsHeld = 0;
// Keys held down, by X key code, so that a repeated press reports the key as already down.
std::bitset<256> keysDown;

// XWayland knows where the pointer is only once the compositor has moved it over one of
// its windows; before that it answers with the last position it knew, which may be far
// from the real one. So under XWayland the first pointer motion after our full-screen
// window took the pointer is where we first see the pointer, and positions are reported
// relative to it: the correction makes that first position read as the last one reported
// before it, so the saver's origin for measuring movement is a position it observed.
bool awaitingObservedPointer = false;
bool pointerObserved = false;
bool reportedBeforeObserving = false;
POINT lastReportedPointer{0, 0};
POINT pointerCorrection{0, 0};

void observePointerAt(int rootX, int rootY) {
    if (!awaitingObservedPointer) return;
    awaitingObservedPointer = false;
    pointerObserved = true;
    if (!reportedBeforeObserving) return;
    pointerCorrection.x = rootX - lastReportedPointer.x;
    pointerCorrection.y = rootY - lastReportedPointer.y;
}

// Win32 packs two 16-bit values into a 32-bit word; the word is zero-extended.
DWORD packWords(int low, int high) {
    return (static_cast<DWORD>(low) & 0xFFFFu) | ((static_cast<DWORD>(high) & 0xFFFFu) << 16);
}

bool isAltKey(unsigned long keysym) {
    return keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R;
}

// True when `window` is one of ours or lies inside one of ours.
bool isWithinOwnWindow(Window window) {
    Display* connection = display();
    beginErrorTrap();
    bool own = false;
    while (window != None && window != PointerRoot) {
        if (isOwnWindow(window)) {
            own = true;
            break;
        }
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(connection, window, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root) break;
        window = parent;
    }
    endErrorTrap();
    return own;
}

bool focusIsOurs() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return isWithinOwnWindow(focus);
}

// The focus on no window at all (None, or PointerRoot with the pointer held by our grab):
// nothing else gets the keys while we hold the keyboard grab. XWayland's window managers
// put it there when the compositor has no X window of its own to focus (sway does so right
// after the saver takes the focus), and they undo any focus a client sets itself.
bool focusIsNowhereWhileGrabbed() {
    if (keyboardGrab == None || pointerGrab == None) return false;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus == None || focus == PointerRoot;
}

void reportActivation(HWND window, bool active) {
    if (applicationActive == active) return;
    applicationActive = active;
    queueInputMessage(window, WM_ACTIVATEAPP, active ? 1 : 0, 0);
}

// Once the focus is on no window, its next move (to another client's window) sends our
// window nothing; the root window hears of every focus change, so it is watched while we
// hold the keyboard.
void watchFocusOnRoot() {
    Display* connection = display();
    Window root = DefaultRootWindow(connection);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(connection, root, &attributes))
        XSelectInput(connection, root, attributes.your_event_mask | FocusChangeMask);
}

bool noteFocusChangeSeenOnRoot() {
    if (keyboardGrab != None && !focusIsOurs() && !focusIsNowhereWhileGrabbed())
        reportActivation(handleOf(keyboardGrab), false);
    return true;
}

void queueAll(HWND window, const InputMessage* messages, int count) {
    for (int i = 0; i < count; ++i)
        queueInputMessage(window, messages[i].message, messages[i].wParam, messages[i].lParam);
}

bool translateKey(const XKeyEvent& key, bool press) {
    XKeyEvent copy = key;
    unsigned long keysym = XLookupKeysym(&copy, 0);
    unsigned int code = key.keycode & 0xFFu;
    bool wasDown = keysDown[code];
    keysDown[code] = press;
    InputMessage messages[kMaxInputMessages];
    int count = keyMessages(press, wasDown, keysym, key.state, key.keycode, messages);
    queueAll(handleOf(key.window), messages, count);
    return true;
}

void noteExtraButton(unsigned int button, bool press) {
    unsigned int bit = button == 8 ? 1u : button == 9 ? 2u : 0u;
    if (press) extraButtonsHeld |= bit;
    else extraButtonsHeld &= ~bit;
}

bool translateButton(const XButtonEvent& button, bool press) {
    InputMessage messages[kMaxInputMessages];
    WPARAM flags = mouseKeyFlags(button.state, extraButtonsHeld);
    int count = buttonMessages(press, button.button, flags, button.x, button.y, button.x_root,
                               button.y_root, messages);
    noteExtraButton(button.button, press);
    queueAll(handleOf(button.window), messages, count);
    return true;
}

bool translatePointerAt(Window window, unsigned int state, int x, int y) {
    InputMessage messages[kMaxInputMessages];
    int count = motionMessages(handleOf(window), mouseKeyFlags(state, extraButtonsHeld), x, y,
                               messages);
    queueAll(handleOf(window), messages, count);
    return true;
}

bool translateFocusIn(const XFocusChangeEvent& focus) {
    // Focus moving about inside our own windows, or following the pointer, is no activation.
    if (focus.detail == NotifyPointer || focus.detail == NotifyInferior) return true;
    if (focus.mode == NotifyNormal || focus.mode == NotifyWhileGrabbed)
        reportActivation(handleOf(focus.window), true);
    return true;
}

bool translateFocusOut(const XFocusChangeEvent& focus) {
    if (focus.detail == NotifyPointer || focus.detail == NotifyInferior) return true;
    HWND window = handleOf(focus.window);
    switch (focus.mode) {
    case NotifyGrab:
        // Our own grab announces itself this way too; another client's grab takes the
        // keyboard away from us.
        if (keyboardGrab == None) reportActivation(window, false);
        break;
    case NotifyNormal:
    case NotifyWhileGrabbed:
        // Another client may set the focus even while we hold the keyboard grab; the
        // focus then sits on its window. Moves between our own windows are not a loss,
        // nor is a focus on no window while our grabs still bring us every key.
        if (!focusIsOurs() && !focusIsNowhereWhileGrabbed()) reportActivation(window, false);
        break;
    default:   // NotifyUngrab: a grab ended, the focus itself did not move
        break;
    }
    return true;
}

} // namespace

UINT virtualKeyFor(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<UINT>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<UINT>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<UINT>(keysym);
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<UINT>(VK_F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<UINT>(VK_NUMPAD0 + (keysym - XK_KP_0));
    switch (keysym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return VK_MENU;
    case XK_Pause: return VK_PAUSE;
    case XK_Caps_Lock: return VK_CAPITAL;
    case XK_Escape: return VK_ESCAPE;
    case XK_space: return VK_SPACE;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End: return VK_END;
    case XK_Home: return VK_HOME;
    case XK_Left: return VK_LEFT;
    case XK_Up: return VK_UP;
    case XK_Right: return VK_RIGHT;
    case XK_Down: return VK_DOWN;
    case XK_Insert: return VK_INSERT;
    case XK_Delete: return VK_DELETE;
    default: return 0xFF;
    }
}

WPARAM mouseKeyFlags(unsigned int state, unsigned int extraHeld) {
    WPARAM flags = 0;
    if (state & Button1Mask) flags |= MK_LBUTTON;
    if (state & Button3Mask) flags |= MK_RBUTTON;
    if (state & ShiftMask) flags |= MK_SHIFT;
    if (state & ControlMask) flags |= MK_CONTROL;
    if (state & Button2Mask) flags |= MK_MBUTTON;
    if (extraHeld & 1u) flags |= MK_XBUTTON1;
    if (extraHeld & 2u) flags |= MK_XBUTTON2;
    return flags;
}

int keyMessages(bool press, bool wasDown, unsigned long keysym, unsigned int state,
                unsigned int keycode, InputMessage* out) {
    bool system = (state & Mod1Mask) != 0 || isAltKey(keysym);
    // lParam as Win32 builds it: repeat count 1, scan code, context bit (Alt held),
    // previous-state and transition bits on release.
    DWORD scan = keycode >= 8 ? (keycode - 8) & 0xFFu : 0u;
    DWORD bits = 1u | (scan << 16);
    if (system) bits |= 1u << 29;
    if (!press || wasDown) bits |= 1u << 30;
    if (!press) bits |= 1u << 31;
    UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                         : (system ? WM_SYSKEYUP : WM_KEYUP);
    out[0] = InputMessage{message, virtualKeyFor(keysym), static_cast<LPARAM>(bits)};
    return 1;
}

int buttonMessages(bool press, unsigned int button, WPARAM flags, int x, int y, int rootX,
                   int rootY, InputMessage* out) {
    // The wheel and the horizontal wheel: one message per notch, on the press only;
    // Win32 gives their position in screen coordinates.
    if (button >= 4 && button <= 7) {
        if (!press) return 0;
        int delta = (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
        UINT message = button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
        out[0] = InputMessage{message, packWords(static_cast<int>(flags), delta),
                              static_cast<LPARAM>(packWords(rootX, rootY))};
        return 1;
    }
    UINT message = 0;
    WPARAM own = 0;
    WPARAM extra = 0;
    switch (button) {
    case 1: message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP; own = MK_LBUTTON; break;
    case 2: message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP; own = MK_MBUTTON; break;
    case 3: message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP; own = MK_RBUTTON; break;
    case 8: message = press ? WM_XBUTTONDOWN : WM_XBUTTONUP; own = MK_XBUTTON1; extra = XBUTTON1; break;
    case 9: message = press ? WM_XBUTTONDOWN : WM_XBUTTONUP; own = MK_XBUTTON2; extra = XBUTTON2; break;
    default: return 0;
    }
    // The flags describe the buttons after the event, as Win32 reports them.
    flags = press ? (flags | own) : (flags & ~own);
    out[0] = InputMessage{message, packWords(static_cast<int>(flags), static_cast<int>(extra)),
                          static_cast<LPARAM>(packWords(x, y))};
    return 1;
}

int motionMessages(HWND window, WPARAM flags, int x, int y, InputMessage* out) {
    out[0] = InputMessage{WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                          static_cast<LPARAM>(packWords(HTCLIENT, WM_MOUSEMOVE))};
    out[1] = InputMessage{WM_MOUSEMOVE, flags, static_cast<LPARAM>(packWords(x, y))};
    return 2;
}

Window pointerGrabWindow() { return pointerGrab; }

POINT reportedPointer(int rootX, int rootY) {
    if (!pointerObserved) {
        lastReportedPointer = POINT{rootX, rootY};
        reportedBeforeObserving = true;
    }
    return POINT{rootX - pointerCorrection.x, rootY - pointerCorrection.y};
}

long inputEventMask() {
    // Without this, a held key repeats as release/press pairs; Win32 repeats the press only.
    static bool autoRepeatSet = false;
    if (!autoRepeatSet) {
        autoRepeatSet = true;
        XkbSetDetectableAutoRepeat(display(), True, nullptr);
    }
    return KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
           PointerMotionMask | FocusChangeMask | EnterWindowMask | LeaveWindowMask;
}

bool translateInputEvent(const XEvent& event) {
    if ((event.type == FocusIn || event.type == FocusOut) &&
        event.xfocus.window == DefaultRootWindow(display()))
        return noteFocusChangeSeenOnRoot();
    // Only our windows have input messages; anything else is left to the core.
    if (!isOwnWindow(event.xany.window)) return false;
    switch (event.type) {
    case KeyPress: return translateKey(event.xkey, true);
    case KeyRelease: return translateKey(event.xkey, false);
    case ButtonPress: return translateButton(event.xbutton, true);
    case ButtonRelease: return translateButton(event.xbutton, false);
    case MotionNotify:
        observePointerAt(event.xmotion.x_root, event.xmotion.y_root);
        return translatePointerAt(event.xmotion.window, event.xmotion.state, event.xmotion.x,
                                  event.xmotion.y);
    case EnterNotify:
        // Win32 reports the pointer arriving over a window as a move.
        return translatePointerAt(event.xcrossing.window, event.xcrossing.state,
                                  event.xcrossing.x, event.xcrossing.y);
    case LeaveNotify: return true;
    case FocusIn: return translateFocusIn(event.xfocus);
    case FocusOut: return translateFocusOut(event.xfocus);
    default: return false;
    }
}

void sleepMilliseconds(long milliseconds) {
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void takeInputFor(HWND window) {
    Display* connection = display();
    Window target = windowOf(window);
    applyCursorTo(target);
    // Another client (a menu, a drag) may hold a grab for a moment; the window may not be
    // viewable yet. Try for about a second, then run with what we have.
    bool keyboard = false, pointer = false;
    for (int attempt = 0; attempt < 40 && !(keyboard && pointer); ++attempt) {
        if (attempt > 0) sleepMilliseconds(25);
        if (!keyboard)
            keyboard = XGrabKeyboard(connection, target, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
        if (!pointer)
            pointer = XGrabPointer(connection, target, False,
                                   static_cast<unsigned int>(kPointerGrabMask), GrabModeAsync,
                                   GrabModeAsync, None, currentGrabCursor(),
                                   CurrentTime) == GrabSuccess;
    }
    if (keyboard) {
        keyboardGrab = target;
        watchFocusOnRoot();
    }
    if (pointer) pointerGrab = target;
    if (pointer && serverIsXWayland()) awaitingObservedPointer = true;
    beginErrorTrap();
    XSetInputFocus(connection, target, RevertToParent, CurrentTime);
    XSync(connection, False);
    bool focused = endErrorTrap() == 0;
    if (focused) applicationActive = true;
}

void forgetWindowInput(HWND window) {
    Window gone = windowOf(window);
    Display* connection = display();
    if (keyboardGrab == gone) {
        XUngrabKeyboard(connection, CurrentTime);
        keyboardGrab = None;
    }
    if (pointerGrab == gone) {
        XUngrabPointer(connection, CurrentTime);
        pointerGrab = None;
    }
    forgetWindowCursor(gone);
}

} // namespace x11
