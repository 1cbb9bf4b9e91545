// The engine's GLX device keeps an X connection of its own and learns its window's size
// from that connection's events.
#include "platform/x11/x11_internal.h"

#include <GL/glx.h>

namespace x11 {

void letEngineHearStructure(Window window)
{
    // The engine reads its window's size from ConfigureNotify on its own connection; for a
    // window it did not make it selects nothing, so it would keep drawing at the old size.
    Display* engine = glXGetCurrentDisplay();
    if (!engine || engine == display())
        return;
    XSelectInput(engine, window, StructureNotifyMask);
    XSync(engine, False);
}

} // namespace x11
