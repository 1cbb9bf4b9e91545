// The program's entry: finds the argument tail itself, runs the shell and ends the process
// with ExitProcess so that no run-time exit processing runs.
#include "shell/shell.h"

namespace {

bool isBlankOrControl(unsigned char c) { return c >= 1 && c <= 32; }

} // namespace

LPSTR findArgumentTail(LPSTR commandLine)
{
    LPSTR position = commandLine;
    if (*position == '"') {
        // A quoted program name may hold blanks; an unclosed quote runs to the end.
        position = CharNextA(position);
        while (*position && *position != '"')
            position = CharNextA(position);
        if (*position == '"')
            ++position;
    } else if (static_cast<unsigned char>(*position) > 32) {
        while (static_cast<unsigned char>(*position) > 32)
            position = CharNextA(position);
    }
    while (isBlankOrControl(static_cast<unsigned char>(*position)))
        position = CharNextA(position);
    return position;
}

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The run-time's arguments are not used: the tail comes from the full command line.
    LPSTR tail = findArgumentTail(GetCommandLineA());
    int result = shellMain(GetModuleHandleA(nullptr), tail);
    ExitProcess(static_cast<UINT>(result));
}
