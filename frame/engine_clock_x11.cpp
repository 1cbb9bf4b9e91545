// The engine's step inside a frame: the device's run(), which advances its clock and reads
// only the engine's own X events (the saver window's events stay with the saver's loop).
#include "frame/render_frame.h"

#include <irrlicht.h>

bool advanceEngine(irr::IrrlichtDevice* device)
{
    return device->run();
}
