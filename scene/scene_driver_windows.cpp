// The scene's driver on Windows: Direct3D 9.
#include "scene/scene.h"

#include <irrlicht.h>

void chooseSceneDriver(irr::SIrrlichtCreationParameters& parameters)
{
    parameters.DriverType = irr::video::EDT_DIRECT3D9;
}
