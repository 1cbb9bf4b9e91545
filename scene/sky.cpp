// The sky: fog, the sky box, two turning cloud layers and a turning star layer.
#include "scene/scene.h"

#include <irrlicht.h>

using irr::core::dimension2df;
using irr::core::dimension2du;
using irr::core::vector3df;

namespace {

struct SkyLayer {
    const char* meshName;
    const char* texture;
    irr::video::E_MATERIAL_TYPE materialType;
    bool writesLighting;      // the second cloud layer keeps the first one's setting
    dimension2df tileSize;
    dimension2df textureRepeat;
    vector3df position;
    bool positionFirst;       // the star layer is placed before it is turned over
    vector3df rotationSpeed;
};

const SkyLayer skyLayers[] = {
    {"Clouds", "map/cloud1.png", irr::video::EMT_TRANSPARENT_ADD_COLOR, true,
     dimension2df(10000.0f, 10000.0f), dimension2df(4.0f, 4.0f),
     vector3df(3000.0f, 200.0f, 0.0f), false, vector3df(0.0f, 0.001f, 0.0f)},
    {"Clouds2", "map/cloud2.png", irr::video::EMT_TRANSPARENT_ADD_COLOR, false,
     dimension2df(10000.0f, 10000.0f), dimension2df(6.0f, 6.0f),
     vector3df(3000.0f, 300.0f, 0.0f), false, vector3df(0.0f, 0.002f, 0.0f)},
    {"SkyStars", "map/stars.png", irr::video::EMT_SOLID, true,
     dimension2df(5000.0f, 5000.0f), dimension2df(16.0f, 16.0f),
     vector3df(0.0f, 390.0f, 0.0f), true, vector3df(0.0f, 0.0007f, 0.0f)},
};

// One flat, upside-down square of repeated texture that turns slowly about the vertical.
// The material is shared between the layers; the engine copies it into each mesh.
void addSkyLayer(const SkyLayer& layer, irr::video::SMaterial& material)
{
    irr::video::IVideoDriver* driver = sceneState.driver;
    irr::scene::ISceneManager* scene = sceneState.sceneManager;

    material.setTexture(0, driver->getTexture(layer.texture));
    if (layer.writesLighting)
        material.Lighting = false;
    material.MaterialType = layer.materialType;

    irr::scene::IAnimatedMesh* mesh =
        scene->addHillPlaneMesh(layer.meshName, layer.tileSize, dimension2du(1, 1), &material,
                                0.0f, dimension2df(1.0f, 1.0f), layer.textureRepeat);
    if (!mesh)
        return;
    irr::scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(
        mesh, nullptr, -1, vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(1, 1, 1), false);
    if (!node)
        return;

    const vector3df upsideDown(180.0f, 0.0f, 0.0f);
    if (layer.positionFirst) {
        node->setPosition(layer.position);
        node->setRotation(upsideDown);
    } else {
        node->setRotation(upsideDown);
        node->setPosition(layer.position);
    }

    irr::scene::ISceneNodeAnimator* turning = scene->createRotationAnimator(layer.rotationSpeed);
    if (turning) {
        node->addAnimator(turning);
        turning->drop();   // the node holds it from here on
    }
}

} // namespace

void buildSky()
{
    irr::video::IVideoDriver* driver = sceneState.driver;
    driver->setFog(irr::video::SColor(0, 0, 20, 30), irr::video::EFT_FOG_LINEAR, 5.0f, 55.0f,
                   0.0f, false, false);

    irr::video::ITexture* back = driver->getTexture("map/left.png");
    irr::video::ITexture* front = driver->getTexture("map/left.png");
    irr::video::ITexture* right = driver->getTexture("map/left.png");
    irr::video::ITexture* left = driver->getTexture("map/left.png");
    irr::video::ITexture* bottom = driver->getTexture("map/top.png");
    irr::video::ITexture* top = driver->getTexture("map/top.png");
    sceneState.sceneManager->addSkyBoxSceneNode(top, bottom, left, right, front, back,
                                                nullptr, -1);

    irr::video::SMaterial material;
    for (const SkyLayer& layer : skyLayers)
        addSkyLayer(layer, material);
}
