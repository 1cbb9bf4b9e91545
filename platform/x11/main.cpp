// The process entry: what the Windows run-time does before it calls WinMain.
#include "platform/win32.h"
#include "platform/x11/x11_platform.h"

namespace {

// Runs before every library's initialisers and before main: a termination signal at any
// point of the start-up ends the program as a close does, never by the signal's default
// action.
void installTerminationHandlersFirst(int, char**, char**)
{
    x11::installTerminationHandlers();
}

__attribute__((section(".preinit_array"), used)) void (*const earlyStart)(int, char**, char**) =
    installTerminationHandlersFirst;

} // namespace

int main(int argc, char** argv)
{
    x11::recordArguments(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, x11::argumentsAfterProgram(), 1);
}
