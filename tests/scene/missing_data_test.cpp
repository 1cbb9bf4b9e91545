// Missing or unreadable data files leave just their piece out of the scene.
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(MissingData, EmptyOrCorruptDataDirectoryStillBuildsEveryOtherPiece)
{
    const struct { const char* what; std::string directory; } cases[] = {
        {"no files", makeTempDirectory()},
        {"truncated images, garbage model", corruptDataDirectory()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NullScene null(c.directory);
        buildSky();
        irr::scene::IBillboardSceneNode* moon = addMoon();
        addCamera(moon);
        srand(9);
        GroveLayout layout = plantGroves(null.scene);
        const int nextDraw = rand();
        addMoonLight(moon);

        std::vector<irr::scene::ISceneNode*> nodes;
        for (irr::scene::ISceneNode* node : null.scene->getRootSceneNode()->getChildren())
            nodes.push_back(node);
        ASSERT_EQ(nodes.size(), 11u);   // sky box, 3 layers, moon, camera, 4 groups, light
        for (int layer = 1; layer <= 3; ++layer)
            EXPECT_EQ(nodes[layer]->getMaterial(0).getTexture(0), nullptr);
        EXPECT_EQ(moon->getMaterial(0).getTexture(0), nullptr);
        EXPECT_NE(sceneState.camera, nullptr);
        EXPECT_EQ(nodes[10]->getType(), irr::scene::ESNT_LIGHT);

        // The groups stand empty, and the draws are made as if the trees were there.
        for (int g = 0; g < 4; ++g) {
            ASSERT_NE(layout.nodes[g][0], nullptr);
            EXPECT_TRUE(layout.nodes[g][0]->getChildren().empty());
            for (int slot = 1; slot <= 12; ++slot)
                EXPECT_EQ(layout.nodes[g][slot], nullptr);
        }
        srand(9);
        for (int n = 0; n < 288; ++n)
            rand();
        EXPECT_EQ(nextDraw, rand());

        // The scene still draws.
        null.driver->beginScene(true, true, irr::video::SColor(0));
        null.scene->drawAll();
        null.driver->endScene();
    }
}
