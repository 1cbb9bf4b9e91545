// The sound library for real: OpenAL Soft renders into a wave file (its "wave" backend),
// and the tests read back what a listener would have heard. The wave file is complete
// only once the device closes, so every case drops its engine before reading.
//
// OpenAL Soft reads its driver list once per process: main() picks the wave backend, or
// none at all when the test is run with LUNMERE_NO_SOUND_DEVICE set.
#include "irrklang/irrKlang.h"
#include "tools/sounds/ogg_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef LUNMERE_SOUND_DIR
#error LUNMERE_SOUND_DIR names the generated sound files
#endif

namespace {

std::string g_wavePath;
std::string g_workDir;

std::string soundFile(const char* name)
{
    return std::string(LUNMERE_SOUND_DIR) + "/" + name;
}

struct Recording {
    int channels = 0;
    int rate = 0;
    std::vector<std::vector<float>> samples;   // per channel
    size_t frames() const { return samples.empty() ? 0 : samples[0].size(); }
    // Root mean square of one channel (or all, for -1) between two times in seconds.
    double rms(int channel, double from, double to) const
    {
        size_t a = static_cast<size_t>(from * rate), b = static_cast<size_t>(to * rate);
        b = std::min(b, frames());
        double sum = 0.0;
        size_t n = 0;
        for (int c = 0; c < channels; ++c) {
            if (channel >= 0 && c != channel)
                continue;
            for (size_t i = a; i < b; ++i, ++n)
                sum += samples[static_cast<size_t>(c)][i] * samples[static_cast<size_t>(c)][i];
        }
        return n ? std::sqrt(sum / n) : 0.0;
    }
};

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads the wave file leniently: a data chunk whose size was never filled in runs to the
// end of the file.
Recording readWave(const std::string& path)
{
    Recording r;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return r;
    size_t at = 12;
    int bits = 0, format = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t size = le32(&bytes[at + 4]);
        const unsigned char* body = &bytes[at + 8];
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            format = le16(body);
            r.channels = le16(body + 2);
            r.rate = static_cast<int>(le32(body + 4));
            bits = le16(body + 14);
            if (format == 0xFFFE)   // extensible: the sub-format's first word
                format = le16(body + 24);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            size_t available = bytes.size() - (at + 8);
            if (size == 0 || size > available)
                size = static_cast<uint32_t>(available);
            size_t frameBytes = static_cast<size_t>(r.channels * bits / 8);
            size_t frames = frameBytes ? size / frameBytes : 0;
            r.samples.assign(static_cast<size_t>(r.channels), std::vector<float>(frames));
            for (size_t i = 0; i < frames; ++i) {
                for (int c = 0; c < r.channels; ++c) {
                    const unsigned char* s = body + i * frameBytes + static_cast<size_t>(c * bits / 8);
                    float v = 0.0f;
                    if (format == 3 && bits == 32) {
                        uint32_t u = le32(s);
                        std::memcpy(&v, &u, 4);
                    } else if (bits == 16) {
                        v = static_cast<int16_t>(le16(s)) / 32768.0f;
                    }
                    r.samples[static_cast<size_t>(c)][i] = v;
                }
            }
            return r;
        }
        at += 8 + size + (size & 1);
    }
    return r;
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

irrklang::ISoundEngine* openEngine(int options = 0)
{
    return irrklang::createIrrKlangDevice(irrklang::ESOD_AUTO_DETECT, options, nullptr, "1.0.4");
}

const irrklang::vec3df kOrigin(0, 0, 0), kAhead(0, 0, 1), kUp(0, 1, 0);

// Plays one 3D sound for `seconds` with the listener at the origin looking along +Z,
// then closes the device and returns the recording.
Recording recordEffect(const char* file, irrklang::vec3df at, float minDistance, double seconds,
                       irrklang::vec3df look = kAhead)
{
    irrklang::ISoundEngine* engine = openEngine();
    if (!engine)
        return Recording();
    engine->setListenerPosition(kOrigin, look, kOrigin, kUp);
    irrklang::ISound* sound = engine->play3D(soundFile(file).c_str(), at, true, true, true);
    if (sound) {
        sound->setMinDistance(minDistance);
        sound->setIsPaused(false);
    }
    sleepSeconds(seconds);
    if (sound)
        sound->drop();
    engine->drop();
    return readWave(g_wavePath);
}

bool noDeviceRun()
{
    return std::getenv("LUNMERE_NO_SOUND_DEVICE") != nullptr;
}

class SoundLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (noDeviceRun())
            GTEST_SKIP() << "this run has no sound device";
    }
};

TEST_F(SoundLibraryTest, LoopingMusicIsAudibleOnBothChannels)
{
    irrklang::ISoundEngine* engine = openEngine();
    ASSERT_NE(engine, nullptr);
    irrklang::ISound* music = engine->play2D(soundFile("music.ogg").c_str(), true, false, true);
    ASSERT_NE(music, nullptr);
    sleepSeconds(2.0);
    EXPECT_FALSE(music->isFinished());
    music->drop();
    engine->drop();
    Recording r = readWave(g_wavePath);
    ASSERT_EQ(r.channels, 2);
    ASSERT_GT(r.frames(), static_cast<size_t>(r.rate));
    EXPECT_GT(r.rms(0, 0.5, 1.5), 0.01);
    EXPECT_GT(r.rms(1, 0.5, 1.5), 0.01);
}

// Where a sound is heard: the engine's +X is the listener's right when it looks along +Z,
// and its left when it looks along -Z (so Z really is mirrored). A stereo file played in
// 3D is mixed down and placed too.
TEST_F(SoundLibraryTest, PositionDecidesTheLouderChannel)
{
    struct Case { const char* file; irrklang::vec3df at; irrklang::vec3df look; bool rightLouder; };
    const Case cases[] = {
        {"fx1.ogg", irrklang::vec3df(5, 0, 0), kAhead, true},
        {"fx1.ogg", irrklang::vec3df(-5, 0, 0), kAhead, false},
        {"fx1.ogg", irrklang::vec3df(5, 0, 0), irrklang::vec3df(0, 0, -1), false},
        {"fx1.ogg", irrklang::vec3df(0, 0, 5), irrklang::vec3df(1, 0, 0), false},
        {"music.ogg", irrklang::vec3df(5, 0, 0), kAhead, true},
    };
    for (const Case& c : cases) {
        Recording r = recordEffect(c.file, c.at, 1.0f, 1.2, c.look);
        ASSERT_EQ(r.channels, 2) << c.file;
        double left = r.rms(0, 0.2, 1.1), right = r.rms(1, 0.2, 1.1);
        SCOPED_TRACE(std::string(c.file) + " at (" + std::to_string(c.at.X) + "," +
                     std::to_string(c.at.Z) + ") looking (" + std::to_string(c.look.X) + "," +
                     std::to_string(c.look.Z) + ")");
        EXPECT_GT(left + right, 0.001);
        if (c.rightLouder)
            EXPECT_GT(right, 1.5 * left);
        else
            EXPECT_GT(left, 1.5 * right);
    }
}

TEST_F(SoundLibraryTest, LargerMinimumDistanceIsLouderAtTheSamePlace)
{
    irrklang::vec3df at(0, 0, 12);
    double near = recordEffect("fx2.ogg", at, 2.0f, 1.5).rms(-1, 0.3, 1.4);
    double far = recordEffect("fx2.ogg", at, 8.0f, 1.5).rms(-1, 0.3, 1.4);
    EXPECT_GT(near, 0.0);
    // Inverse distance, clamped: gain 2/12 against 8/12.
    EXPECT_GT(far, 2.5 * near);
    EXPECT_LT(far, 6.0 * near);
}

TEST_F(SoundLibraryTest, IsFinishedTurnsTrueOnlyAfterTheEffectsLength)
{
    irrklang::ISoundEngine* engine = openEngine();
    ASSERT_NE(engine, nullptr);
    // fx3 lasts half a second; started paused, it must not finish while it waits.
    irrklang::ISound* sound = engine->play3D(soundFile("fx3.ogg").c_str(), kAhead, false, true, true);
    ASSERT_NE(sound, nullptr);
    sleepSeconds(0.8);
    EXPECT_FALSE(sound->isFinished());
    auto started = std::chrono::steady_clock::now();
    sound->setIsPaused(false);
    EXPECT_TRUE(waitFor([&] { return sound->isFinished(); }, 20.0));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(took, 0.45);
    sound->drop();
    engine->drop();
}

TEST_F(SoundLibraryTest, DroppedPlayingSoundKeepsPlayingAndIsReapedWhenDone)
{
    irrklang::ISoundEngine* engine = openEngine();
    ASSERT_NE(engine, nullptr);
    irrklang::ISound* sound = engine->play2D(soundFile("fx2.ogg").c_str(), false, false, true);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getReferenceCount(), 2);   // the caller's and the library's
    sound->drop();
    sleepSeconds(3.0);
    engine->drop();
    Recording r = readWave(g_wavePath);
    EXPECT_GT(r.rms(-1, 1.2, 2.0), 0.005) << "still heard well after the drop";
}

TEST_F(SoundLibraryTest, FinishedSoundLosesTheLibrarysReference)
{
    irrklang::ISoundEngine* engine = openEngine();
    ASSERT_NE(engine, nullptr);
    irrklang::ISound* sound = engine->play2D(soundFile("fx3.ogg").c_str(), false, false, true);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(waitFor([&] { return sound->getReferenceCount() == 1; }, 20.0));
    EXPECT_TRUE(sound->isFinished());
    sound->drop();
    engine->drop();
}

// Long files stream; a looped stream wraps to its start inside the ring, so it does not
// end. The same file not looped and cut short ends when its data does, as does a stream
// that was asked for explicitly.
TEST_F(SoundLibraryTest, StreamsLoopAndEnd)
{
    std::string cut = g_workDir + "/cut.ogg";
    {
        std::ifstream in(soundFile("music.ogg"), std::ios::binary);
        std::vector<char> bytes(60000);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(cut, std::ios::binary).write(bytes.data(), in.gcount());
    }
    irrklang::ISoundEngine* engine = openEngine();
    ASSERT_NE(engine, nullptr);
    irrklang::ISound* once = engine->play2D(cut.c_str(), false, false, true, irrklang::ESM_STREAMING);
    irrklang::ISound* looped = engine->play2D(cut.c_str(), true, false, true, irrklang::ESM_STREAMING);
    irrklang::ISound* fx = engine->play3D(soundFile("fx3.ogg").c_str(), kAhead, false, false, true,
                                          irrklang::ESM_STREAMING);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(looped, nullptr);
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(waitFor([&] { return once->isFinished() && fx->isFinished(); }, 30.0));
    EXPECT_FALSE(looped->isFinished());
    once->drop();
    looped->drop();
    fx->drop();
    engine->drop();
}

// A loop must go round without a gap or a click, streamed or decoded at once: a 441 Hz
// tone of exactly 220 periods, looped, must come out as one unbroken tone.
TEST_F(SoundLibraryTest, LoopsGoRoundWithoutGapOrClick)
{
    Audio tone;
    tone.rate = 22050;
    tone.channels = 1;
    for (int i = 0; i < 11000; ++i)
        tone.samples.push_back(0.5f * static_cast<float>(std::sin(2.0 * M_PI * 441.0 * i / 22050.0)));
    std::string file = g_workDir + "/tone.ogg";
    ASSERT_TRUE(writeOgg(file, tone, 0.6f, 1));

    for (irrklang::E_STREAM_MODE mode : {irrklang::ESM_STREAMING, irrklang::ESM_NO_STREAMING}) {
        SCOPED_TRACE(mode == irrklang::ESM_STREAMING ? "streamed" : "decoded at once");
        irrklang::ISoundEngine* engine = openEngine();
        ASSERT_NE(engine, nullptr);
        irrklang::ISound* sound = engine->play2D(file.c_str(), true, false, true, mode);
        ASSERT_NE(sound, nullptr);
        sleepSeconds(2.5);   // five rounds of the half-second loop
        sound->drop();
        engine->drop();
        Recording r = readWave(g_wavePath);
        ASSERT_EQ(r.channels, 2);

        // Find where the tone begins, then look at every 5 ms window for the next 1.5 s.
        const std::vector<float>& left = r.samples[0];
        size_t onset = 0;
        while (onset < left.size() && std::fabs(left[onset]) < 0.05f)
            ++onset;
        size_t window = static_cast<size_t>(0.005 * r.rate);
        size_t from = onset + static_cast<size_t>(0.1 * r.rate);
        size_t to = std::min(left.size(), from + static_cast<size_t>(1.5 * r.rate));
        ASSERT_GE(to, from + static_cast<size_t>(1.0 * r.rate)) << "too little was recorded";
        double quietest = 1.0, largestStep = 0.0, peak = 0.0;
        for (size_t w = from; w + window <= to; w += window) {
            double sum = 0.0;
            for (size_t i = w; i < w + window; ++i)
                sum += left[i] * left[i];
            quietest = std::min(quietest, std::sqrt(sum / window));
        }
        for (size_t i = from + 1; i < to; ++i) {
            largestStep = std::max(largestStep, static_cast<double>(std::fabs(left[i] - left[i - 1])));
            peak = std::max(peak, static_cast<double>(std::fabs(left[i])));
        }
        EXPECT_GT(quietest, 0.5 * peak / std::sqrt(2.0)) << "a gap in the loop";
        // A pure tone changes by at most 2*pi*441/rate of its peak per sample.
        EXPECT_LT(largestStep, 1.5 * peak * 2.0 * M_PI * 441.0 / r.rate) << "a click in the loop";
    }
}

TEST_F(SoundLibraryTest, UnplayableFilesGiveNullAndDebugOutputNamesThem)
{
    std::string garbage = g_workDir + "/garbage.ogg";
    std::string truncated = g_workDir + "/truncated.ogg";
    std::string missing = g_workDir + "/missing.ogg";
    {
        std::ofstream g(garbage, std::ios::binary);
        for (int i = 0; i < 5000; ++i)
            g.put(static_cast<char>((i * 7919) & 0xFF));
        std::ifstream in(soundFile("fx0.ogg"), std::ios::binary);
        std::vector<char> head(300);
        in.read(head.data(), 300);
        std::ofstream(truncated, std::ios::binary).write(head.data(), 300);
    }
    for (int options : {0x3D, 0x1D}) {
        irrklang::ISoundEngine* engine = openEngine(options);
        ASSERT_NE(engine, nullptr);
        for (const std::string& file : {garbage, truncated, missing}) {
            for (bool is3D : {false, true}) {
                testing::internal::CaptureStdout();
                irrklang::ISound* s = is3D ? engine->play3D(file.c_str(), kAhead, false, false, true)
                                           : engine->play2D(file.c_str(), true, false, true);
                std::string out = testing::internal::GetCapturedStdout();
                EXPECT_EQ(s, nullptr) << file;
                if (options & 0x20)
                    EXPECT_NE(out.find(file), std::string::npos) << "debug output: " << out;
                else
                    EXPECT_EQ(out, "");
            }
        }
        // The engine still plays good files afterwards.
        irrklang::ISound* good = engine->play2D(soundFile("fx3.ogg").c_str(), false, false, true);
        EXPECT_NE(good, nullptr);
        if (good)
            good->drop();
        engine->drop();
    }
}

TEST_F(SoundLibraryTest, WrongVersionTextGivesNoEngine)
{
    EXPECT_EQ(irrklang::createIrrKlangDevice(irrklang::ESOD_AUTO_DETECT, 0, nullptr, "1.0.5"), nullptr);
    EXPECT_EQ(irrklang::createIrrKlangDevice(irrklang::ESOD_AUTO_DETECT, 0, nullptr, nullptr), nullptr);
    irrklang::ISoundEngine* engine = openEngine();
    EXPECT_NE(engine, nullptr);
    if (engine)
        engine->drop();
}

TEST(SoundLibraryNoDevice, CreateGivesNullWhenNoOutputOpens)
{
    if (!noDeviceRun())
        GTEST_SKIP() << "this run has a sound device";
    EXPECT_EQ(openEngine(0x3D), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/lunmere-sound-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_workDir = pattern;
    g_wavePath = g_workDir + "/out.wav";
    if (noDeviceRun()) {
        setenv("ALSOFT_DRIVERS", "none", 1);   // a backend that does not exist: nothing opens
    } else {
        std::string conf = g_workDir + "/alsoft.conf";
        std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\n"
                               "sample-type = int16\n"
                               "[wave]\nfile = " << g_wavePath << "\n";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::system(("rm -rf " + g_workDir).c_str());
    return result;
}
