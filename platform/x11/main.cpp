// The process entry: what the Windows run-time does before it calls WinMain.
#include "platform/win32.h"
#include "platform/x11/x11_internal.h"

#include <malloc.h>

namespace {

// The GL driver allocates blocks of about 1 MiB on some frames and frees them a frame or
// a few later. glibc would map each one afresh and unmap it on free (its adaptive mmap
// threshold never covers an aligned block of the size that raised it), so over a long run
// the resident size stepped up and down by 1 MiB and each such frame zeroed new pages.
// Blocks below 4 MiB come from the heap instead, and up to 4 MiB free at its top is kept
// for reuse: the saver's resident size stays flat. Larger blocks (frame buffers) are
// still mapped on their own.
void keepFrameSizedBlocksInTheHeap()
{
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
}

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
    keepFrameSizedBlocksInTheHeap();
    x11::recordArguments(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, x11::argumentsAfterProgram(), 1);
}
