// The four groves: a 2 x 2 grid of half-scale group nodes, twelve trees each, wound
// outward in a loose spiral with random jitter. Six draws per tree, always in the order
// frame, angle, radius, yaw, scale, speed, so one seed always gives one layout.
#include "scene/scene.h"

#include "data/data_file.h"

#include <irrlicht.h>

#include <cmath>
#include <cstdlib>

using irr::core::vector3df;

namespace {

const double groupCount = 4.0;
const float groupSpacing = 42.0f;
const float groupScale = 0.5f;
const int angleStep = 30;       // degrees between the trees' sectors
const int radiusStep = 3;       // units between the trees' distance bands
const double degreesToRadians = 0.017453292519943295;

TreeDraws drawTree()
{
    TreeDraws draws;
    draws.frame = rand();
    draws.angle = rand();
    draws.radius = rand();
    draws.yaw = rand();
    draws.scale = rand();
    draws.speed = rand();
    return draws;
}

// The shared model's materials are left as they are; each tree's own copies get fog
// and alpha-tested transparency. The count is asked anew on every step.
void setTreeMaterials(irr::scene::IAnimatedMeshSceneNode* tree)
{
    for (irr::u32 m = 0; m < tree->getMaterialCount(); ++m)
        tree->getMaterial(m).FogEnable = true;
    for (irr::u32 m = 0; m < tree->getMaterialCount(); ++m)
        tree->getMaterial(m).MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
}

} // namespace

TreePlacement placeTree(int k, const TreeDraws& draws)
{
    TreePlacement tree;
    tree.frame = draws.frame % 60;
    tree.angle = draws.angle % 60 + angleStep * k;
    tree.radius = draws.radius % 40 + radiusStep * k;
    double radians = tree.angle * degreesToRadians;
    tree.x = static_cast<int>(tree.radius * std::sin(radians));   // cut toward zero
    tree.z = static_cast<int>(tree.radius * std::cos(radians));
    tree.yaw = draws.yaw % 120;
    tree.scale = static_cast<float>((draws.scale % 50) * 0.02 + 1.3);
    tree.speed = draws.speed % 8 + 3;
    return tree;
}

GroveLayout plantGroves(irr::scene::ISceneManager* sceneManager)
{
    GroveLayout layout;
    // A damaged model file is left out as a missing one is: the engine's loader trusts the
    // counts in the file, so it gets the model only once they have been checked.
    irr::scene::IAnimatedMesh* model = loadCheckedModel(sceneManager, "models/tree1.x");
    layout.gridSide = static_cast<int>(std::sqrt(groupCount));

    for (int i = 0; i < layout.gridSide; ++i) {
        for (int j = 0; j < layout.gridSide; ++j) {
            int g = i * layout.gridSide + j;
            irr::scene::ISceneNode* group = sceneManager->addEmptySceneNode(nullptr, -1);
            layout.nodes[g][0] = group;
            if (group) {
                group->setScale(vector3df(groupScale, groupScale, groupScale));
                group->setPosition(vector3df(i * groupSpacing, 0.0f, j * groupSpacing));
            }

            // Without a model the engine makes no tree, but the draws are still made, so
            // the generator ends where it would and the sound's first draw stays the same.
            int k = 0;
            for (int angleBase = 0; angleBase < 360; angleBase += angleStep, ++k) {
                irr::scene::IAnimatedMeshSceneNode* tree = nullptr;
                if (group)
                    tree = sceneManager->addAnimatedMeshSceneNode(
                        model, group, -1, vector3df(0, 0, 0), vector3df(0, 0, 0),
                        vector3df(1, 1, 1), false);
                layout.nodes[g][k + 1] = tree;

                TreePlacement placed = placeTree(k, drawTree());
                if (!tree)
                    continue;
                setTreeMaterials(tree);
                tree->setCurrentFrame(static_cast<irr::f32>(placed.frame));
                tree->setPosition(vector3df(static_cast<irr::f32>(placed.x), 0.0f,
                                            static_cast<irr::f32>(placed.z)));
                tree->setRotation(vector3df(0.0f, static_cast<irr::f32>(placed.yaw), 0.0f));
                tree->setScale(vector3df(placed.scale, placed.scale, placed.scale));
                tree->setAnimationSpeed(static_cast<irr::f32>(placed.speed));
            }
        }
    }
    return layout;
}
