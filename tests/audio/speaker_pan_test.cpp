// Speaker panning of positional voices for back ends without a 3D mixer: OpenAL Soft's
// stereo pair law, and constant power between ring neighbours on 5.1 and 7.1 outputs,
// which the Wine sound test cannot reach (its output is stereo).
#include "irrklang/speaker_pan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using irrklang::output::SpeakerLayout;
using irrklang::output::describeSpeakers;
using irrklang::output::maxSpeakers;
using irrklang::output::panMono;

const float side = 0.70710678f;

struct Direction {
    const char* name;
    float right, ahead;
};

const Direction ahead = {"ahead", 0, 1}, toRight = {"right", 1, 0}, toLeft = {"left", -1, 0},
                behind = {"behind", 0, -1};

void pan(const SpeakerLayout& layout, Direction where, float* gains)
{
    panMono(layout, where.right, 0, where.ahead, gains);
}

float power(const SpeakerLayout& layout, const float* gains)
{
    float sum = 0;
    for (int i = 0; i < layout.count; ++i)
        sum += gains[i] * gains[i];
    return sum;
}

TEST(SpeakerPan, StereoPairFollowsOpenAlSoft)
{
    // The levels OpenAL Soft's wave output gives for a stereo device.
    struct Case {
        Direction where;
        float left, right;
    } cases[] = {{ahead, 0.59f, 0.59f}, {toRight, 0, 1}, {toLeft, 1, 0}, {behind, 0.41f, 0.41f},
                 {{"45 right", side, side}, 0.072f, 0.996f}, {{"135 right", side, -side}, 0.083f, 0.79f}};
    const SpeakerLayout layout = describeSpeakers(0x3, 2);
    for (const Case& c : cases) {
        float gains[maxSpeakers];
        pan(layout, c.where, gains);
        EXPECT_NEAR(gains[0], c.left, 0.01f) << c.where.name;
        EXPECT_NEAR(gains[1], c.right, 0.01f) << c.where.name;
    }
    // An unknown mask on two channels is the same pair; a source above is heard centred.
    float gains[maxSpeakers];
    panMono(describeSpeakers(0, 2), 0, 1, 0, gains);
    EXPECT_NEAR(gains[0], 0.5f, 0.01f);
    EXPECT_NEAR(gains[1], 0.5f, 0.01f);
}

TEST(SpeakerPan, SurroundOutputsUseTheirSpeakers)
{
    // Channel order: FL FR FC LFE then the back or side pair, then (7.1) the side pair.
    const SpeakerLayout fiveOne = describeSpeakers(0x3F, 6);
    const SpeakerLayout sevenOne = describeSpeakers(0x63F, 8);
    struct Case {
        const char* name;
        const SpeakerLayout* layout;
        Direction where;
        float expected[maxSpeakers];
    } cases[] = {
        {"5.1 ahead", &fiveOne, ahead, {0, 0, 1, 0, 0, 0}},
        {"5.1 behind", &fiveOne, behind, {0, 0, 0, 0, side, side}},
        {"7.1 right", &sevenOne, toRight, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"7.1 left", &sevenOne, toLeft, {0, 0, 0, 0, 0, 0, 1, 0}},
        {"7.1 behind", &sevenOne, behind, {0, 0, 0, 0, side, side, 0, 0}},
    };
    for (const Case& c : cases) {
        float gains[maxSpeakers];
        pan(*c.layout, c.where, gains);
        for (int i = 0; i < c.layout->count; ++i)
            EXPECT_NEAR(gains[i], c.expected[i], 0.01f) << c.name << " channel " << i;
    }
    // Everywhere on the ring: constant power, and nothing for the low-frequency channel.
    for (const SpeakerLayout* layout : {&fiveOne, &sevenOne})
        for (int degrees = -180; degrees < 180; degrees += 7) {
            const float angle = degrees * 3.14159265f / 180;
            float gains[maxSpeakers];
            panMono(*layout, std::sin(angle), 0, std::cos(angle), gains);
            EXPECT_NEAR(power(*layout, gains), 1.0f, 0.01f) << degrees;
            EXPECT_EQ(gains[3], 0.0f) << degrees;
        }
}

TEST(SpeakerPan, MonoOutputTakesEverything)
{
    const SpeakerLayout layout = describeSpeakers(0x4, 1);
    for (Direction where : {ahead, toRight, behind}) {
        float gains[maxSpeakers];
        pan(layout, where, gains);
        EXPECT_FLOAT_EQ(gains[0], 1.0f) << where.name;
    }
}

} // namespace
