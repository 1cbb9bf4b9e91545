// Key, button and motion events to Win32 messages, without an X server.
// gtest before Xlib: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "platform/x11/x11_internal.h"

#include <X11/keysym.h>

using x11::InputMessage;

namespace {

// Masks each half to 16 bits and puts low in bits 0–15 and high in bits 16–31, so packed(10, 20)
// is 0x0014000A and a negative high such as -120 becomes 0xFF88 in the top word; the result is
// zero-extended, never sign-extended.
LPARAM packed(int low, int high) {
    return static_cast<LPARAM>((static_cast<DWORD>(low) & 0xFFFFu) |
                               ((static_cast<DWORD>(high) & 0xFFFFu) << 16));
}

// One X key event (press or release, whether the key was already down, its keysym and modifier
// state) with the Win32 message and virtual key it must yield.
struct KeyCase {
    const char* name;
    bool press;
    bool wasDown;
    unsigned long keysym;
    unsigned int state;
    UINT message;
    UINT virtualKey;
};

// Every case must produce exactly one message; keycode 38 is passed each time and must come out as
// scan code 30.
TEST(InputMapping, KeysBecomeKeyOrSystemKeyMessages) {
    // Mod1Mask in the state, or an Alt keysym itself, selects the system-key messages; keysyms
    // without a mapping, and NoSymbol, must give virtual key 0xFF.
    const KeyCase cases[] = {
        {"letter", true, false, XK_a, 0, WM_KEYDOWN, 'A'},
        {"shifted letter", true, false, XK_Q, ShiftMask, WM_KEYDOWN, 'Q'},
        {"digit", true, false, XK_7, 0, WM_KEYDOWN, '7'},
        {"letter released", false, true, XK_a, 0, WM_KEYUP, 'A'},
        {"letter with Alt held", true, false, XK_x, Mod1Mask, WM_SYSKEYDOWN, 'X'},
        {"letter released with Alt held", false, true, XK_x, Mod1Mask, WM_SYSKEYUP, 'X'},
        {"Alt itself", true, false, XK_Alt_L, 0, WM_SYSKEYDOWN, VK_MENU},
        {"right Alt", true, false, XK_Alt_R, 0, WM_SYSKEYDOWN, VK_MENU},
        {"Alt released", false, true, XK_Alt_L, Mod1Mask, WM_SYSKEYUP, VK_MENU},
        {"Control with Alt held", true, false, XK_Control_L, Mod1Mask, WM_SYSKEYDOWN, VK_CONTROL},
        {"Return", true, false, XK_Return, 0, WM_KEYDOWN, VK_RETURN},
        {"Escape", true, false, XK_Escape, 0, WM_KEYDOWN, VK_ESCAPE},
        {"space", true, false, XK_space, 0, WM_KEYDOWN, VK_SPACE},
        {"arrow", true, false, XK_Down, 0, WM_KEYDOWN, VK_DOWN},
        {"Shift", true, false, XK_Shift_R, 0, WM_KEYDOWN, VK_SHIFT},
        {"Control", true, false, XK_Control_R, ControlMask, WM_KEYDOWN, VK_CONTROL},
        {"F1", true, false, XK_F1, 0, WM_KEYDOWN, VK_F1},
        {"F12", true, false, XK_F12, 0, WM_KEYDOWN, VK_F12},
        {"keypad digit", true, false, XK_KP_3, 0, WM_KEYDOWN, VK_NUMPAD0 + 3},
        {"unmapped key", true, false, XK_adiaeresis, 0, WM_KEYDOWN, 0xFF},
        {"no keysym", true, false, NoSymbol, 0, WM_KEYDOWN, 0xFF},
        {"held key repeating", true, true, XK_b, 0, WM_KEYDOWN, 'B'},
    };
    for (const KeyCase& c : cases) {
        InputMessage out[x11::kMaxInputMessages];
        ASSERT_EQ(1, x11::keyMessages(c.press, c.wasDown, c.keysym, c.state, 38, out)) << c.name;
        EXPECT_EQ(c.message, out[0].message) << c.name;
        EXPECT_EQ(c.virtualKey, out[0].wParam) << c.name;
        DWORD bits = static_cast<DWORD>(out[0].lParam);
        // The lParam layout: repeat count 1 in the low word, scan code in bits 16–23, bit 29 only
        // for system-key messages, bit 30 copying wasDown and bit 31 set on release, so "letter
        // released" has bits 30 and 31 both set.
        EXPECT_EQ(1u, bits & 0xFFFFu) << c.name << ": repeat count";
        EXPECT_EQ(30u, (bits >> 16) & 0xFFu) << c.name << ": scan code";
        bool system = c.message == WM_SYSKEYDOWN || c.message == WM_SYSKEYUP;
        EXPECT_EQ(system, (bits >> 29 & 1u) != 0) << c.name << ": context bit";
        EXPECT_EQ(c.wasDown, (bits >> 30 & 1u) != 0) << c.name << ": previous state";
        EXPECT_EQ(!c.press, (bits >> 31 & 1u) != 0) << c.name << ": transition";
    }
}

// A count of 0 means the event yields no message, and the remaining expected fields are then not
// checked.
struct ButtonCase {
    const char* name;
    bool press;
    unsigned int button;
    WPARAM flagsBefore;
    int count;          // messages expected
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

TEST(InputMapping, ButtonsWheelAndExtraButtons) {
    // Client position (10, 20), screen position (110, 220).
    const LPARAM client = packed(10, 20);
    const LPARAM screen = packed(110, 220);
    // flagsBefore is the state before the event; a press adds its button's flag and a release
    // removes it, so "right up" with MK_RBUTTON | MK_CONTROL leaves MK_CONTROL. Buttons 4–7 press
    // as wheel steps of ±120 in the high word, with the flags in the low word and the screen
    // position; their release gives nothing. Buttons 8 and 9 carry XBUTTON1 or XBUTTON2 in the
    // high word.
    const ButtonCase cases[] = {
        {"left down", true, 1, 0, 1, WM_LBUTTONDOWN, MK_LBUTTON, client},
        {"left up", false, 1, MK_LBUTTON, 1, WM_LBUTTONUP, 0, client},
        {"middle down", true, 2, MK_SHIFT, 1, WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, client},
        {"middle up", false, 2, MK_MBUTTON, 1, WM_MBUTTONUP, 0, client},
        {"right down while left held", true, 3, MK_LBUTTON, 1, WM_RBUTTONDOWN,
         MK_LBUTTON | MK_RBUTTON, client},
        {"right up", false, 3, MK_RBUTTON | MK_CONTROL, 1, WM_RBUTTONUP, MK_CONTROL, client},
        {"wheel up", true, 4, 0, 1, WM_MOUSEWHEEL, static_cast<WPARAM>(packed(0, 120)), screen},
        {"wheel down", true, 5, MK_CONTROL, 1, WM_MOUSEWHEEL,
         static_cast<WPARAM>(packed(MK_CONTROL, -120)), screen},
        {"wheel release", false, 4, 0, 0, 0, 0, 0},
        {"wheel left", true, 6, 0, 1, WM_MOUSEHWHEEL, static_cast<WPARAM>(packed(0, -120)), screen},
        {"wheel right", true, 7, 0, 1, WM_MOUSEHWHEEL, static_cast<WPARAM>(packed(0, 120)), screen},
        {"back down", true, 8, 0, 1, WM_XBUTTONDOWN,
         static_cast<WPARAM>(packed(MK_XBUTTON1, XBUTTON1)), client},
        {"forward up", false, 9, MK_XBUTTON2, 1, WM_XBUTTONUP,
         static_cast<WPARAM>(packed(0, XBUTTON2)), client},
        {"unknown button", true, 12, 0, 0, 0, 0, 0},
    };
    for (const ButtonCase& c : cases) {
        InputMessage out[x11::kMaxInputMessages];
        // Client position (10, 20) comes first, then screen position (110, 220).
        int count = x11::buttonMessages(c.press, c.button, c.flagsBefore, 10, 20, 110, 220, out);
        ASSERT_EQ(c.count, count) << c.name;
        if (count == 0) continue;
        EXPECT_EQ(c.message, out[0].message) << c.name;
        EXPECT_EQ(c.wParam, out[0].wParam) << c.name;
        EXPECT_EQ(c.lParam, out[0].lParam) << c.name;
    }
}

TEST(InputMapping, NegativePositionsPackAsSignedWords) {
    InputMessage out[x11::kMaxInputMessages];
    ASSERT_EQ(1, x11::buttonMessages(true, 1, 0, -3, -1, 0, 0, out));
    // -3 becomes 0xFFFD in the low word and -1 becomes 0xFFFF in the high word, so the result is
    // 0xFFFFFFFD.
    EXPECT_EQ(static_cast<LPARAM>(0xFFFFFFFDu), out[0].lParam);
    EXPECT_GE(out[0].lParam, 0) << "the packed word is zero-extended, as Win32's MAKELPARAM";
}

TEST(InputMapping, MotionAsksForTheCursorBeforeTheMove) {
    HWND window = x11::handleOf(0x400007);
    InputMessage out[x11::kMaxInputMessages];
    // Motion yields two messages in order: WM_SETCURSOR with the window as wParam and HTCLIENT and
    // WM_MOUSEMOVE packed in lParam, then WM_MOUSEMOVE with the flags and the client position.
    ASSERT_EQ(2, x11::motionMessages(window, MK_LBUTTON, 640, 360, out));
    EXPECT_EQ(static_cast<UINT>(WM_SETCURSOR), out[0].message);
    EXPECT_EQ(reinterpret_cast<WPARAM>(window), out[0].wParam);
    EXPECT_EQ(packed(HTCLIENT, WM_MOUSEMOVE), out[0].lParam);
    EXPECT_EQ(static_cast<UINT>(WM_MOUSEMOVE), out[1].message);
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON), out[1].wParam);
    EXPECT_EQ(packed(640, 360), out[1].lParam);
}

TEST(InputMapping, MouseKeyFlagsFromTheXState) {
    EXPECT_EQ(0u, x11::mouseKeyFlags(0, 0));
    // Buttons 1, 2 and 3 map to the left, middle and right flags, and Shift and Control map to
    // their MK_ flags.
    EXPECT_EQ(static_cast<WPARAM>(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL),
              x11::mouseKeyFlags(Button1Mask | Button2Mask | Button3Mask | ShiftMask | ControlMask, 0));
    // With Lock and Mod1 in the state and 3 as the second argument, only the two extra-button
    // flags result.
    EXPECT_EQ(static_cast<WPARAM>(MK_XBUTTON1 | MK_XBUTTON2), x11::mouseKeyFlags(LockMask | Mod1Mask, 3));
}

} // namespace
