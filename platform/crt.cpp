// The pieces of the Windows C run-time that the saver relies on bit for bit, shared by the
// X11 platform and the test double.
#include "platform/win32.h"

#include <unistd.h>

namespace {
uint32_t randomState = 1;   // the run-time's generator starts at 1
}

extern "C" int rand() noexcept
{
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7FFF);
}

extern "C" void srand(unsigned int seed) noexcept
{
    randomState = seed;
}

int _access(const char* path, int mode)
{
    // Windows' mode 0 asks for existence only, as POSIX F_OK does.
    return access(path, mode == 0 ? F_OK : R_OK) == 0 ? 0 : -1;
}

LPSTR CharNextA(LPCSTR text)
{
    // Single-byte code page: one byte per character; the terminator is not passed.
    return const_cast<LPSTR>(*text ? text + 1 : text);
}
