// The scene's driver on X11: OpenGL through GLX.
#include "scene/scene.h"

#include <irrlicht.h>

void chooseSceneDriver(irr::SIrrlichtCreationParameters& parameters)
{
    parameters.DriverType = irr::video::EDT_OPENGL;
}
