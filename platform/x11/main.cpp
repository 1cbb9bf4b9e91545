// The process entry: what the Windows run-time does before it calls WinMain.
#include "platform/win32.h"
#include "platform/x11/x11_platform.h"

int main(int argc, char** argv)
{
    x11::recordArguments(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, x11::argumentsAfterProgram(), 1);
}
