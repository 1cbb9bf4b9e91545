// The sky, the moon, the camera and the light, built on a null-driver device.
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using irr::core::vector3df;

namespace {

// Copies the root's children in the order they were added; the tests pick nodes by that position.
std::vector<irr::scene::ISceneNode*> rootChildren(irr::scene::ISceneManager* scene)
{
    std::vector<irr::scene::ISceneNode*> nodes;
    for (irr::scene::ISceneNode* node : scene->getRootSceneNode()->getChildren())
        nodes.push_back(node);
    return nodes;
}

// Rotation an animator adds over ten seconds of engine time, after it has settled at t0.
vector3df rotationOverTenSeconds(irr::scene::ISceneNode* node)
{
    // The first call only sets the animator's reference time, so the second call measures exactly
    // 10000 ms.
    irr::scene::ISceneNodeAnimator* animator = *node->getAnimators().begin();
    const irr::u32 t0 = 50000;
    animator->animateNode(node, t0);
    vector3df before = node->getRotation();
    animator->animateNode(node, t0 + 10000);
    return node->getRotation() - before;
}

struct LayerCase {
    const char* meshName;
    const char* texture;
    irr::video::E_MATERIAL_TYPE type;
    float side;         // tile size along X and Z
    float repeat;       // texture repeats along each side
    vector3df position;
    float degreesPerTenSeconds;
};

// Listed in the order buildSky adds the layers after the sky box, so layer i is root child i + 1.
const LayerCase layerCases[] = {
    {"Clouds", "map/cloud1.png", irr::video::EMT_TRANSPARENT_ADD_COLOR, 10000, 4,
     vector3df(3000, 200, 0), 1.0f},
    {"Clouds2", "map/cloud2.png", irr::video::EMT_TRANSPARENT_ADD_COLOR, 10000, 6,
     vector3df(3000, 300, 0), 2.0f},
    {"SkyStars", "map/stars.png", irr::video::EMT_SOLID, 5000, 16, vector3df(0, 390, 0), 0.7f},
};

} // namespace

TEST(Sky, FogIsLinearBlueGreenFromFiveToFiftyFive)
{
    NullScene null(completeDataDirectory());
    buildSky();

    irr::video::SColor colour;
    irr::video::E_FOG_TYPE type;
    float start, end, density;
    bool pixelFog, rangeFog;
    null.driver->getFog(colour, type, start, end, density, pixelFog, rangeFog);
    EXPECT_EQ(colour.color, irr::video::SColor(0, 0, 20, 30).color);
    EXPECT_EQ(type, irr::video::EFT_FOG_LINEAR);
    // Linear fog takes only start and end; density is expected to stay 0.
    EXPECT_EQ(start, 5.0f);
    EXPECT_EQ(end, 55.0f);
    EXPECT_EQ(density, 0.0f);
    EXPECT_FALSE(pixelFog);
    EXPECT_FALSE(rangeFog);
}

TEST(Sky, SkyBoxShowsTopAboveAndBelowAndLeftOnTheFourSides)
{
    NullScene null(completeDataDirectory());
    buildSky();

    std::vector<irr::scene::ISceneNode*> nodes = rootChildren(null.scene);
    ASSERT_EQ(nodes.size(), 4u);
    irr::scene::ISceneNode* box = nodes[0];
    ASSERT_EQ(box->getType(), irr::scene::ESNT_SKY_BOX);
    // The driver caches textures by path, so equal pointers show that the faces use those exact
    // files.
    irr::video::ITexture* top = null.driver->getTexture("map/top.png");
    irr::video::ITexture* side = null.driver->getTexture("map/left.png");
    ASSERT_TRUE(top && side);
    ASSERT_EQ(box->getMaterialCount(), 6u);
    // The engine's sky box keeps its faces as front, left, back, right, top, bottom.
    for (irr::u32 face = 0; face < 4; ++face)
        EXPECT_EQ(box->getMaterial(face).getTexture(0), side) << "face " << face;
    EXPECT_EQ(box->getMaterial(4).getTexture(0), top);
    EXPECT_EQ(box->getMaterial(5).getTexture(0), top);
}

TEST(Sky, LayersHaveTheirNamesMaterialsSizesPlacesAndSpeeds)
{
    NullScene null(completeDataDirectory());
    buildSky();
    std::vector<irr::scene::ISceneNode*> nodes = rootChildren(null.scene);
    ASSERT_EQ(nodes.size(), 4u);

    for (int i = 0; i < 3; ++i) {
        const LayerCase& layer = layerCases[i];
        SCOPED_TRACE(layer.meshName);
        ASSERT_EQ(nodes[i + 1]->getType(), irr::scene::ESNT_ANIMATED_MESH);
        auto* node = static_cast<irr::scene::IAnimatedMeshSceneNode*>(nodes[i + 1]);
        irr::scene::IAnimatedMesh* mesh = node->getMesh();
        // The layer mesh must be the one stored in the mesh cache under its name.
        EXPECT_EQ(mesh, null.scene->getMeshCache()->getMeshByName(layer.meshName));

        ASSERT_EQ(node->getMaterialCount(), 1u);
        const irr::video::SMaterial& material = node->getMaterial(0);
        EXPECT_EQ(material.MaterialType, layer.type);
        EXPECT_EQ(material.getTexture(0), null.driver->getTexture(layer.texture));
        EXPECT_NE(material.getTexture(0), nullptr);
        EXPECT_FALSE(material.Lighting);
        EXPECT_FALSE(material.FogEnable);

        // One flat square of the tile size, its texture repeated along each side.
        const irr::core::aabbox3df box = mesh->getBoundingBox();
        EXPECT_FLOAT_EQ(box.getExtent().X, layer.side);
        EXPECT_FLOAT_EQ(box.getExtent().Y, 0.0f);
        EXPECT_FLOAT_EQ(box.getExtent().Z, layer.side);
        irr::scene::IMeshBuffer* buffer = mesh->getMesh(0)->getMeshBuffer(0);
        // Scans every vertex for the spread of texture coordinates; for Clouds a span of 4 means
        // the texture repeats four times.
        irr::core::vector2df low = buffer->getTCoords(0), high = low;
        for (irr::u32 v = 1; v < buffer->getVertexCount(); ++v) {
            const irr::core::vector2df& uv = buffer->getTCoords(v);
            low.set(std::fmin(low.X, uv.X), std::fmin(low.Y, uv.Y));
            high.set(std::fmax(high.X, uv.X), std::fmax(high.Y, uv.Y));
        }
        EXPECT_FLOAT_EQ(high.X - low.X, layer.repeat);
        EXPECT_FLOAT_EQ(high.Y - low.Y, layer.repeat);

        EXPECT_EQ(node->getPosition(), layer.position);
        // Half a turn about X turns the plane over.
        EXPECT_EQ(node->getRotation(), vector3df(180, 0, 0));
        ASSERT_EQ(node->getAnimators().size(), 1u);
        // Degrees per 10 ms of engine time; about Y only.
        vector3df turned = rotationOverTenSeconds(node);
        EXPECT_NEAR(turned.X, 0.0f, 1e-6f);
        EXPECT_NEAR(turned.Y, layer.degreesPerTenSeconds, 1e-4f);
        EXPECT_NEAR(turned.Z, 0.0f, 1e-6f);
    }
}

TEST(Moon, StartUpPlacesMoonCameraAndLight)
{
    NullScene null(completeDataDirectory());
    irr::scene::IBillboardSceneNode* moon = addMoon();
    addCamera(moon);
    addMoonLight(moon);

    ASSERT_NE(moon, nullptr);
    // The moon hangs directly from the root, not from the sky or the camera.
    EXPECT_EQ(moon->getParent(), null.scene->getRootSceneNode());
    EXPECT_EQ(moon->getPosition(), vector3df(350, 350, 0));
    EXPECT_EQ(moon->getSize(), irr::core::dimension2df(60, 60));
    EXPECT_EQ(moon->getMaterial(0).getTexture(0), null.driver->getTexture("map/moon1.png"));
    EXPECT_NE(moon->getMaterial(0).getTexture(0), nullptr);
    EXPECT_FALSE(moon->getMaterial(0).Lighting);
    EXPECT_EQ(moon->getAnimators().size(), 1u);

    irr::scene::ICameraSceneNode* camera = sceneState.camera;
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(null.scene->getActiveCamera(), camera);
    EXPECT_EQ(camera->getPosition(), vector3df(-34.5f, 12.6f, 21.6f));
    // The camera aims at the moon's start lowered by 120: 350 → 230 here, and 200 → 80 in the next
    // test.
    EXPECT_EQ(camera->getTarget(), vector3df(350, 230, 0));

    std::vector<irr::scene::ISceneNode*> nodes = rootChildren(null.scene);
    // After the moon come the camera and then the light, so the light is the third child.
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(nodes[2]->getType(), irr::scene::ESNT_LIGHT);
    auto* light = static_cast<irr::scene::ILightSceneNode*>(nodes[2]);
    EXPECT_EQ(light->getPosition(), vector3df(350, 350, 0));
    const irr::video::SLight& data = light->getLightData();
    EXPECT_EQ(data.Type, irr::video::ELT_DIRECTIONAL);
    auto expectColour = [](const irr::video::SColorf& c, float r, float g, float b, float a) {
        EXPECT_EQ(c.r, r);
        EXPECT_EQ(c.g, g);
        EXPECT_EQ(c.b, b);
        EXPECT_EQ(c.a, a);
    };
    expectColour(data.AmbientColor, 0.1f, 0.3f, 0.4f, 1.0f);
    expectColour(data.DiffuseColor, 0, 0, 0, 1.0f);
    expectColour(data.SpecularColor, 0, 0, 0, 1.0f);
    // The radius is never changed after the light is created.
    EXPECT_EQ(data.Radius, 100.0f);   // kept from creation
}

TEST(Moon, CameraAndLightFollowAnotherStartPosition)
{
    NullScene null(completeDataDirectory());
    irr::scene::IBillboardSceneNode* moon = addMoon();
    // Moving the moon before adding the camera and light shows that both take the moon's position
    // at the moment they are added.
    moon->setPosition(vector3df(10, 200, -40));
    addCamera(moon);
    addMoonLight(moon);

    EXPECT_EQ(sceneState.camera->getTarget(), vector3df(10, 80, -40));
    EXPECT_EQ(rootChildren(null.scene).back()->getPosition(), vector3df(10, 200, -40));
}

TEST(Moon, TravelsItsCircleOnceInAbout105MinutesWhileCameraAndLightStay)
{
    NullScene null(completeDataDirectory());
    irr::scene::IBillboardSceneNode* moon = addMoon();
    addCamera(moon);
    addMoonLight(moon);
    irr::scene::ISceneNode* light = rootChildren(null.scene).back();
    irr::scene::ISceneNodeAnimator* circling = *moon->getAnimators().begin();

    // The start position (350, 350, 0) lies 350 along +X from this centre, which is the circle's
    // radius.
    const vector3df centre(0, 350, 0);
    const irr::u32 start = null.device->getTimer()->getTime();
    const double pi = 3.14159265358979;
    // The first call fixes the animator's start time, so the later offsets are measured from here.
    circling->animateNode(moon, start);
    const vector3df first = moon->getPosition() - centre;
    // The first frame leaves the moon where start-up put it, in front of the camera.
    EXPECT_NEAR(moon->getPosition().X, 350.0f, 1e-3f);
    EXPECT_NEAR(moon->getPosition().Z, 0.0f, 1e-3f);
    // Milliseconds of engine time against the expected turn in degrees and the place on the
    // circle: about the downward axis the moon goes from +X towards +Z first.
    const struct { double ms; double degrees; float x, z; } steps[] = {
        {pi / 2 * 1e6, 90, 0, 350}, {pi * 1e6, 180, -350, 0}, {1.5 * pi * 1e6, 90, 0, -350},
        {2 * pi * 1e6, 0, 350, 0}};
    // One turn takes 2π × 1e6 ms ≈ 6 283 185 ms, about 104.7 minutes. The angle is measured back
    // to the first offset, so 270° reads as 90 and a full turn reads as 0.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.ms);
        circling->animateNode(moon, start + static_cast<irr::u32>(step.ms));
        vector3df offset = moon->getPosition() - centre;
        EXPECT_NEAR(moon->getPosition().Y, 350.0f, 1e-3f);
        EXPECT_NEAR(offset.getLength(), 350.0f, 1e-2f);
        // Rounding can push the cosine just past ±1, which would make acos return NaN, so it is
        // clamped.
        double cosine = offset.dotProduct(first) / (350.0 * 350.0);
        EXPECT_NEAR(std::acos(std::fmax(-1.0, std::fmin(1.0, cosine))) * 180 / pi, step.degrees,
                    0.05);
        EXPECT_NEAR(offset.X, step.x, 0.5f);
        EXPECT_NEAR(offset.Z, step.z, 0.5f);
    }
    // One minute on, the moon has moved a little towards +Z.
    circling->animateNode(moon, start + 60000);
    // 60000 ms is 0.06 radians of turn, so Z ≈ 350 × sin 0.06 ≈ 21.
    EXPECT_NEAR(moon->getPosition().Z, 350 * std::sin(0.06), 0.05);
    // The camera and the light keep the moon's start values while it circles.
    EXPECT_EQ(sceneState.camera->getTarget(), vector3df(350, 230, 0));
    EXPECT_EQ(light->getPosition(), vector3df(350, 350, 0));
}
