// The generated sound files, decoded as the library decodes them: their layout and
// length, that they are not silent, that the music loop has no seam, that the effects
// start and end quietly, and that the generator writes the same bytes every time.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Decoded {
    int channels = 0;
    long rate = 0;
    std::vector<float> samples;   // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    double seconds() const { return rate ? static_cast<double>(frames()) / rate : 0.0; }
};

Decoded decode(const std::string& path)
{
    Decoded d;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return d;
    vorbis_info* info = ov_info(&file, -1);
    d.channels = info->channels;
    d.rate = info->rate;
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < d.channels; ++c)
                d.samples.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    return d;
}

std::string soundFile(const std::string& name)
{
    return std::string(LUNMERE_SOUND_DIR) + "/" + name;
}

double rms(const Decoded& d)
{
    double sum = 0.0;
    for (float s : d.samples)
        sum += static_cast<double>(s) * s;
    return d.samples.empty() ? 0.0 : std::sqrt(sum / d.samples.size());
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SoundFiles, MusicIsAMinuteOrMoreOfQuietStereoThatLoopsWithoutASeam)
{
    Decoded music = decode(soundFile("music.ogg"));
    ASSERT_EQ(music.channels, 2);
    EXPECT_GE(music.seconds(), 60.0);
    double level = rms(music);
    EXPECT_GT(level, 0.02);
    EXPECT_LT(level, 0.3);

    // The step from the last frame to the first must look like any other step of the
    // piece: no larger than what 99.9 % of the steps inside it are.
    size_t n = music.frames();
    for (int c = 0; c < 2; ++c) {
        std::vector<float> steps;
        for (size_t i = 1; i < n; ++i)
            steps.push_back(std::fabs(music.samples[i * 2 + c] - music.samples[(i - 1) * 2 + c]));
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 999 / 1000),
                         steps.end());
        float typical = steps[steps.size() * 999 / 1000];
        float seam = std::fabs(music.samples[static_cast<size_t>(c)] - music.samples[(n - 1) * 2 + c]);
        EXPECT_LE(seam, typical) << "channel " << c;
        // Nor does the loudness jump: the last and first 50 ms have much the same level.
        auto levelOf = [&](size_t from) {
            double s = 0.0;
            size_t count = static_cast<size_t>(0.05 * music.rate);
            for (size_t i = 0; i < count; ++i) {
                float v = music.samples[(from + i) * 2 + c];
                s += static_cast<double>(v) * v;
            }
            return std::sqrt(s / count);
        };
        double head = levelOf(0), tail = levelOf(n - static_cast<size_t>(0.05 * music.rate));
        EXPECT_LT(std::fabs(head - tail), 0.5 * std::max(head, tail)) << "channel " << c;
    }
}

TEST(SoundFiles, FiveShortMonoEffectsThatStartAndEndQuietly)
{
    for (int i = 0; i < 5; ++i) {
        std::string name = "fx" + std::to_string(i) + ".ogg";
        Decoded fx = decode(soundFile(name));
        SCOPED_TRACE(name);
        ASSERT_EQ(fx.channels, 1);
        EXPECT_GE(fx.seconds(), 0.3);
        EXPECT_LE(fx.seconds(), 6.0);
        EXPECT_GT(rms(fx), 0.01);
        float peak = 0.0f;
        for (float s : fx.samples)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.3f);
        EXPECT_LE(peak, 1.0f);
        EXPECT_LT(std::fabs(fx.samples.front()), 0.02f);
        EXPECT_LT(std::fabs(fx.samples.back()), 0.02f);
    }
}

TEST(SoundFiles, GeneratorIsDeterministic)
{
    char pattern[] = "/tmp/lunmere-sounds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    ASSERT_EQ(std::system((std::string(LUNMERE_MAKE_SOUNDS) + " " + dir).c_str()), 0);
    for (const char* name : {"music.ogg", "fx0.ogg", "fx1.ogg", "fx2.ogg", "fx3.ogg", "fx4.ogg"}) {
        std::string fresh = readAll(dir + "/" + name);
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == readAll(soundFile(name))) << name << " differs between runs";
    }
    EXPECT_EQ(0, std::system(("rm -rf " + dir).c_str()));
}

} // namespace
