// ShellDefaultProc: what the scene does not handle. It ends the full-screen saver on user
// input and power events (always by posting WM_CLOSE, never by destroying the window),
// keeps the cursor hidden, answers the password request and the AutoPlay query, and gives
// everything else to DefWindowProcA.
#include "shell/shell.h"

#include <cstdlib>

namespace {

const uint64_t mouseMoveThreshold = 4;   // pixels, horizontal plus vertical

void postClose(HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); }

uint64_t distanceBetween(LONG a, LONG b)
{
    // In 64 bits: no overflow even between the extremes of the coordinate range.
    return static_cast<uint64_t>(std::llabs(static_cast<long long>(a) - static_cast<long long>(b)));
}

// Movements add up against the origin until one of them closes the saver.
void closeOnMouseMove(HWND window)
{
    POINT position = {0, 0};
    GetCursorPos(&position);
    uint64_t distance = distanceBetween(position.x, shellState.cursorOrigin.x) +
                        distanceBetween(position.y, shellState.cursorOrigin.y);
    if (distance > mouseMoveThreshold) {
        postClose(window);
        shellState.cursorOrigin = position;
    }
}

void closeOnPowerBroadcast(HWND window, WPARAM event, LPARAM flags)
{
    switch (event) {
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY:
    case PBT_APMRESUMEAUTOMATIC:
        if (!(flags & PBTF_APMRESUMEFROMFAILURE))
            postClose(window);
        break;
    case PBT_APMPOWERSTATUSCHANGE: {
        BYTE status = readAcLineStatus();
        if (status != shellState.lastAcLineStatus)
            postClose(window);
        shellState.lastAcLineStatus = status;
        break;
    }
    default:
        postClose(window);
        break;
    }
}

// Closing on input. Returns true with *result set when the message is answered here and
// must not reach the final step.
bool closeOnInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        postClose(window);
        break;
    case WM_MOUSEMOVE:
        closeOnMouseMove(window);
        break;
    case WM_ACTIVATEAPP:
        if (wParam == 0)
            postClose(window);
        break;
    case WM_SHOWWINDOW:
        if (wParam != 0)
            SetCursor(nullptr);
        break;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        *result = 1;
        return true;
    case WM_POWER:
        if (wParam == PWR_CRITICALRESUME)
            postClose(window);
        break;
    case WM_POWERBROADCAST:
        closeOnPowerBroadcast(window, wParam, lParam);
        break;
    default:
        break;
    }
    return false;
}

LRESULT finish(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (shellState.queryCancelAutoPlayMessage != 0 &&
        message == shellState.queryCancelAutoPlayMessage) {
        postClose(window);
        return shellState.verifyPassword ? 1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

LRESULT ShellDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (shellState.inPreview || shellState.closing)
        return finish(window, message, wParam, lParam);

    if (message == WM_CLOSE) {
        if (shellState.legacyPlatform && !verifyPasswordOnClose(window)) {
            // Refused: the saver stays, and movement is measured from here on.
            GetCursorPos(&shellState.cursorOrigin);
            return 0;
        }
        return finish(window, message, wParam, lParam);
    }

    if (message == WM_APP) {
        // The password request that verifyPasswordOnClose sends to this window.
        if (shellState.legacyPlatform)
            return shellState.verifyPassword ? shellState.verifyPassword(window) : 1;
        return finish(window, message, wParam, lParam);
    }

    if (shellState.checkingPassword)
        return finish(window, message, wParam, lParam);

    LRESULT result = 0;
    if (closeOnInput(window, message, wParam, lParam, &result))
        return result;
    return finish(window, message, wParam, lParam);
}
