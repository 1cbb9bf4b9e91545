// The one call that makes the 3D device. Kept alone in its file so that a test program can
// link its own version (one that records the parameters) in place of this one.
#include "scene/scene.h"

#include <irrlicht.h>

irr::IrrlichtDevice* createSceneDevice(const irr::SIrrlichtCreationParameters& parameters)
{
    return irr::createDeviceEx(parameters);
}
