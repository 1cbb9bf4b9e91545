// The music loop and the effect scheduler against the recording sound engine, with a real
// scene manager from Irrlicht's null driver and the platform double's clock.
#include "audio/ambient_sound.h"
#include "platform/double/platform_double.h"
#include "scene/scene_state.h"
#include "tests/audio/recording_sound_engine.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>
#include <string>
#include <unistd.h>

// The scene library owns the real record; these tests link the sound step alone.
SceneState sceneState;

namespace {

using recording::Call;

// Starting position of the camera; the emitter tests measure every offset from it, because the
// emitter's centre is taken from the camera once at start-up and moving the camera later does not
// shift it.
const irr::core::vector3df kCameraStart(-34.5f, 12.6f, 21.6f);

// The run-time generator, to know which numbers the saver draws.
struct Msvcrt {
    // The whole 32-bit state is public so a test can copy it at one point of the sequence and
    // resume from there with a second generator.
    uint32_t state;
    explicit Msvcrt(uint32_t seed) : state(seed) {}
    int next()
    {
        // Unsigned arithmetic wraps modulo 2^32, and the result keeps bits 16 to 30, so it lies in
        // 0..32767; from seed 1 the state becomes 2745024 and the first result is 41. The tests
        // compare this with rand(), so they hold only where rand follows the same sequence.
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

// Each test gets an empty call log, a reset platform double, a fresh global sceneState, a
// null-driver device with a camera, and an empty temporary directory as its working directory.
class AmbientSchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log starts empty so that call indices count from this test's first call; the first
        // test relies on calls[0] being the engine's creation.
        recording::reset();
        platform_double::reset();
        // sceneState is the global the sound code reads and writes, so this clears the handles and
        // counters left by the previous test or by the previous case of the loop that calls
        // TearDown and SetUp.
        sceneState = SceneState();
        device = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device, nullptr);
        sceneState.sceneManager = device->getSceneManager();
        // The camera must exist before startAmbientSound, since the emitter's circle is centred
        // where the camera stands then.
        sceneState.camera = sceneState.sceneManager->addCameraSceneNode(nullptr, kCameraStart);

        char pattern[] = "/tmp/lunmere-sched-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataDir = pattern;
        // fopen does not create directories, so the sound subdirectory must exist before addFiles
        // writes names like sound/fx0.ogg into it.
        ASSERT_EQ(std::system(("mkdir -p " + dataDir + "/sound").c_str()), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        // Changed last, so the relative paths written by addFiles and the ones the sound code
        // opens name the same files in the temporary directory.
        ASSERT_EQ(chdir(dataDir.c_str()), 0);
    }

    void TearDown() override
    {
        // The destroy step's release, then what the saver never releases.
        if (sceneState.effect)
            sceneState.effect->drop();
        if (sceneState.music)
            sceneState.music->drop();
        if (sceneState.soundEngine)
            sceneState.soundEngine->drop();
        device->drop();
        recording::reset();
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        EXPECT_EQ(0, std::system(("rm -rf " + dataDir).c_str()));
    }

    // The files are empty; only their names matter, since the effect count follows which numbered
    // names exist.
    void addFiles(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            FILE* f = std::fopen(name, "wb");
            ASSERT_NE(f, nullptr) << name;
            std::fclose(f);
        }
    }

    // Starts like the scene start-up: seed, the groves' 288 draws, then the sound.
    void startWithSeed(unsigned seed)
    {
        srand(seed);
        // These 288 draws stand for the groves' draws; the tests skip the same number in Msvcrt
        // before predicting the sound code's draws, so the two counts must match.
        for (int i = 0; i < 288; ++i)
            rand();
        startAmbientSound();
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            updateAmbientSound();
    }

    // Effects start with play3D and the music with play2D, so this counts effect starts only.
    int playCount() { return static_cast<int>(recording::callsNamed("play3D").size()); }

    irr::IrrlichtDevice* device = nullptr;
    std::string dataDir, oldDir;
};

TEST_F(AmbientSchedulerTest, StartUpCreatesEngineStartsMusicAndDrawsCountdownAfterGroves)
{
    addFiles({"sound/fx0.ogg", "sound/fx1.ogg"});
    startWithSeed(321);

    Msvcrt expected(321);
    for (int i = 0; i < 288; ++i)
        expected.next();
    // One draw right after the groves' draws; % 700 + 500 gives a countdown from 500 to 1199.
    EXPECT_EQ(sceneState.effectCountdown, expected.next() % 700 + 500);
    EXPECT_EQ(sceneState.effectCount, 2);
    EXPECT_EQ(sceneState.effect, nullptr);

    const auto& calls = recording::calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "create");
    EXPECT_EQ(calls[0].driver, 0);
    EXPECT_EQ(calls[0].options, 0x3D);
    EXPECT_EQ(calls[0].deviceId, "(null)");
    EXPECT_EQ(calls[0].version, "1.0.4");
    EXPECT_EQ(calls[1].name, "play2D");
    EXPECT_EQ(calls[1].file, "sound/music.ogg");
    EXPECT_TRUE(calls[1].looped);
    EXPECT_FALSE(calls[1].startPaused);
    EXPECT_TRUE(calls[1].track);
    EXPECT_EQ(calls[1].streamMode, 0);
    EXPECT_FALSE(calls[1].effects);
    ASSERT_NE(sceneState.music, nullptr);
    // Sound 0 is the music, the first sound created; a count of 1 means exactly one reference is
    // held for it.
    EXPECT_EQ(recording::referenceCount(0), 1);
}

TEST_F(AmbientSchedulerTest, EmitterCirclesTheCameraStartWithRadius100)
{
    startWithSeed(5);
    ASSERT_NE(sceneState.soundEmitter, nullptr);
    sceneState.camera->setPosition(irr::core::vector3df(500, 500, 500));   // read once only
    for (irr::u32 t : {0u, 1000u, 7850u, 20000u}) {
        sceneState.soundEmitter->OnAnimate(t);
        irr::core::vector3df offset = sceneState.soundEmitter->getPosition() - kCameraStart;
        EXPECT_NEAR(offset.Y, 0.0f, 1e-3f) << t;
        EXPECT_NEAR(offset.getLength(), 100.0f, 1e-2f) << t;
    }
    // A quarter of a lap (pi/2 radians at 0.0002 rad/ms) is about 7854 ms.
    sceneState.soundEmitter->OnAnimate(0);
    irr::core::vector3df a = sceneState.soundEmitter->getPosition() - kCameraStart;
    sceneState.soundEmitter->OnAnimate(7854);
    irr::core::vector3df b = sceneState.soundEmitter->getPosition() - kCameraStart;
    // Both offsets are about 100 long, so their dot product is 10000 times the cosine of the angle
    // between them; a tolerance of 50 allows about 0.3 degrees from a right angle.
    EXPECT_NEAR(a.dotProduct(b), 0.0f, 50.0f);
}

TEST_F(AmbientSchedulerTest, EmitterTurnsAboutTheUpwardAxis)
{
    startWithSeed(5);
    ASSERT_NE(sceneState.soundEmitter, nullptr);
    // Wherever it is on the circle, a second later it has turned about +Y: the offset from
    // the centre crossed with the way it went points up (0.2 rad = 20 units along the arc).
    for (irr::u32 t : {0u, 5000u, 12000u, 30000u}) {
        sceneState.soundEmitter->OnAnimate(t);
        irr::core::vector3df before = sceneState.soundEmitter->getPosition() - kCameraStart;
        sceneState.soundEmitter->OnAnimate(t + 1000);
        irr::core::vector3df after = sceneState.soundEmitter->getPosition() - kCameraStart;
        irr::core::vector3df turn = before.crossProduct(after - before);
        // before crossed with (after - before) equals before crossed with after, whose length is
        // 100 * 100 * sin(0.2), about 1987; a positive Y means the turn is anticlockwise about +Y
        // by the right-hand rule.
        EXPECT_NEAR(turn.Y, 100.0f * 100.0f * std::sin(0.2f), 20.0f) << t;
        EXPECT_NEAR(turn.X, 0.0f, 1.0f) << t;
        EXPECT_NEAR(turn.Z, 0.0f, 1.0f) << t;
    }
}

TEST_F(AmbientSchedulerTest, EffectFileRunEndsAtTheFirstGap)
{
    struct Case { std::initializer_list<const char*> files; int count; };
    const Case cases[] = {
        {{"sound/fx0.ogg", "sound/fx1.ogg", "sound/fx2.ogg", "sound/fx4.ogg"}, 3},
        {{"sound/fx1.ogg", "sound/fx2.ogg"}, 0},
        {{"sound/fx0.ogg"}, 1},
        {{}, 0},
    };
    // Each case needs fresh files and state, so the fixture is torn down and set up again inside
    // the one test. In the first case fx3 is missing, so fx4 is never counted; in the second fx0
    // is missing, so the count is 0.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        addFiles(c.files);
        startWithSeed(77);
        EXPECT_EQ(sceneState.effectCount, c.count);
        // A countdown of 0 makes an effect due on the very next frame.
        sceneState.effectCountdown = 0;
        sceneState.soundEmitter->setPosition(irr::core::vector3df(1, 2, 3));
        // Many starts: finish each effect at once so the next can come.
        for (int i = 0; i < 60; ++i) {
            // A different clock value on each frame gives each reseed after a start a different
            // seed.
            platform_double::setSystemTimeMilliseconds(static_cast<WORD>(i * 7));
            frames(1);
            if (sceneState.effect) {
                // The newest recorded sound is the effect just started; marking it finished lets
                // the next due effect start, since a playing effect blocks a new one.
                recording::setFinished(recording::soundCount() - 1, true);
                sceneState.effectCountdown = 0;
            }
        }
        auto plays = recording::callsNamed("play3D");
        if (c.count == 0) {
            EXPECT_TRUE(plays.empty());
            continue;
        }
        // With each effect finished at once, at least 20 of the 60 frames must start one, enough
        // to reach every file of a short run.
        ASSERT_GE(plays.size(), 20u);
        std::set<std::string> used;
        for (const Call& p : plays)
            used.insert(p.file);
        std::set<std::string> allowed;
        char name[32];
        for (int i = 0; i < c.count; ++i) {
            std::snprintf(name, sizeof name, "sound/fx%d.ogg", i);
            allowed.insert(name);
        }
        EXPECT_EQ(used, allowed) << "every file of the run, and only those";
    }
}

TEST_F(AmbientSchedulerTest, CountdownOf500MakesTheFirstEffectDueOnFrame501)
{
    addFiles({"sound/fx0.ogg"});
    startWithSeed(1);
    sceneState.effectCountdown = 500;
    // The countdown falls by one per frame, from 500 to 0 over these frames, and the frame that
    // finds it at 0 or below starts the effect.
    frames(500);
    EXPECT_EQ(playCount(), 0);
    EXPECT_EQ(sceneState.effectCountdown, 0);
    frames(1);
    EXPECT_EQ(playCount(), 1);
}

TEST_F(AmbientSchedulerTest, CountdownStopsAtItsFloorInsteadOfWrappingToWaiting)
{
    addFiles({"sound/fx0.ogg"});
    startWithSeed(1);
    frames(1);   // the first effect is not due yet
    EXPECT_EQ(playCount(), 0);
    sceneState.effect = nullptr;
    sceneState.effectCount = 0;   // nothing to start: the count only falls
    sceneState.effectCountdown = INT_MIN + 1;
    // The first frame takes INT_MIN + 1 down to INT_MIN, and the next two leave it there; a wrap
    // would give INT_MAX and an effect that would not come again for a very long time.
    frames(3);
    EXPECT_EQ(sceneState.effectCountdown, INT_MIN);
    sceneState.effectCount = 1;
    frames(1);
    EXPECT_EQ(playCount(), 1) << "still due after a very long wait";
}

TEST_F(AmbientSchedulerTest, StartPlacesListenerThenPlaysPausedSetsDistanceUnpausesAndReseeds)
{
    addFiles({"sound/fx0.ogg", "sound/fx1.ogg", "sound/fx2.ogg"});
    startWithSeed(999);
    platform_double::setSystemTimeMilliseconds(123);
    sceneState.effectCountdown = 0;
    sceneState.soundEmitter->setPosition(irr::core::vector3df(10, 20, 30));
    // Drops the start-up's create and play2D calls, so the log holds only the next frame's calls.
    recording::clearCalls();
    uint32_t before = 0;
    {
        // Predict the draws: index, distance, countdown.
        Msvcrt g(999);
        // 288 groves' draws plus the countdown drawn at start-up.
        for (int i = 0; i < 289; ++i)
            g.next();
        before = g.state;
    }
    Msvcrt g(before);
    int index = g.next() % 3;
    // g.next() % 8 lies in 0..7, so the distance is one of 3, 6, ... 24.
    int distance = (g.next() % 8 + 1) * 3;
    int countdown = g.next() % 700 + 500;

    frames(1);

    const auto& calls = recording::calls();
    std::vector<std::string> names;
    for (const Call& c : calls)
        names.push_back(c.name);
    // Leave out the music's per-frame check.
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(names[0], "isFinished");
    names.erase(names.begin());
    EXPECT_EQ(names, (std::vector<std::string>{"listener", "play3D", "setMinDistance",
                                               "setIsPaused"}));
    // The music check plus the four calls of one effect start.
    ASSERT_EQ(calls.size(), 5u);
    const Call& listener = calls[1];
    EXPECT_EQ(std::make_tuple(listener.vector.X, listener.vector.Y, listener.vector.Z),
              std::make_tuple(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::make_tuple(listener.look.X, listener.look.Y, listener.look.Z),
              std::make_tuple(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(std::make_tuple(listener.velocity.X, listener.velocity.Y, listener.velocity.Z),
              std::make_tuple(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(std::make_tuple(listener.up.X, listener.up.Y, listener.up.Z),
              std::make_tuple(0.0f, 1.0f, 0.0f));
    const Call& play = calls[2];
    EXPECT_EQ(play.file, "sound/fx" + std::to_string(index) + ".ogg");
    EXPECT_EQ(std::make_tuple(play.vector.X, play.vector.Y, play.vector.Z),
              std::make_tuple(10.0f, 20.0f, 30.0f));
    EXPECT_FALSE(play.looped);
    EXPECT_TRUE(play.startPaused);
    EXPECT_TRUE(play.track);
    EXPECT_EQ(play.streamMode, 0);
    EXPECT_FALSE(play.effects);
    EXPECT_EQ(calls[3].value, static_cast<float>(distance));
    // The effect starts paused, so its minimum distance is set before it is heard, then this call
    // with false unpauses it.
    EXPECT_FALSE(calls[4].flag);
    EXPECT_EQ(sceneState.effectCountdown, countdown);

    // Reseeded from the clock's milliseconds: the next draw is the first after srand(123).
    Msvcrt reseeded(123);
    EXPECT_EQ(rand(), reseeded.next());
}

TEST_F(AmbientSchedulerTest, MinimumDistanceIsAlwaysAMultipleOfThreeFrom3To24)
{
    addFiles({"sound/fx0.ogg"});
    startWithSeed(4242);
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        platform_double::setSystemTimeMilliseconds(static_cast<WORD>((i * 37) % 1000));
        // A countdown of -1 makes an effect due on every frame.
        sceneState.effectCountdown = -1;
        if (sceneState.effect)
            recording::setFinished(recording::soundCount() - 1, true);
        frames(1);
    }
    for (const Call& c : recording::callsNamed("setMinDistance")) {
        float d = c.value;
        EXPECT_EQ(d, std::floor(d));
        int n = static_cast<int>(d);
        EXPECT_TRUE(n >= 3 && n <= 24 && n % 3 == 0) << d;
        seen.insert(n);
    }
    // All eight multiples of three from 3 to 24 appear over the 400 starts.
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(AmbientSchedulerTest, FailedStartRetriesNextFrameWithANewIndexAndNoReseed)
{
    addFiles({"sound/fx0.ogg", "sound/fx1.ogg", "sound/fx2.ogg", "sound/fx3.ogg"});
    recording::setUnplayable("sound/fx0.ogg");
    recording::setUnplayable("sound/fx1.ogg");
    recording::setUnplayable("sound/fx2.ogg");
    recording::setUnplayable("sound/fx3.ogg");
    startWithSeed(17);
    Msvcrt g(17);
    // Skips the groves' draws and the start-up countdown, leaving the generator where the first
    // attempt will draw.
    for (int i = 0; i < 289; ++i)
        g.next();
    sceneState.effectCountdown = 0;
    recording::clearCalls();
    frames(5);

    auto plays = recording::callsNamed("play3D");
    ASSERT_EQ(plays.size(), 5u);
    for (const Call& p : plays)   // one index draw per attempt, from the start-up sequence
        EXPECT_EQ(p.file, "sound/fx" + std::to_string(g.next() % 4) + ".ogg");
    // The listener is placed on every attempt, even when the play fails.
    EXPECT_EQ(recording::callsNamed("listener").size(), 5u);
    EXPECT_TRUE(recording::callsNamed("setMinDistance").empty());
    EXPECT_EQ(sceneState.effect, nullptr);
    // No new countdown is drawn after a failure, so it keeps falling: from 0 to -5 over five
    // frames.
    EXPECT_EQ(sceneState.effectCountdown, -5);
}

TEST_F(AmbientSchedulerTest, NoOverlapWhilePlayingAndFinishedEffectIsReleasedOnNextStart)
{
    addFiles({"sound/fx0.ogg"});
    startWithSeed(8);
    sceneState.effectCountdown = 0;
    frames(1);
    ASSERT_EQ(playCount(), 1);
    int first = recording::soundCount() - 1;
    sceneState.effectCountdown = -1;   // due again, but the first still plays
    sceneState.soundEmitter->setPosition(irr::core::vector3df(4, 5, 6));
    recording::clearCalls();
    frames(50);
    EXPECT_EQ(playCount(), 0);
    // The countdown keeps falling while the effect blocks a start: -1 minus 50 frames is -51.
    EXPECT_EQ(sceneState.effectCountdown, -51);
    auto moves = recording::callsNamed("setPosition");
    ASSERT_EQ(moves.size(), 50u);   // the effect follows the emitter every frame
    EXPECT_EQ(moves.back().sound, first);
    EXPECT_EQ(moves.back().vector.Z, 6.0f);

    recording::setFinished(first, true);
    frames(1);
    EXPECT_EQ(playCount(), 1);
    // The finished handle is released only when the next effect starts, and the new one is held
    // once.
    EXPECT_EQ(recording::referenceCount(first), 0);
    EXPECT_EQ(recording::referenceCount(recording::soundCount() - 1), 1);
    // A successful start draws a new countdown, which is at least 500.
    EXPECT_GE(sceneState.effectCountdown, 500);
}

TEST_F(AmbientSchedulerTest, FinishedMusicRestartsWithANewHandle)
{
    startWithSeed(3);
    ASSERT_NE(sceneState.music, nullptr);
    frames(3);
    EXPECT_EQ(recording::callsNamed("play2D").size(), 1u);
    // Sound 0 is the music started at start-up.
    recording::setFinished(0, true);
    frames(1);
    auto plays = recording::callsNamed("play2D");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].file, "sound/music.ogg");
    EXPECT_TRUE(plays[1].looped && plays[1].track && !plays[1].startPaused);
    // The old music handle is released, and the new one is held once.
    EXPECT_EQ(recording::referenceCount(0), 0);
    EXPECT_EQ(recording::referenceCount(plays[1].sound), 1);
}

TEST_F(AmbientSchedulerTest, MusicThatFailedToStartIsNotRetried)
{
    addFiles({"sound/fx0.ogg"});
    recording::setUnplayable("sound/music.ogg");
    startWithSeed(3);
    EXPECT_EQ(sceneState.music, nullptr);
    EXPECT_EQ(sceneState.effectCount, 1);   // effects go on without music
    sceneState.effectCountdown = 0;
    frames(100);
    // Only the start-up's failed play2D: a music start that failed is not repeated on later
    // frames.
    EXPECT_EQ(recording::callsNamed("play2D").size(), 1u);
    // One effect in 100 frames, because the recorded effect never finishes and so blocks every
    // later start.
    EXPECT_EQ(playCount(), 1);
}

TEST_F(AmbientSchedulerTest, WithoutAnEngineNothingHappensAtAll)
{
    addFiles({"sound/fx0.ogg"});
    recording::setCreateFails(true);
    startWithSeed(3);
    frames(2000);
    EXPECT_EQ(recording::calls().size(), 1u);   // the one failed creation
    EXPECT_EQ(sceneState.soundEmitter, nullptr);
    EXPECT_EQ(sceneState.effectCount, 0);
    EXPECT_EQ(sceneState.effectCountdown, 0);
    // The start-up drew nothing either: the generator continues after the groves' draws.
    Msvcrt g(3);
    for (int i = 0; i < 288; ++i)
        g.next();
    // The next rand() is the first draw after the groves' 288, so the failed start-up drew no
    // countdown.
    EXPECT_EQ(rand(), g.next());
}

} // namespace
