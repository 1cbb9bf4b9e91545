// The scene's window procedure against the platform double: the data directory, the
// start-up order, the device failure, timer, destroy and the messages it passes on.
#include "neighbours.h"
#include "scene_fixture.h"

#include "irrklang/irrKlang.h"
#include "platform/double/platform_double.h"
#include "shell/shell_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pd = platform_double;

namespace {

// Each test gets a fresh 1280x720 saver window. TearDown drops the device only if no WM_DESTROY
// was sent, because destroy drops it itself.
class SceneProc : public ::testing::Test {
protected:
    HWND window = nullptr;

    void SetUp() override
    {
        pd::reset();
        neighbours::reset();
        sceneState = SceneState();
        window = pd::addForeignWindow("WindowsScreenSaverClass", "Screen Saver",
                                      {0, 0, 1280, 720});
    }
    void TearDown() override
    {
        if (sceneState.device && !destroyed)
            sceneState.device->drop();
        sceneState = SceneState();
    }

    // Marks destroy before sending it, so TearDown does not drop the device a second time.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        if (message == WM_DESTROY)
            destroyed = true;
        return SceneWindowProc(window, message, wParam, lParam);
    }

    std::vector<pd::Call> callsNamed(const std::string& name)
    {
        std::vector<pd::Call> found;
        for (const pd::Call& call : pd::calls())
            if (call.name == name)
                found.push_back(call);
        return found;
    }

    bool destroyed = false;
};

} // namespace

// Cuts the string in place at the last backslash. With no backslash the result is empty, and a
// trailing backslash removes only that one character.
TEST(CutAtLastBackslash, KeepsTheDirectoryPart)
{
    const struct { const char* path; const char* expected; } cases[] = {
        {"D:\\Savers\\saver.scr", "D:\\Savers"},
        {"D:\\saver.scr", "D:"},
        {"saver.scr", ""},
        {"\\a\\b\\", "\\a\\b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        strcpy(buffer, c.path);
        cutAtLastBackslash(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
}

// 251 characters + 8 for "/Lunmere" + 1 terminator = 260. The directory is joined with a forward
// slash after a backslash path.
TEST_F(SceneProc, DataDirectoryIsTheExecutablesFolderPlusLunmereWhenItFits)
{
    // Room for the directory, "/Lunmere" and the terminator ends at 251 characters.
    const std::string longest = "D:\\" + std::string(248, 'd');
    // One character more, so the directory would not fit and must not be set at all.
    const std::string tooLong = longest + "e";
    const struct { std::string module; bool called; std::string directory; } cases[] = {
        {"D:\\Savers\\saver.scr", true, "D:\\Savers/Lunmere"},
        {"D:\\saver.scr", true, "D:/Lunmere"},
        {"saver.scr", true, "/Lunmere"},
        {longest + "\\s.scr", true, longest + "/Lunmere"},
        {tooLong + "\\s.scr", false, ""},
        {"D:\\" + std::string(300, 'x') + "\\s.scr", false, ""},   // cut by the platform
    };
    ASSERT_EQ(longest.size(), 251u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.module.size());
        // The double and the window are rebuilt for each case, so each case records its own module
        // name and calls.
        pd::reset();
        window = pd::addForeignWindow("WindowsScreenSaverClass", "Screen Saver", {0, 0, 64, 64});
        pd::setModuleFileName(c.module.c_str());
        neighbours::deviceFails = true;   // the directory is set before the device is made
        send(WM_CREATE);
        // No call means the working directory is left as it was.
        std::vector<pd::Call> set = callsNamed("SetCurrentDirectoryA");
        ASSERT_EQ(set.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(set[0].text, c.directory);
        }
    }
}

TEST_F(SceneProc, DeviceIsAskedForOpenGLInTheSaverWindow)
{
    ASSERT_EQ(send(WM_CREATE), 0);
    ASSERT_EQ(neighbours::deviceRequests.size(), 1u);
    const irr::SIrrlichtCreationParameters& p = neighbours::deviceRequests[0];
    EXPECT_EQ(p.DriverType, irr::video::EDT_OPENGL);
    EXPECT_EQ(p.WindowSize, irr::core::dimension2du(800, 600));
    EXPECT_EQ(p.Bits, 32);
    EXPECT_FALSE(p.Fullscreen);
    EXPECT_FALSE(p.Stencilbuffer);
    EXPECT_TRUE(p.Vsync);
    EXPECT_EQ(p.AntiAlias, 4);
    EXPECT_TRUE(p.IgnoreInput);
    EXPECT_EQ(p.EventReceiver, nullptr);
    // The device renders into the saver window itself, handed over as its window id.
    EXPECT_EQ(p.WindowId, reinterpret_cast<void*>(window));
}

// srand(12345) shows that WM_CREATE reseeds from the clock's milliseconds, not from any earlier
// seed.
TEST_F(SceneProc, StartUpBuildsTheSceneInItsFixedOrder)
{
    const WORD milliseconds = 731;
    pd::setSystemTimeMilliseconds(milliseconds);
    srand(12345);   // whatever came before, the groves start from the clock's seed
    int soundDraw = -1;
    bool cameraBeforeSound = false, fontBeforeSound = false, timerBeforeSound = true;
    // Records the state at the moment the sound starts. It adds an empty node as the emitter, so
    // the node's place in the list shows when the sound started.
    neighbours::onSoundStart = [&] {
        soundDraw = rand();
        cameraBeforeSound = sceneState.camera != nullptr;
        fontBeforeSound = sceneState.font != nullptr;
        timerBeforeSound = pd::countCalls("SetTimer") > 0;
        sceneState.soundEmitter = sceneState.sceneManager->addEmptySceneNode();
    };

    ASSERT_EQ(send(WM_CREATE), 0);

    ASSERT_NE(sceneState.device, nullptr);
    EXPECT_EQ(sceneState.driver, sceneState.device->getVideoDriver());
    EXPECT_EQ(sceneState.sceneManager, sceneState.device->getSceneManager());
    EXPECT_EQ(sceneState.font, sceneState.device->getGUIEnvironment()->getBuiltInFont());

    using namespace irr::scene;
    // The expected children are the sky box, three layers, the moon, the camera, four grove
    // groups, the light and finally the sound emitter.
    const ESCENE_NODE_TYPE expected[] = {
        ESNT_SKY_BOX, ESNT_ANIMATED_MESH, ESNT_ANIMATED_MESH, ESNT_ANIMATED_MESH,
        ESNT_BILLBOARD, ESNT_CAMERA, ESNT_EMPTY, ESNT_EMPTY, ESNT_EMPTY, ESNT_EMPTY,
        ESNT_LIGHT, ESNT_EMPTY};
    const auto& children = sceneState.sceneManager->getRootSceneNode()->getChildren();
    std::vector<ESCENE_NODE_TYPE> types;
    for (ISceneNode* child : children)
        types.push_back(child->getType());
    EXPECT_EQ(types, std::vector<ESCENE_NODE_TYPE>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(*children.getLast(), sceneState.soundEmitter);

    // The sound's first draw is the 289th after the clock's seed.
    srand(milliseconds);
    for (int n = 0; n < 288; ++n)
        rand();
    EXPECT_EQ(soundDraw, rand());
    EXPECT_EQ(neighbours::soundStarts, 1);
    EXPECT_TRUE(cameraBeforeSound);
    EXPECT_TRUE(fontBeforeSound);
    // The timer is started only after the sound, and it is the last platform call of start-up.
    EXPECT_FALSE(timerBeforeSound);

    std::vector<pd::Call> timers = callsNamed("SetTimer");
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0].window, window);
    // SetTimer gets id 1, a period of 5 ms and no callback.
    EXPECT_EQ(timers[0].args, (std::vector<intptr_t>{1, 5, 0}));
    EXPECT_EQ(pd::callNames().back(), "SetTimer");
    EXPECT_TRUE(pd::messageBoxes().empty());
}

// WM_CREATE answers 1. Later paint, timer and destroy messages start no timer, read no clock and
// step no sound, and the state stays empty.
TEST_F(SceneProc, DeviceFailureShowsOneBoxAndLeavesAnEmptyWindow)
{
    neighbours::deviceFails = true;
    EXPECT_EQ(send(WM_CREATE), 1);
    send(WM_PAINT);
    send(WM_TIMER, 1);
    send(WM_PAINT);
    send(WM_DESTROY);

    ASSERT_EQ(pd::messageBoxes().size(), 1u);
    const pd::MessageBoxRecord& box = pd::messageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, "Error: Can't create device!");
    EXPECT_EQ(box.caption, "Debug");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(pd::countCalls("SetTimer"), 0);
    EXPECT_EQ(pd::countCalls("GetSystemTime"), 0);
    EXPECT_EQ(neighbours::soundStarts, 0);
    EXPECT_EQ(neighbours::soundSteps, 0);
    EXPECT_EQ(sceneState.driver, nullptr);
    EXPECT_EQ(sceneState.sceneManager, nullptr);
}

TEST_F(SceneProc, EveryTimerTickInvalidatesTheWholeWindowWithoutErasing)
{
    for (WPARAM id : {WPARAM(1), WPARAM(7), WPARAM(0)}) {
        SCOPED_TRACE(id);
        pd::clearCalls();
        send(WM_TIMER, id);
        std::vector<pd::Call> invalidations = callsNamed("InvalidateRect");
        ASSERT_EQ(invalidations.size(), 1u);
        EXPECT_EQ(invalidations[0].window, window);
        // A null rectangle means the whole window, and FALSE means no erasing; timer ids 1, 7 and
        // 0 are all treated alike.
        EXPECT_EQ(invalidations[0].args, (std::vector<intptr_t>{0, FALSE}));
        EXPECT_TRUE(pd::windowIsInvalid(window));
    }
    EXPECT_TRUE(neighbours::defaultCalls.empty());
}

TEST_F(SceneProc, OtherMessagesGoToTheShellUnchanged)
{
    const struct { UINT message; WPARAM wParam; LPARAM lParam; LRESULT result; } cases[] = {
        {WM_KEYDOWN, 0x41, 0x001E0001, 0},
        {WM_CLOSE, 0, 0, 0},
        {WM_SETTEXT, 0, 0x1234, 1},
        {WM_SYSCOMMAND, SC_SCREENSAVE, -1, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        neighbours::defaultCalls.clear();
        neighbours::defaultResult = c.result;
        // The default procedure's answer is returned as it is, and the arguments reach it
        // unchanged.
        EXPECT_EQ(send(c.message, c.wParam, c.lParam), c.result);
        ASSERT_EQ(neighbours::defaultCalls.size(), 1u);
        const neighbours::DefaultCall& call = neighbours::defaultCalls[0];
        EXPECT_EQ(call.window, window);
        EXPECT_EQ(call.message, c.message);
        EXPECT_EQ(call.wParam, c.wParam);
        EXPECT_EQ(call.lParam, c.lParam);
    }
}

namespace {

// A sound handle that notes, when its last reference goes, what had been released before.
class NotingSound : public irrklang::ISound {
public:
    // Logs, when the handle is destroyed, how many references the device still has. That shows
    // whether the device was dropped before this sound.
    NotingSound(const char* name, std::vector<std::string>& log, irr::IrrlichtDevice* device)
        : name(name), log(log), device(device) {}
    ~NotingSound() override
    {
        log.push_back(std::string(name) + " (device references " +
                      std::to_string(device->getReferenceCount()) + ")");
    }
    bool isFinished() override { return false; }
    void setPosition(irrklang::vec3df) override {}
    irrklang::vec3df getPosition() override { return {}; }
    void setMinDistance(irrklang::ik_f32) override {}
    irrklang::ik_f32 getMinDistance() override { return 1; }
    void setIsPaused(bool) override {}
    bool getIsPaused() override { return false; }
    void stop() override {}

private:
    const char* name;
    std::vector<std::string>& log;
    irr::IrrlichtDevice* device;
};

} // namespace

TEST_F(SceneProc, DestroyDropsDeviceThenEffectThenMusicOnceOnly)
{
    for (bool withEffect : {true, false}) {
        SCOPED_TRACE(withEffect);
        std::vector<std::string> log;
        irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
        // The second reference raises the count to 2, so the scene's own drop leaves 1 instead of
        // freeing the device.
        device->grab();   // a second reference shows the scene's drop
        sceneState = SceneState();
        sceneState.device = device;
        sceneState.music = new NotingSound("music", log, device);
        sceneState.effect = withEffect ? new NotingSound("effect", log, device) : nullptr;

        SceneWindowProc(window, WM_DESTROY, 0, 0);
        // A second destroy (the platform never sends one) finds nothing left to release.
        SceneWindowProc(window, WM_DESTROY, 0, 0);

        std::vector<std::string> expected;
        if (withEffect)
            expected.push_back("effect (device references 1)");
        expected.push_back("music (device references 1)");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(device->getReferenceCount(), 1);
        EXPECT_EQ(sceneState.device, nullptr);
        EXPECT_EQ(sceneState.sceneManager, nullptr);
        EXPECT_TRUE(neighbours::defaultCalls.empty());
        // Releases the test's own reference before the next pass.
        device->drop();
        sceneState = SceneState();
    }
}

// A hosted copy that starts while another copy has the sound asks again on a slow timer of
// its own and starts the sound once, as soon as it is free; a copy that does not wait for
// the sound never asks.
TEST_F(SceneProc, HostedCopyTakesTheSoundOverWhenItIsFreed)
{
    shellState.hosted = shellState.inPreview = true;
    shellState.playsSound = false;
    shellState.waitsForSound = true;
    // The waiting copy starts a 250 ms timer with id 2 before the 5 ms frame timer with id 1.
    ASSERT_EQ(send(WM_CREATE), 0);
    EXPECT_EQ(neighbours::soundStarts, 0);
    std::vector<pd::Call> timers = callsNamed("SetTimer");
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].args, (std::vector<intptr_t>{2, 250, 0}));
    EXPECT_EQ(timers[1].args, (std::vector<intptr_t>{1, 5, 0}));

    send(WM_TIMER, 1);   // frame ticks do not ask
    EXPECT_EQ(neighbours::soundClaims, 0);
    send(WM_TIMER, 2);
    send(WM_TIMER, 2);
    EXPECT_EQ(neighbours::soundClaims, 2);
    EXPECT_EQ(neighbours::soundStarts, 0);

    neighbours::soundFreed = true;
    pd::clearCalls();
    // Once the sound is freed, one tick claims it, starts the sound, kills timer 2 and still
    // invalidates the window.
    send(WM_TIMER, 2);
    EXPECT_EQ(neighbours::soundStarts, 1);
    std::vector<pd::Call> killed = callsNamed("KillTimer");
    ASSERT_EQ(killed.size(), 1u);
    EXPECT_EQ(killed[0].args, (std::vector<intptr_t>{2}));
    EXPECT_EQ(callsNamed("InvalidateRect").size(), 1u);   // the tick still asks for a frame
    send(WM_TIMER, 2);   // a tick already queued
    EXPECT_EQ(neighbours::soundStarts, 1);
    send(WM_DESTROY);

    // Everything is reset for the second copy. Only hosted, preview and playsSound are set, so no
    // sound timer is expected.
    neighbours::reset();
    pd::clearCalls();
    sceneState = SceneState();
    destroyed = false;
    shellState.hosted = shellState.inPreview = true;
    shellState.playsSound = false;   // and not waiting either
    ASSERT_EQ(send(WM_CREATE), 0);
    EXPECT_EQ(callsNamed("SetTimer").size(), 1u);
    EXPECT_EQ(neighbours::soundStarts, 0);
}
