// The sound library's operating-system needs on Windows. Thread names need
// SetThreadDescription (Windows 10 1607 and later), looked up at run time so that the
// library imports nothing a system might lack.
#include "irrklang/os.h"

#include <windows.h>

namespace irrklang {

void nameThisThread(const char* name)
{
    typedef HRESULT(WINAPI * SetDescriptionFn)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    if (!proc)
        return;
    wchar_t wide[16];
    int i = 0;
    for (; name[i] && i < 15; ++i)
        wide[i] = static_cast<unsigned char>(name[i]);
    wide[i] = 0;
    reinterpret_cast<SetDescriptionFn>(reinterpret_cast<void (*)()>(proc))(GetCurrentThread(), wide);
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
