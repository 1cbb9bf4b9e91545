// Speaker panning for positional voices: OpenAL Soft's law, see speaker_pan.h.
#include "irrklang/speaker_pan.h"

#include <algorithm>
#include <cmath>

namespace irrklang {
namespace output {

namespace {

const float pi = 3.14159265f;

float degrees(float value) { return value * pi / 180.0f; }

// Windows' speaker bits, in the order of the channels they name.
enum : uint32_t {
    FRONT_LEFT = 0x1, FRONT_RIGHT = 0x2, FRONT_CENTER = 0x4, LOW_FREQUENCY = 0x8,
    BACK_LEFT = 0x10, BACK_RIGHT = 0x20, FRONT_LEFT_OF_CENTER = 0x40,
    FRONT_RIGHT_OF_CENTER = 0x80, BACK_CENTER = 0x100, SIDE_LEFT = 0x200, SIDE_RIGHT = 0x400,
};

// The direction of a speaker, if it is one of the horizontal ring. Side speakers stand at
// 90 degrees when there are back speakers too (7.1), at 110 otherwise (5.1); back ones at
// 150 beside side speakers, at 110 without them.
bool speakerAngle(uint32_t bit, uint32_t mask, float* angle)
{
    const bool sides = (mask & (SIDE_LEFT | SIDE_RIGHT)) != 0;
    const bool backs = (mask & (BACK_LEFT | BACK_RIGHT)) != 0;
    switch (bit) {
    case FRONT_LEFT: *angle = degrees(-30); return true;
    case FRONT_RIGHT: *angle = degrees(30); return true;
    case FRONT_CENTER: *angle = 0; return true;
    case FRONT_LEFT_OF_CENTER: *angle = degrees(-15); return true;
    case FRONT_RIGHT_OF_CENTER: *angle = degrees(15); return true;
    case BACK_LEFT: *angle = degrees(sides ? -150 : -110); return true;
    case BACK_RIGHT: *angle = degrees(sides ? 150 : 110); return true;
    case BACK_CENTER: *angle = pi; return true;
    case SIDE_LEFT: *angle = degrees(backs ? -90 : -110); return true;
    case SIDE_RIGHT: *angle = degrees(backs ? 90 : 110); return true;
    default: return false;   // the low-frequency channel, height speakers
    }
}

// OpenAL Soft widens the front half for a speaker pair: 60 degrees off centre are already
// full side.
float widenFront(float azimuth)
{
    const float size = std::fabs(azimuth);
    if (size > pi * 0.5f)
        return azimuth;
    return std::copysign(std::min(size * 1.5f, pi * 0.5f), azimuth);
}

// First-order ambisonic decode to a speaker pair (OpenAL Soft's stereo decoder): an
// omnidirectional half, the left-right figure of eight, and a little front weighting.
void panPair(float right, float up, float ahead, float* gains)
{
    const float horizontal = std::sqrt(right * right + ahead * ahead);
    float toRight = 0, toFront = 0;
    if (horizontal > 0) {
        const float azimuth = widenFront(std::atan2(right, ahead));
        toRight = std::sin(azimuth) * horizontal;
        toFront = std::cos(azimuth) * horizontal;
    }
    (void)up;   // the pair has no height: elevation only shortens the horizontal part
    gains[0] = std::max(0.0f, 0.5f - 0.5f * toRight + 0.09f * toFront);
    gains[1] = std::max(0.0f, 0.5f + 0.5f * toRight + 0.09f * toFront);
}

// Constant power between the two ring speakers on either side of the direction. A source
// at the listener (no direction) is spread evenly over the ring.
void panRing(const SpeakerLayout& layout, float right, float ahead, float* gains)
{
    int ring = 0;
    for (int i = 0; i < layout.count; ++i)
        ring += layout.hasAngle[i];
    if (ring == 0)
        return;
    if (right == 0 && ahead == 0) {
        for (int i = 0; i < layout.count; ++i)
            gains[i] = layout.hasAngle[i] ? 1.0f / std::sqrt(static_cast<float>(ring)) : 0.0f;
        return;
    }
    const float azimuth = std::atan2(right, ahead);
    // The nearest speaker clockwise (to the right) of the direction and the nearest
    // counter-clockwise, measured as angles from the direction in (0, 2 pi].
    int before = -1, after = -1;
    float toBefore = 0, toAfter = 0;
    for (int i = 0; i < layout.count; ++i) {
        if (!layout.hasAngle[i])
            continue;
        float clockwise = std::fmod(layout.angle[i] - azimuth + 4 * pi, 2 * pi);
        float counter = std::fmod(azimuth - layout.angle[i] + 4 * pi, 2 * pi);
        if (after < 0 || clockwise < toAfter) {
            after = i;
            toAfter = clockwise;
        }
        if (before < 0 || counter < toBefore) {
            before = i;
            toBefore = counter;
        }
    }
    if (before == after || toBefore + toAfter <= 0) {
        gains[after] = 1.0f;
        return;
    }
    const float share = toBefore / (toBefore + toAfter);   // 0 at `before`, 1 at `after`
    gains[before] += std::cos(share * pi * 0.5f);
    gains[after] += std::sin(share * pi * 0.5f);
}

} // namespace

SpeakerLayout describeSpeakers(uint32_t mask, int channels)
{
    SpeakerLayout layout;
    layout.count = std::max(1, std::min(channels, maxSpeakers));
    if (mask == 0)   // unknown: the usual meaning of one or two channels
        mask = layout.count == 1 ? FRONT_CENTER : FRONT_LEFT | FRONT_RIGHT;
    int channel = 0;
    for (uint32_t bit = 1; bit != 0 && channel < layout.count; bit <<= 1) {
        if (!(mask & bit))
            continue;
        layout.hasAngle[channel] = speakerAngle(bit, mask, &layout.angle[channel]);
        ++channel;
    }
    layout.stereoPair = layout.count == 2 && mask == (FRONT_LEFT | FRONT_RIGHT);
    return layout;
}

void panMono(const SpeakerLayout& layout, float right, float up, float ahead, float* gains)
{
    for (int i = 0; i < layout.count; ++i)
        gains[i] = 0;
    if (layout.stereoPair)
        panPair(right, up, ahead, gains);
    else
        panRing(layout, right, ahead, gains);
}

} // namespace output
} // namespace irrklang
