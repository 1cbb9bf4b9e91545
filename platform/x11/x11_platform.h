// Extensions of the X11 platform beyond the Win32 names: what the entry point and the
// platform's own tests need to reach. Code above the platform layer does not include this.
#pragma once

#include "platform/win32.h"

namespace x11 {

// The entry point records the process arguments; GetCommandLineA rebuilds the command line
// from them (without a record it reads /proc/self/cmdline).
void recordArguments(int argc, char** argv);
// The arguments after the program name, joined by single blanks (WinMain's command line).
LPSTR argumentsAfterProgram();

// Multisample count the engine's OpenGL device is created with; windows get the visual the
// engine will pick for it (default 4).
void setEngineSampleCount(int samples);
int engineSampleCount();

// X errors seen on any connection of the process since start (our handler keeps them quiet).
int xErrorCount();

// Catches SIGTERM, SIGINT and SIGHUP so that each ends the program as a close does (the
// loop closes its windows; a loop that does not take the close within half a second ends
// the process with status 0). Idempotent; the entry point calls it before anything else,
// the first window at the latest.
void installTerminationHandlers();

} // namespace x11
