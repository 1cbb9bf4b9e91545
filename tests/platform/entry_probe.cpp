// A program on the platform's own entry point: prints what WinMain is given and sees, then
// ends with ExitProcess(-1). Something registered to run at exit must not run.
#include "platform/win32.h"

#include <cstdio>
#include <cstdlib>

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    std::atexit([] { std::fprintf(stderr, "exit processing ran\n"); });
    char module[MAX_PATH];
    GetModuleFileNameA(instance, module, MAX_PATH);
    std::printf("command line: %s\n", GetCommandLineA());
    std::printf("arguments: %s\n", commandLine);
    std::printf("module: %s\n", module);
    ExitProcess(static_cast<UINT>(-1));
}
