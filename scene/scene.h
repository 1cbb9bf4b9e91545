// The scene: its window procedure, the start-up in its fixed order, and the pieces of the
// night scene (sky, moon, camera, light, groves).
#pragma once

#include "platform/win32.h"
#include "scene/scene_state.h"

namespace irr {
struct SIrrlichtCreationParameters;
namespace core { template <class T> class dimension2d; template <class T> class vector3d; }
namespace scene { class IBillboardSceneNode; class IAnimatedMeshSceneNode; }
}

LRESULT SceneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void cutAtLastBackslash(char* path);

// Creates the 3D device. Its own file, so that tests can link a version that records the
// parameters and hands back a null-driver device (or none).
irr::IrrlichtDevice* createSceneDevice(const irr::SIrrlichtCreationParameters& parameters);
// The device parameters for a device that draws into `window` (null: its own window).
irr::SIrrlichtCreationParameters sceneDeviceParameters(HWND window);
// Sets the platform's driver in `parameters` (scene_driver_<platform>.cpp).
void chooseSceneDriver(irr::SIrrlichtCreationParameters& parameters);

// Sky
void buildSky();

// Moon, camera, light
irr::scene::IBillboardSceneNode* addMoon();
void addCamera(irr::scene::IBillboardSceneNode* moon);
void addMoonLight(irr::scene::IBillboardSceneNode* moon);

// Groves
struct GroveLayout {
    irr::scene::ISceneNode* nodes[4][13] = {};   // slot 0: group node, 1..12: its trees
    int gridSide = 0;
};
GroveLayout plantGroves(irr::scene::ISceneManager* sceneManager);

// Multisampling of the device: a sample count (1 would mean none). The X11 platform picks
// the window's visual to match it.
constexpr unsigned char sceneAntiAliasSamples = 4;

// One tree's six random draws, in the order they are made, and what they turn into.
struct TreeDraws {
    int frame, angle, radius, yaw, scale, speed;   // plain rand() results
};
struct TreePlacement {
    int frame;        // start frame, 0..59
    int angle;        // degrees from +Z toward +X
    int radius;       // local units from the group's centre
    int x, z;         // local position, cut toward zero
    int yaw;          // degrees about Y
    float scale;      // on all three axes
    int speed;        // frames per second
};
TreePlacement placeTree(int k, const TreeDraws& draws);
