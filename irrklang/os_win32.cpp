// The sound library's operating-system needs on Windows.
#include "irrklang/os.h"

#include <windows.h>

namespace irrklang {

void nameThisThread(const char* name)
{
    // SetThreadDescription exists from Windows 10 1607 on: looked up, never imported.
    typedef HRESULT(WINAPI * SetDescription)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetDescription set = kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
                                      GetProcAddress(kernel, "SetThreadDescription")))
                                : nullptr;
    if (!set)
        return;
    wchar_t wide[32];
    int i = 0;
    for (; name[i] && i < 31; ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    wide[i] = 0;
    set(GetCurrentThread(), wide);
}

// A pipe is switched to non-waiting writes once (a full pipe then takes nothing and says
// so); a pipe that cannot be switched gets no debug output. Files and consoles take it.
bool writeToStdoutWithoutBlocking(const char* text, size_t length)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return true;
    if (GetFileType(out) == FILE_TYPE_PIPE) {
        static int pipeMode = 0;   // 0 not tried, 1 non-waiting, -1 refused
        if (pipeMode == 0) {
            DWORD mode = PIPE_NOWAIT;
            pipeMode = SetNamedPipeHandleState(out, &mode, nullptr, nullptr) ? 1 : -1;
        }
        if (pipeMode < 0)
            return true;
    }
    DWORD written = 0;
    if (!WriteFile(out, text, static_cast<DWORD>(length), &written, nullptr))
        return true;
    return written > 0 || length == 0;
}

} // namespace irrklang
