// What the sound library's front end needs of the operating system besides sound output.
// One implementation is linked in: os_posix.cpp here, a Win32 one on Windows.
#pragma once

namespace irrklang {

// Names the calling thread for debuggers and process listings (at most 15 characters).
void nameThisThread(const char* name);

} // namespace irrklang
