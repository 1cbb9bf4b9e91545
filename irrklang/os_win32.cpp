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

} // namespace irrklang
