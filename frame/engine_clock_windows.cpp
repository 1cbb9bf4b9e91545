// The engine's step inside a frame. run() would pump the thread's whole message queue and
// hand the saver window's messages to the engine's procedure (keys, mouse, WM_QUIT), so
// only the engine's clock advances and every message stays with the saver's loop.
// Asking for the queue's state lets the system move pending input into the queue first:
// Wine reads its X events only then, or after some hundred messages, and the saver's loop
// always has a paint request to get.
#include "frame/render_frame.h"

#include <irrlicht.h>

bool advanceEngine(irr::IrrlichtDevice* device)
{
    device->getTimer()->tick();
    GetQueueStatus(QS_INPUT);
    return true;
}
