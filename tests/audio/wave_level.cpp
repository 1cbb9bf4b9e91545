// Levels of a 16-bit PCM wave file, for the end-to-end sound test.
//   wave_level FILE FROM TO      RMS (0..1) of the samples between FROM and TO seconds
//                                (TO past the end, or "end": to the end of the file)
//   wave_level --onset FILE LEVEL  first time in seconds at which a 50 ms window's RMS
//                                passes LEVEL, or -1 when none does
//   wave_level --raw-stereo FILE RATE FROM [TO]  RMS of the left and of the right channel
//                                of raw 16-bit little-endian stereo at RATE, from FROM
//                                seconds on (to TO seconds; past the end counts as silence)
// OpenAL Soft's wave output is never closed by the saver, so the header's sizes may be
// unset: the chunks are read leniently and the data runs to the end of the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wave {
    unsigned channels = 2;
    unsigned rate = 44100;
    unsigned bits = 16;
    std::vector<int16_t> samples;   // interleaved
};

uint32_t little32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t little16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

bool readWave(const char* path, Wave& wave)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0)
        return false;
    size_t at = 12;
    while (at + 8 <= data.size()) {
        const unsigned char* chunk = data.data() + at;
        uint32_t size = little32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 24 <= data.size()) {
            wave.channels = little16(chunk + 10);
            wave.rate = little32(chunk + 12);
            wave.bits = little16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            size_t count = (data.size() - at - 8) / 2;
            wave.samples.resize(count);
            for (size_t i = 0; i < count; ++i)
                wave.samples[i] = int16_t(little16(chunk + 8 + 2 * i));
            return wave.bits == 16 && wave.channels > 0 && wave.rate > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

double rms(const Wave& wave, size_t first, size_t last)
{
    last = std::min(last, wave.samples.size());
    if (first >= last)
        return 0.0;
    double sum = 0.0;
    for (size_t i = first; i < last; ++i)
        sum += double(wave.samples[i]) * wave.samples[i];
    return std::sqrt(sum / double(last - first)) / 32768.0;
}

size_t sampleAt(const Wave& wave, double seconds)
{
    return size_t(seconds * wave.rate) * wave.channels;
}

} // namespace

// Raw stereo as ALSA's file plugin writes it: the same samples without a header.
bool readRawStereo(const char* path, unsigned rate, Wave& wave)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    wave.channels = 2;
    wave.rate = rate;
    wave.bits = 16;
    wave.samples.resize(data.size() / 4 * 2);
    for (size_t i = 0; i < wave.samples.size(); ++i)
        wave.samples[i] = int16_t(little16(data.data() + 2 * i));
    return rate > 0;
}

// RMS of one channel of the interleaved samples from FIRST to LAST (sample indexes; LAST
// 0 for the end). Samples past the end of the file count as silence, so that two
// recordings of one sound compare over the same span however long each ran.
double channelRms(const Wave& wave, unsigned channel, size_t first, size_t last = 0)
{
    const size_t end = last ? last : wave.samples.size();
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = first + channel; i < end; i += wave.channels, ++count)
        if (i < wave.samples.size())
            sum += double(wave.samples[i]) * wave.samples[i];
    return count ? std::sqrt(sum / double(count)) / 32768.0 : 0.0;
}

int main(int argc, char** argv)
{
    Wave wave;
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--raw-stereo") == 0) {
        if (!readRawStereo(argv[2], unsigned(std::atoi(argv[3])), wave)) {
            std::fprintf(stderr, "wave_level: cannot read %s\n", argv[2]);
            return 1;
        }
        size_t first = sampleAt(wave, std::atof(argv[4]));
        size_t last = argc == 6 ? sampleAt(wave, std::atof(argv[5])) : 0;
        std::printf("%.5f %.5f\n", channelRms(wave, 0, first, last), channelRms(wave, 1, first, last));
        return 0;
    }
    bool onset = argc == 4 && std::strcmp(argv[1], "--onset") == 0;
    if (argc != 4) {
        std::fprintf(stderr, "usage: wave_level FILE FROM TO | wave_level --onset FILE LEVEL | "
                             "wave_level --raw-stereo FILE RATE FROM [TO]\n");
        return 2;
    }
    const char* path = onset ? argv[2] : argv[1];
    if (!readWave(path, wave)) {
        std::fprintf(stderr, "wave_level: %s is not a 16-bit PCM wave file\n", path);
        return 1;
    }
    if (onset) {
        double level = std::atof(argv[3]);
        size_t window = sampleAt(wave, 0.05);
        for (size_t first = 0; first < wave.samples.size(); first += window)
            if (rms(wave, first, first + window) > level) {
                std::printf("%.2f\n", double(first / wave.channels) / wave.rate);
                return 0;
            }
        std::printf("-1\n");
        return 0;
    }
    std::string to = argv[3];
    size_t last = to == "end" ? wave.samples.size() : sampleAt(wave, std::atof(to.c_str()));
    std::printf("%.4f\n", rms(wave, sampleAt(wave, std::atof(argv[2])), last));
    return 0;
}
