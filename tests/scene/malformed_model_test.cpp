// Damaged and crafted tree models: each is either loaded or left out as a missing model
// is, refused by the check meant for its damage, and the scene around it is built and drawn. (The same cases run through the real
// saver in malformed_data.sh.)
#include "malformed_models.h"
#include "scene_fixture.h"

#include "data/data_file.h"
#include "data/x_model_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int treeCount(const GroveLayout& layout)
{
    int trees = 0;
    for (int g = 0; g < 4; ++g)
        for (int slot = 1; slot <= 12; ++slot)
            trees += layout.nodes[g][slot] != nullptr;
    return trees;
}

} // namespace

TEST(MalformedModel, EveryCaseLoadsOrIsLeftOutAndTheSceneStillDraws)
{
    for (const MalformedModel& model : malformedModels()) {
        SCOPED_TRACE(model.name);
        const std::string directory = makeTempDirectory() + "/data";
        ASSERT_TRUE(makeMalformedModelData(model, LUNMERE_MODEL_DIR, directory));
        // The guard refuses the case for its own reason, not because another check
        // happens to catch the damage too.
        std::string bytes;
        const char* verdict = readCheckedModel((directory + "/models/tree1.x").c_str(), bytes);
        if (model.outcome != MalformedModel::either) {
            EXPECT_EQ(std::string(verdict ? verdict : "accepted"),
                      std::string(model.verdict ? model.verdict : "accepted"));
        }

        NullScene null(directory);
        guardDataFiles(null.device->getFileSystem());   // as the start-up does
        srand(3);
        GroveLayout layout = plantGroves(null.scene);
        const int trees = treeCount(layout);
        if (model.outcome == MalformedModel::loads)
            EXPECT_EQ(trees, 48);
        else if (model.outcome == MalformedModel::refused)
            EXPECT_EQ(trees, 0);
        else
            EXPECT_TRUE(trees == 0 || trees == 48) << trees;
        // The four groups stand either way, and the draws are made as with the trees.
        for (int g = 0; g < 4; ++g)
            EXPECT_NE(layout.nodes[g][0], nullptr);
        const int nextDraw = rand();
        srand(3);
        for (int n = 0; n < 288; ++n)
            rand();
        EXPECT_EQ(nextDraw, rand());

        null.driver->beginScene(true, true, irr::video::SColor(0));
        null.scene->drawAll();
        null.driver->endScene();
    }
}

// Small files: the header and its line end are needed, a number must not be the file's
// last byte, and a value the engine's float reader makes infinite is refused.
TEST(MalformedModel, ShortFilesAroundTheHeader)
{
    const struct { const char* text; bool safe; } cases[] = {
        {"", false},
        {"xof 0303txt 0032", false},        // no whitespace at the end
        {"xof 0303txt 003\n", false},
        {"xof 0303txt 0032\n", true},
        {"xof 0303bzip0032\n", false},
        {"xof 0303txt 0032\nMesh {\n", false},
        {"xof 0303txt 0032\nMesh { 1; 0;0;0;; 0;; }\n", true},
        {"xof 0303txt 0032\nMesh { 1; 0;0;1e39;; 0;; }\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text(c.text);
        EXPECT_EQ(xModelIsSafeToLoad(text.data(), text.size()), c.safe);
    }
}
