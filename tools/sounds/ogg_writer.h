// Ogg Vorbis encoding of synthesized audio, shared by the sound generator and the tests
// that need small sound files of their own.
#pragma once

#include <string>
#include <vector>

struct Audio {
    int rate = 22050;
    int channels = 1;
    std::vector<float> samples;   // interleaved, -1 .. 1
    size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// Encodes at the given VBR quality (-0.1 .. 1) with a fixed stream serial number, so the
// same audio always gives the same bytes. False when the file cannot be written.
bool writeOgg(const std::string& path, const Audio& audio, float quality, int serial);
