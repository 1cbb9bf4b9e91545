// The engine's step inside a frame. On X11 that is the device's run(), which reads only
// the engine's own X events. On Windows run() would pump the thread's whole message queue
// and hand the saver window's messages to the engine's procedure (keys, mouse, WM_QUIT),
// so there only the engine's clock advances and every message stays with the saver's loop.
#include "frame/render_frame.h"

#include <irrlicht.h>

bool advanceEngine(irr::IrrlichtDevice* device)
{
#ifdef _WIN32
    device->getTimer()->tick();
    return true;
#else
    return device->run();
#endif
}
