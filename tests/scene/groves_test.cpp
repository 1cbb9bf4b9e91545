// The groves: the worked placements, the order of the 288 draws, the node layout and
// the tree materials, on a null-driver device with a small two-material tree model.
#include "scene_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using irr::core::vector3df;

namespace {

// Replays the rand() sequence that plantGroves sees after srand(seed), so each tree can be checked
// against its own six draws.
std::vector<int> drawsFromSeed(unsigned seed, int count)
{
    srand(seed);
    std::vector<int> draws;
    for (int n = 0; n < count; ++n)
        draws.push_back(rand());
    return draws;
}

irr::scene::IAnimatedMeshSceneNode* tree(const GroveLayout& layout, int g, int k)
{
    // Slot 0 of each group holds the group node and the trees follow in slots 1 to 12, hence k +
    // 1; the cast takes each tree slot to hold an animated mesh node.
    return static_cast<irr::scene::IAnimatedMeshSceneNode*>(layout.nodes[g][k + 1]);
}

} // namespace

TEST(Groves, PlaceTreeMatchesTheWorkedExamples)
{
    const struct {
        int k;
        TreeDraws draws;
        TreePlacement expected;
    } cases[] = {
        // Second tree of a group: the full worked example.
        {1, {125, 159, 83, 250, 55, 30}, {5, 69, 6, 5, 2, 10, 1.4f, 9}},
        // Both products are cut toward zero: -6.16 and -16.9, not -7 and -17.
        {6, {0, 20, 0, 0, 0, 0}, {0, 200, 18, -6, -16, 0, 1.3f, 3}},
        // The first tree without angle jitter stands on the group's +Z axis.
        {0, {59, 60, 39, 119, 49, 7}, {59, 0, 39, 0, 39, 119, 2.28f, 10}},
        // The last tree at the top of every jitter.
        {11, {32767, 32759, 32759, 32759, 32749, 32767}, {7, 389, 72, 34, 62, 119, 2.28f, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        // placeTree depends only on k and the six draws, so each row checks every field of one
        // placement with no scene at all.
        TreePlacement p = placeTree(c.k, c.draws);
        EXPECT_EQ(p.frame, c.expected.frame);
        EXPECT_EQ(p.angle, c.expected.angle);
        EXPECT_EQ(p.radius, c.expected.radius);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.z, c.expected.z);
        EXPECT_EQ(p.yaw, c.expected.yaw);
        EXPECT_EQ(p.scale, c.expected.scale);
        EXPECT_EQ(p.speed, c.expected.speed);
    }
}

TEST(Groves, TreesTakeTheirDrawsInOrderAndStandInTheirGroups)
{
    NullScene null(completeDataDirectory());
    const unsigned seed = 417;
    // One draw more than the groves use: 4 groups x 12 trees x 6 draws is 288, and the 289th is
    // the value rand() must give right after plantGroves.
    const std::vector<int> draws = drawsFromSeed(seed, 289);

    srand(seed);
    GroveLayout layout = plantGroves(null.scene);
    // If plantGroves took one draw too many or too few, the next rand() would not match
    // draws[288].
    EXPECT_EQ(rand(), draws[288]) << "exactly 288 draws";

    ASSERT_EQ(layout.gridSide, 2);
    // gridSide 2 gives a 2x2 grid of groups 42 units apart, walked with X as the outer index and Z
    // as the inner one.
    const vector3df centres[4] = {{0, 0, 0}, {0, 0, 42}, {42, 0, 0}, {42, 0, 42}};
    for (int g = 0; g < 4; ++g) {
        irr::scene::ISceneNode* group = layout.nodes[g][0];
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->getType(), irr::scene::ESNT_EMPTY);
        EXPECT_EQ(group->getParent(), null.scene->getRootSceneNode());
        EXPECT_EQ(group->getPosition(), centres[g]);
        EXPECT_EQ(group->getScale(), vector3df(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(group->getRotation(), vector3df(0, 0, 0));
        // The group's absolute transform is brought up to date first, so the trees' absolute
        // positions below are computed from it.
        group->updateAbsolutePosition();

        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(testing::Message() << "g " << g << " k " << k);
            irr::scene::IAnimatedMeshSceneNode* t = tree(layout, g, k);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->getParent(), group);
            // Groups consume 72 draws each and trees 6 each, in order, so tree k of group g starts
            // at draw 72g + 6k; for example, g 2, k 1 starts at draw 150.
            const int* d = &draws[72 * g + 6 * k];
            TreePlacement p = placeTree(k, {d[0], d[1], d[2], d[3], d[4], d[5]});
            EXPECT_EQ(t->getFrameNr(), static_cast<float>(p.frame));
            EXPECT_EQ(t->getPosition(), vector3df(p.x, 0, p.z));
            EXPECT_EQ(t->getRotation(), vector3df(0, p.yaw, 0));
            EXPECT_EQ(t->getScale(), vector3df(p.scale, p.scale, p.scale));
            // The animation speed is compared as a float after the conversion from placeTree's
            // integer speed.
            EXPECT_FLOAT_EQ(t->getAnimationSpeed(), static_cast<float>(p.speed));
            t->updateAbsolutePosition();
            // The group's 0.5 scale halves each tree's local offset before adding the centre, so a
            // local x of 5 in group 2 gives 42 + 2.5.
            EXPECT_NEAR(t->getAbsolutePosition().X, centres[g].X + 0.5f * p.x, 1e-4f);
            EXPECT_NEAR(t->getAbsolutePosition().Z, centres[g].Z + 0.5f * p.z, 1e-4f);
            EXPECT_EQ(t->getAbsolutePosition().Y, 0.0f);
        }
    }
    // The worked example's local (5, 0, 2) in group 2 lands at (44.5, 0, 1).
    vector3df world(5, 0, 2);
    // Group 2 has its centre at (42, 0, 0): X is 42 + 0.5*5 = 44.5 and Z is 0 + 0.5*2 = 1.
    layout.nodes[2][0]->getAbsoluteTransformation().transformVect(world);
    EXPECT_EQ(world, vector3df(44.5f, 0, 1));
}

TEST(Groves, SameSeedGivesTheSameGroves)
{
    NullScene null(completeDataDirectory());
    // Reseeding before each planting starts the three layouts from known points in the sequence;
    // all three are planted into the same scene.
    srand(3);
    GroveLayout first = plantGroves(null.scene);
    srand(3);
    GroveLayout second = plantGroves(null.scene);
    srand(4);
    GroveLayout other = plantGroves(null.scene);

    int differing = 0;
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 12; ++k) {
            auto* a = tree(first, g, k);
            auto* b = tree(second, g, k);
            auto* c = tree(other, g, k);
            EXPECT_EQ(a->getPosition(), b->getPosition());
            EXPECT_EQ(a->getRotation(), b->getRotation());
            EXPECT_EQ(a->getScale(), b->getScale());
            EXPECT_EQ(a->getFrameNr(), b->getFrameNr());
            EXPECT_FLOAT_EQ(a->getAnimationSpeed(), b->getAnimationSpeed());
            // Only positions are compared with the seed-4 layout, which is enough to tell the two
            // draw sequences apart.
            differing += a->getPosition() != c->getPosition();
        }
    // More than half of the 48 trees must move with another seed; up to 24 chance matches are
    // tolerated.
    EXPECT_GT(differing, 24);
}

TEST(Groves, EveryTreeMaterialIsFoggedAndAlphaTestedButTheSharedModelIsNot)
{
    NullScene null(completeDataDirectory());
    srand(0);
    GroveLayout layout = plantGroves(null.scene);

    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 12; ++k) {
            auto* t = tree(layout, g, k);
            // The test's tree model carries two materials, so each tree node must expose exactly
            // two.
            ASSERT_EQ(t->getMaterialCount(), 2u);
            for (irr::u32 m = 0; m < 2; ++m) {
                EXPECT_TRUE(t->getMaterial(m).FogEnable);
                EXPECT_EQ(t->getMaterial(m).MaterialType,
                          irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF);
            }
        }
    // Frame 0 of the shared animated mesh: its buffers must still hold the solid, unfogged
    // materials, which shows the fog and alpha test were set on the nodes rather than on the model
    // they share.
    irr::scene::IMesh* model = tree(layout, 0, 0)->getMesh()->getMesh(0);
    for (irr::u32 b = 0; b < model->getMeshBufferCount(); ++b) {
        EXPECT_FALSE(model->getMeshBuffer(b)->getMaterial().FogEnable);
        EXPECT_EQ(model->getMeshBuffer(b)->getMaterial().MaterialType, irr::video::EMT_SOLID);
    }
}
