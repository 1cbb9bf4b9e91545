// What the sound library's front end needs of the operating system besides sound output.
// One implementation is linked in: os_posix.cpp here, a Win32 one on Windows.
#pragma once

#include <cstddef>

namespace irrklang {

// Names the calling thread for debuggers and process listings (at most 15 characters).
void nameThisThread(const char* name);

// Writes one line of debug output to standard output if that can be done without waiting
// (a pipe that nobody reads must never hold up the caller). False when it could not be
// written now and is worth another try later; true when it was written, or when standard
// output is closed or broken and the line is dropped.
bool writeToStdoutWithoutBlocking(const char* text, size_t length);

} // namespace irrklang
