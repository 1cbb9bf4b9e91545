// The Win32 names, types and constants that Lunmere calls, declared here for our own
// platform layer. Two implementations exist: platform/x11 (the real one, over Xlib) and
// platform/double (a scripted recorder for unit tests). Code above the platform layer
// includes only this header, never X11 or POSIX headers.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// On Windows the code calls the system itself: its headers and its C run-time (rand, srand
// and _access are the Microsoft run-time's own). Only the exception guard is ours.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#include <io.h>
#include <stdlib.h>

// Structured-exception guard: runs body(context). A hardware fault inside that no inner
// handler takes is described to UnhandledExceptionFilter; if that answers
// EXCEPTION_EXECUTE_HANDLER the guard returns TRUE (the caller's handler then runs).
// Returns FALSE when body finished. Only the calling thread is guarded: other threads'
// faults go to the system as before.
BOOL RunGuarded(void (*body)(void* context), void* context);

// Ends the calling thread's message loop (WM_QUIT with code 0) once the parent window is
// gone, however it went: destroyed, or its process ended without destroying it. FALSE
// when no watch could be started.
BOOL WatchParentWindow(HWND parent);
#else

// ---------------------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef int32_t LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef uint32_t COLORREF;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;
typedef LONG LSTATUS;
typedef DWORD REGSAM;

// Handles are distinct pointer types, as on Windows. On X11 an HWND carries the X window id.
#define LUNMERE_DECLARE_HANDLE(name) struct name##__; typedef struct name##__* name
LUNMERE_DECLARE_HANDLE(HWND);
LUNMERE_DECLARE_HANDLE(HINSTANCE);
LUNMERE_DECLARE_HANDLE(HICON);
LUNMERE_DECLARE_HANDLE(HCURSOR);
LUNMERE_DECLARE_HANDLE(HBRUSH);
LUNMERE_DECLARE_HANDLE(HDC);
LUNMERE_DECLARE_HANDLE(HMENU);
LUNMERE_DECLARE_HANDLE(HKEY);
LUNMERE_DECLARE_HANDLE(HIMC);
typedef void* HGDIOBJ;
typedef HINSTANCE HMODULE;
typedef void* HANDLE;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

typedef intptr_t (*FARPROC)();
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, uintptr_t, DWORD);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260

struct POINT { LONG x; LONG y; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus;        // 0 offline, 1 online, 255 unknown
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE SystemStatusFlag;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
};

struct OSVERSIONINFOA {           // 148 bytes, as on Windows
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    void* ExceptionAddress;
};
struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    void* ContextRecord;
};

// ---------------------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------------------
// Window messages
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_ACTIVATEAPP 0x001C
#define WM_SETCURSOR 0x0020
#define WM_POWER 0x0048
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_MOUSEHWHEEL 0x020E
#define WM_POWERBROADCAST 0x0218
#define WM_APP 0x8000

// WM_SYSCOMMAND values
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_SCREENSAVE 0xF140
#define SC_MONITORPOWER 0xF170

// WM_POWER / WM_POWERBROADCAST
#define PWR_CRITICALRESUME 3
#define PBT_APMQUERYSUSPEND 0
#define PBT_APMRESUMECRITICAL 6
#define PBT_APMRESUMESUSPEND 7
#define PBT_APMRESUMESTANDBY 8
#define PBT_APMBATTERYLOW 9
#define PBT_APMPOWERSTATUSCHANGE 10
#define PBT_APMRESUMEAUTOMATIC 18
#define PBTF_APMRESUMEFROMFAILURE 0x00000001

// Class and window styles
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_EX_TOPMOST 0x00000008u

// System metrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

// PeekMessage flags
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

// GDI
#define BLACK_BRUSH 4
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0
#define TA_TOP 0
#define TA_CENTER 6
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)(BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)((c) & 0xFF))
#define GetGValue(c) ((BYTE)(((c) >> 8) & 0xFF))
#define GetBValue(c) ((BYTE)(((c) >> 16) & 0xFF))

// MessageBox
#define MB_OK 0x00000000
#define IDOK 1

// Version, common controls, system parameters
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define ICC_TAB_CLASSES 0x00000008
#define SPI_SETSCREENSAVERRUNNING 97

// Registry
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define KEY_QUERY_VALUE 0x0001
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_MORE_DATA 234L
#define ERROR_ALREADY_EXISTS 183L
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define REG_NONE 0
#define REG_SZ 1
#define REG_BINARY 3
#define REG_DWORD 4

// Resources
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)((WORD)(i)))

// Input: hit-test codes, mouse-key flags, wheel and extra buttons, virtual keys
#define HTCLIENT 1
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040
#define WHEEL_DELTA 120
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_NUMPAD0 0x60
#define VK_F1 0x70
#define VK_F12 0x7B
#define VK_F24 0x87

// Structured exceptions
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u

// ---------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------
// The program's entry; the platform's main() calls it, as the Windows run-time does.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// kernel
LPSTR GetCommandLineA();
HMODULE GetModuleHandleA(LPCSTR moduleName);
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
BOOL SetCurrentDirectoryA(LPCSTR path);
HMODULE LoadLibraryA(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
[[noreturn]] void ExitProcess(UINT exitCode);
BOOL GetVersionExA(OSVERSIONINFOA* info);
void GetSystemTime(SYSTEMTIME* time);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status);
LONG UnhandledExceptionFilter(EXCEPTION_POINTERS* info);
// Named mutex: one per name and session (on X11: per display). A second creation of a
// name that exists returns a handle and GetLastError() gives ERROR_ALREADY_EXISTS. The
// handle is never closed; the mutex goes with the process that created it.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// With a mutex handle and no wait (0 ms): WAIT_OBJECT_0 when this process now holds the
// mutex (it was free, or is already ours), WAIT_TIMEOUT while another process holds it.
// On X11 a holder that went frees the name at once (WAIT_ABANDONED is never reported).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD GetLastError();

// Structured-exception guard: runs body(context). When a hardware fault (access violation,
// bus error, arithmetic fault, illegal instruction) happens inside, the fault is described
// to UnhandledExceptionFilter; if that answers EXCEPTION_EXECUTE_HANDLER the guard unwinds to
// here and returns TRUE (the caller's handler then runs). Returns FALSE when body finished.
BOOL RunGuarded(void (*body)(void* context), void* context);

// Ends the calling thread's message loop once the parent window is gone. An X11 child
// window goes with its parent, whoever owns it, and its own destruction ends the loop:
// nothing to watch, TRUE.
BOOL WatchParentWindow(HWND parent);

// common controls
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// user: text
LPSTR CharNextA(LPCSTR text);

// user: windows and messages
ATOM RegisterClassA(const WNDCLASSA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
UINT RegisterWindowMessageA(LPCSTR name);
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
BOOL IsWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetDesktopWindow();
HWND GetParent(HWND window);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
int GetWindowTextA(HWND window, LPSTR text, int maxCount);
int GetSystemMetrics(int index);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse, TIMERPROC timerFunc);
BOOL KillTimer(HWND window, uintptr_t id);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// user: cursor and icons
BOOL GetCursorPos(POINT* point);
HCURSOR SetCursor(HCURSOR cursor);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// gdi
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetClipBox(HDC dc, RECT* rect);
HGDIOBJ GetStockObject(int object);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);

// registry
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, HKEY* result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                         LPBYTE data, LPDWORD dataSize);
LSTATUS RegCloseKey(HKEY key);

// C run-time pieces that must behave as the Windows run-time's do.
// rand/srand: state = state * 214013 + 2531011 (mod 2^32), result (state >> 16) & 0x7FFF,
// state 1 at start. They replace the C library's own for the program's code only.
extern "C" int rand() noexcept;
extern "C" void srand(unsigned int seed) noexcept;
int _access(const char* path, int mode);   // 0 when the path exists (mode 0)
#endif // _WIN32
