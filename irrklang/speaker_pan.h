// Panning of a positional mono voice onto a system's speakers, for back ends whose API
// has no 3D mixer of its own (XAudio2). The law is OpenAL Soft's, so that the saver sounds
// the same on every platform: for a stereo output, its first-order decode to a speaker
// pair, with the front half widened by 1.5 (straight ahead 0.59 on each side, at the side
// 1.0 and 0, behind 0.41 each); for more speakers, constant power between the two
// neighbours of the direction, with nothing for the low-frequency channel.
#pragma once

#include <cstdint>

namespace irrklang {
namespace output {

const int maxSpeakers = 8;

struct SpeakerLayout {
    int count = 2;                  // output channels, in the output's channel order
    bool stereoPair = true;         // two front speakers only: OpenAL Soft's pair law
    bool hasAngle[maxSpeakers] = {};
    float angle[maxSpeakers] = {};  // radians, 0 ahead, positive to the right
};

// The layout of an output with `channels` channels whose speaker mask is `mask` (Windows'
// SPEAKER_* bits, in channel order; 0 when unknown).
SpeakerLayout describeSpeakers(uint32_t mask, int channels);

// Gains per output channel (layout.count of them) for a mono source in the direction
// `right` (to the listener's right), `up` and `ahead`: a unit vector, or all zero for a
// source at the listener.
void panMono(const SpeakerLayout& layout, float right, float up, float ahead, float* gains);

} // namespace output
} // namespace irrklang
