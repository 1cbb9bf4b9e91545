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
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Unplayable files give null, however often they are tried, and the debug output (when
// asked for) names each of them once.
TEST_F(SoundLibraryTest, UnplayableFilesGiveNullAndDebugOutputNamesThemOnce)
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
            testing::internal::CaptureStdout();
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(engine->play2D(file.c_str(), true, false, true), nullptr) << file;
                EXPECT_EQ(engine->play3D(file.c_str(), kAhead, false, false, true), nullptr) << file;
            }
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(occurrences(out, file), (options & 0x20) ? 1u : 0u) << "debug output: " << out;
        }
        // The engine still plays good files afterwards.
        irrklang::ISound* good = engine->play2D(soundFile("fx3.ogg").c_str(), false, false, true);
        EXPECT_NE(good, nullptr);
        if (good)
            good->drop();
        engine->drop();
    }
}

// Debug output into a pipe that nobody reads: once the pipe is full, a write would block
// the caller (the saver's frame, so input could no longer close it). Failing plays must
// still return at once; their lines come out, once each, when the pipe drains.
TEST_F(SoundLibraryTest, FullStdoutPipeNeverHoldsUpTheCaller)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(stdout);
    int savedStdout = dup(1);
    dup2(fds[1], 1);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    while (write(fds[1], block, sizeof block) > 0) {
    }
    fcntl(fds[1], F_SETFL, 0);
    pollfd out = {1, POLLOUT, 0};
    bool pipeWasFull = poll(&out, 1, 0) == 0;

    irrklang::ISoundEngine* engine = openEngine(0x3D);
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(g_workDir + "/absent" + std::to_string(i) + ".ogg");
    std::atomic<bool> returned(false);
    std::thread caller([&] {
        for (const std::string& file : files) {
            engine->play2D(file.c_str(), false, false, true);
            engine->play3D(file.c_str(), kAhead, false, true, true);
        }
        returned = true;
    });
    bool inTime = waitFor([&] { return returned.load(); }, 10.0);

    // Drain the pipe (which frees a caller stuck in a write) until every line is out.
    std::string drained;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    waitFor([&] {
        char chunk[4096];
        ssize_t got;
        while ((got = read(fds[0], chunk, sizeof chunk)) > 0)
            drained.append(chunk, static_cast<size_t>(got));
        return occurrences(drained, "absent39.ogg") > 0;
    }, 10.0);
    caller.join();
    engine->drop();
    dup2(savedStdout, 1);
    close(savedStdout);
    close(fds[0]);
    close(fds[1]);

    ASSERT_TRUE(pipeWasFull);
    EXPECT_TRUE(inTime) << "a play call waited for the full pipe";
    for (const std::string& file : files)
        EXPECT_EQ(occurrences(drained, file), 1u) << file;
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

// --- Faults of the output: a stalled process, a device that goes away ----------------

// Writes OpenAL Soft's configuration for the wave backend into `conf`, recording to `wave`.
void writeWaveConfig(const std::string& conf, const std::string& wave)
{
    std::ofstream(conf) << "[general]\nchannels = stereo\nfrequency = 44100\n"
                           "sample-type = int16\n"
                           "[wave]\nfile = " << wave << "\n";
}

// Limits the size of files this process writes (as a full disk would) for one scope;
// writing past it fails with EFBIG instead of raising SIGXFSZ.
struct FileSizeLimit {
    rlimit before;
    void (*handler)(int);
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, handler);
    }
};

// The length in seconds of the longest stretch of near silence in one channel.
double longestSilence(const Recording& r, double from)
{
    const std::vector<float>& left = r.samples[0];
    size_t window = static_cast<size_t>(0.01 * r.rate), run = 0, longest = 0;
    for (size_t w = static_cast<size_t>(from * r.rate); w + window <= left.size(); w += window) {
        double sum = 0.0;
        for (size_t i = w; i < w + window; ++i)
            sum += left[i] * left[i];
        run = std::sqrt(sum / window) < 0.0005 ? run + window : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) / r.rate;
}

// The child of StalledProcessPlaysOnAfterwards: plays the music, says so on stdout, and
// ends (closing its wave file) when its stdin closes.
int playMusicUntilStdinCloses()
{
    irrklang::ISoundEngine* engine = openEngine();
    if (!engine)
        return 2;
    irrklang::ISound* music = engine->play2D(soundFile("music.ogg").c_str(), true, false, true);
    if (!music)
        return 3;
    std::printf("playing\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    music->drop();
    engine->drop();
    return 0;
}

// A process stopped for longer than the stream's ring of buffers holds (a suspend, heavy
// swapping): when it goes on, OpenAL's mixer catches up at once and plays the ring dry
// long before the worker can refill it. The stream must play again, not stay silent.
TEST_F(SoundLibraryTest, StalledProcessPlaysOnAfterwards)
{
    std::string wave = g_workDir + "/stalled.wav";
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        setenv("LUNMERE_SOUND_CHILD_WAVE", wave.c_str(), 1);
        execl("/proc/self/exe", "sound_library_test", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    char said[16] = {};
    pollfd ready = {fromChild[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1) << "the child never started its music";
    ASSERT_GT(read(fromChild[0], said, sizeof said - 1), 0);
    EXPECT_STREQ(said, "playing\n");

    sleepSeconds(1.0);
    kill(child, SIGSTOP);
    sleepSeconds(3.0);   // the ring holds 4 x 8192 frames, 0.74 s at 44.1 kHz
    kill(child, SIGCONT);
    sleepSeconds(2.5);
    close(toChild[1]);
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 30.0));
    close(fromChild[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    Recording r = readWave(wave);
    ASSERT_EQ(r.channels, 2);
    double length = static_cast<double>(r.frames()) / r.rate;
    ASSERT_GT(length, 5.0);
    EXPECT_GT(r.rms(-1, 0.3, 1.0), 0.01) << "the music before the stall";
    // The music has no silent 10 ms anywhere: a gap means the ring did run dry.
    EXPECT_GT(longestSilence(r, 0.3), 0.1) << "the stall did not play the ring dry";
    EXPECT_GT(r.rms(-1, length - 1.0, length), 0.01) << "silent in the last second";
}

// The output goes away for good while music and an effect play: OpenAL Soft's wave writer
// disconnects its device when the file can no longer grow. Every sound must report that
// it has finished (so the saver's scheduler sees it), the library must let go of them
// (no more decoding for a dead device), and nothing new plays.
TEST_F(SoundLibraryTest, DeviceThatGoesAwayFinishesEverySound)
{
    irrklang::ISoundEngine* engine = nullptr;
    irrklang::ISound* music = nullptr;
    irrklang::ISound* effect = nullptr;
    {
        FileSizeLimit limit(44 + 44100 * 4);   // the header and one second of audio
        engine = openEngine();
        ASSERT_NE(engine, nullptr);
        music = engine->play2D(soundFile("music.ogg").c_str(), true, false, true);
        effect = engine->play3D(soundFile("fx1.ogg").c_str(), kAhead, true, false, true);
        ASSERT_NE(music, nullptr);
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(music->isFinished());
        EXPECT_FALSE(effect->isFinished());
        EXPECT_TRUE(waitFor([&] { return music->isFinished() && effect->isFinished(); }, 20.0));
    }
    EXPECT_TRUE(waitFor([&] {
        return music->getReferenceCount() == 1 && effect->getReferenceCount() == 1;
    }, 5.0)) << "the library still holds the sounds of a dead device";
    EXPECT_EQ(engine->play2D(soundFile("music.ogg").c_str(), true, false, true), nullptr);
    music->drop();
    effect->drop();
    engine->drop();
    Recording r = readWave(g_wavePath);
    EXPECT_GT(r.rms(-1, 0.3, 0.9), 0.01) << "the music played before the device went";
}

// The default output opened ahead of time is what the next create gives; a create after
// that opens its own again.
TEST_F(SoundLibraryTest, DeviceOpenedAheadIsTheOneCreateGives)
{
    irrklang::beginOpeningDefaultDevice();
    irrklang::beginOpeningDefaultDevice();   // once is enough
    for (int round = 0; round < 2; ++round) {
        irrklang::ISoundEngine* engine = openEngine();
        ASSERT_NE(engine, nullptr) << round;
        irrklang::ISound* music = engine->play2D(soundFile("music.ogg").c_str(), true, false, true);
        ASSERT_NE(music, nullptr);
        sleepSeconds(1.0);
        music->drop();
        engine->drop();
        EXPECT_GT(readWave(g_wavePath).rms(-1, 0.3, 0.9), 0.01) << round;
    }
}

TEST(SoundLibraryNoDevice, CreateGivesNullWhenNoOutputOpens)
{
    if (!noDeviceRun())
        GTEST_SKIP() << "this run has a sound device";
    EXPECT_EQ(openEngine(0x3D), nullptr);
    // Opened ahead of time or not, no output is no engine.
    irrklang::beginOpeningDefaultDevice();
    EXPECT_EQ(openEngine(0x3D), nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* wave = std::getenv("LUNMERE_SOUND_CHILD_WAVE")) {
        std::string conf = std::string(wave) + ".conf";
        writeWaveConfig(conf, wave);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        return playMusicUntilStdinCloses();
    }
    char pattern[] = "/tmp/lunmere-sound-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_workDir = pattern;
    g_wavePath = g_workDir + "/out.wav";
    if (noDeviceRun()) {
        setenv("ALSOFT_DRIVERS", "none", 1);   // a backend that does not exist: nothing opens
    } else {
        std::string conf = g_workDir + "/alsoft.conf";
        writeWaveConfig(conf, g_wavePath);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (std::system(("rm -rf " + g_workDir).c_str()) != 0)
        result = 1;
    return result;
}
