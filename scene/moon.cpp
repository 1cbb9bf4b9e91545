// The moon on its slow circle, the fixed camera aimed below it and the one dim light.
// Camera and light are placed from the moon's start position, read back from its node.
#include "scene/scene.h"

#include <irrlicht.h>

using irr::core::vector3df;

namespace {
const vector3df moonStart(350.0f, 350.0f, 0.0f);
const vector3df moonCircleCentre(0.0f, 350.0f, 0.0f);
const float moonCircleRadius = 350.0f;
const float moonRadiansPerMillisecond = 0.000001f;   // one lap in about 104.7 minutes
// Where on the circle the animator begins, in laps. The engine's circle about a downward
// axis starts at centre - (radius, 0, 0), behind the camera; half a lap on is the start
// position set above, so the moon stays in view from the first frame.
const float moonCircleStartLaps = 0.5f;
const vector3df cameraPosition(-34.5f, 12.6f, 21.6f);
const float cameraDropBelowMoon = 120.0f;
} // namespace

irr::scene::IBillboardSceneNode* addMoon()
{
    irr::scene::ISceneManager* scene = sceneState.sceneManager;
    const irr::video::SColor white(255, 255, 255, 255);
    irr::scene::IBillboardSceneNode* moon = scene->addBillboardSceneNode(
        nullptr, irr::core::dimension2df(10.0f, 10.0f), vector3df(0, 0, 0), -1, white, white);
    if (!moon)
        return nullptr;

    moon->setMaterialTexture(0, sceneState.driver->getTexture("map/moon1.png"));
    moon->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    moon->setSize(irr::core::dimension2df(60.0f, 60.0f));
    moon->setPosition(moonStart);

    irr::scene::ISceneNodeAnimator* circling = scene->createFlyCircleAnimator(
        moonCircleCentre, moonCircleRadius, moonRadiansPerMillisecond, vector3df(0, -1, 0),
        moonCircleStartLaps);
    if (circling) {
        moon->addAnimator(circling);
        circling->drop();   // the moon holds it from here on
    }
    return moon;
}

void addCamera(irr::scene::IBillboardSceneNode* moon)
{
    if (!moon)
        return;
    vector3df target = moon->getPosition();
    target.Y -= cameraDropBelowMoon;
    sceneState.camera =
        sceneState.sceneManager->addCameraSceneNode(nullptr, cameraPosition, target, -1);
}

void addMoonLight(irr::scene::IBillboardSceneNode* moon)
{
    if (!moon)
        return;
    irr::scene::ILightSceneNode* light = sceneState.sceneManager->addLightSceneNode(
        nullptr, moon->getPosition(), irr::video::SColorf(0.2f, 0.4f, 0.6f, 0.0f), 100.0f, -1);
    if (!light)
        return;

    // Only a dim bluish ambient; the creation colour's diffuse and specular go.
    irr::video::SLight data = light->getLightData();
    data.AmbientColor = irr::video::SColorf(0.1f, 0.3f, 0.4f, 1.0f);
    data.DiffuseColor = irr::video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    data.SpecularColor = irr::video::SColorf(0.0f, 0.0f, 0.0f, 1.0f);
    data.Type = irr::video::ELT_DIRECTIONAL;
    light->setLightData(data);
}
