// The parameters the scene's device is created with. In a file of its own so that the
// benchmark's bare engine loop can use exactly the same ones without the window procedure.
#include "scene/scene.h"

#include <irrlicht.h>

irr::SIrrlichtCreationParameters sceneDeviceParameters(HWND window)
{
    irr::SIrrlichtCreationParameters parameters;
    chooseSceneDriver(parameters);
    parameters.Bits = 32;
    parameters.Fullscreen = false;
    parameters.Stencilbuffer = false;
    parameters.Vsync = true;
    parameters.AntiAlias = sceneAntiAliasSamples;
    // The shell handles all input; without this the engine would make an input window.
    parameters.IgnoreInput = true;
    // The device draws into the saver window; on X11 the handle is the window id.
    parameters.WindowId = reinterpret_cast<void*>(window);
    return parameters;
}
