// The double's end of the process. Kept apart from the rest of the double so that only a
// test program that has a WinMain (the shell's) pulls it in.
#include "platform/double/double_state.h"

#include <cstdio>
#include <cstdlib>

namespace platform_double {

namespace {
// ExitProcess unwinds to callWinMain with this; the saver's code never catches anything.
struct ProcessExit {
    int code;
};
int winMainDepth = 0;
}

int callWinMain()
{
    ++winMainDepth;
    int code;
    try {
        code = WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), 10);
    } catch (const ProcessExit& exit) {
        code = exit.code;
    }
    --winMainDepth;
    return code;
}

} // namespace platform_double

using namespace platform_double;

[[noreturn]] void ExitProcess(UINT exitCode)
{
    record("ExitProcess", nullptr, {static_cast<intptr_t>(exitCode)});
    world().exitCode = static_cast<int>(exitCode);
    if (winMainDepth > 0)
        throw ProcessExit{static_cast<int>(exitCode)};
    std::fprintf(stderr, "platform double: ExitProcess(%u) outside callWinMain\n", exitCode);
    std::abort();
}
