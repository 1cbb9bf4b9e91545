// Hosted mode in the shell: which window it draws into, what it tells the scene before the
// window exists, and which copy takes the display's sound.
#include "tests/unit/shell_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

using namespace platform_double;

namespace {

// These are the shell's flags as the scene hook saw them when the saver window was created, kept
// for checks after the run.
struct CreateSeen {
    bool hosted = false;
    bool inPreview = false;
    bool playsSound = false;
    bool waitsForSound = false;
    bool showsFrameRate = false;
};

class HostedModeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The variable is cleared at both ends so a value set in one test never reaches the next.
        unsetenv("XSCREENSAVER_WINDOW");
        freshProcess();
        sceneSeam.onCreate = [this](HWND window) {
            seen = CreateSeen{shellState.hosted, shellState.inPreview, shellState.playsSound,
                              shellState.waitsForSound, shellState.showsFrameRate};
            PostMessageA(window, WM_CLOSE, 0, 0);
        };
        clearCalls();
    }
    void TearDown() override
    {
        unsetenv("XSCREENSAVER_WINDOW");
        ShellTest::TearDown();
    }

    // Another start of the program, with the framework's window in place.
    void freshProcess()
    {
        // Each fresh start resets the double and the shell state and adds the host again, so hex
        // and decimal must be read after it.
        reset();
        shellState = ShellState();
        seen = CreateSeen();
        host = addForeignWindow("XScreenSaver", "screensaver", RECT{0, 0, 640, 480});
    }

    // Nothing clears the call record here, so counts taken after several runs cover all of them,
    // as in the refusal tests.
    int run(const std::string& tail)
    {
        std::string copy = tail;
        return shellMain(GetModuleHandleA(nullptr), &copy[0]);
    }

    // The parent the saver window was created in; null when none was made.
    static HWND createdParent()
    {
        for (const Call& call : calls())
            if (call.name == "CreateWindowExA")
                return reinterpret_cast<HWND>(call.args[6]);
        return nullptr;
    }

    // This gives the host's number in lower-case 0x form; one test swaps in 0X to check the
    // upper-case prefix.
    std::string hex() const
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx",
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(host)));
        return text;
    }
    std::string decimal() const
    {
        return std::to_string(reinterpret_cast<uintptr_t>(host));
    }

    HWND host = nullptr;
    CreateSeen seen;
};

// The id is accepted in decimal or hex, with one dash or two, and each form makes the saver a
// child of the host.
TEST_F(HostedModeTest, EachFormDrawsIntoItsHostAsAChildWithoutTheLabel)
{
    const std::string forms[] = {"-window-id " + decimal(), "--window-id " + hex(),
                                 "-window-id 0X" + hex().substr(2)};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        freshProcess();
        EXPECT_EQ(0, run(form));
        EXPECT_EQ(host, createdParent());
        EXPECT_TRUE(seen.hosted);
        EXPECT_TRUE(seen.inPreview);   // no grabs, no cursor change, no closing on input
        EXPECT_EQ(0, countCalls("FindWindowA"));   // no single-instance check
    }
}

// -root takes its window from XSCREENSAVER_WINDOW, written in hex or decimal. When the variable is
// unset, it falls back to the desktop window.
TEST_F(HostedModeTest, RootUsesTheFrameworksWindowOrTheDesktop)
{
    setenv("XSCREENSAVER_WINDOW", hex().c_str(), 1);
    EXPECT_EQ(0, run("-root"));
    EXPECT_EQ(host, createdParent());

    freshProcess();
    setenv("XSCREENSAVER_WINDOW", decimal().c_str(), 1);
    EXPECT_EQ(0, run("--root"));
    EXPECT_EQ(host, createdParent());

    freshProcess();
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_EQ(0, run("-root"));
    EXPECT_EQ(GetDesktopWindow(), createdParent());
    EXPECT_TRUE(seen.hosted);
}

// These values are rejected: empty, not a number, a bare 0x, zero, a trailing blank, a sign, more
// than 32 bits of hex, and a number naming no window. -window-id is likewise rejected with no
// number, an unknown one or a trailing blank. No window is created and the sound mutex is never
// asked for.
TEST_F(HostedModeTest, BadHostWindowsAreRefusedBeforeAnythingIsMade)
{
    const char* const environment[] = {"", "abc", "0x", "0", "12 ", "-1", "0x123456789",
                                       "4242"};
    for (const char* value : environment) {
        SCOPED_TRACE(value);
        setenv("XSCREENSAVER_WINDOW", value, 1);
        EXPECT_EQ(-1, run("-root"));
    }
    unsetenv("XSCREENSAVER_WINDOW");
    EXPECT_EQ(-1, run("-window-id"));
    EXPECT_EQ(-1, run("-window-id 4242"));
    EXPECT_EQ(-1, run("-window-id " + decimal() + " "));
    EXPECT_EQ(0, countCalls("CreateWindowExA"));
    EXPECT_EQ(0, countCalls("CreateMutexA"));
}

// The first copy creates _LUNMERE_SOUND and plays. When another process holds it, a later copy
// still runs hosted but silent.
TEST_F(HostedModeTest, TheFirstCopyOnTheDisplayPlaysTheOthersAreSilent)
{
    EXPECT_EQ(0, run("-window-id " + decimal()));
    EXPECT_TRUE(seen.playsSound);
    EXPECT_TRUE(holdsMutex("_LUNMERE_SOUND"));

    freshProcess();
    setMutexHeldElsewhere("_LUNMERE_SOUND");
    EXPECT_EQ(0, run("-window-id " + decimal()));
    EXPECT_TRUE(seen.hosted);
    EXPECT_FALSE(seen.playsSound);
}

TEST_F(HostedModeTest, RootWithAWindowIdDrawsIntoThatWindow)
{
    // arguments | XSCREENSAVER_WINDOW ("" unset): the settings dialog's preview pane gives
    // both options, in either order; the id names the window, whatever the variable says.
    const std::pair<std::string, std::string> cases[] = {
        {"--root --window-id " + hex(), ""},
        {"-root -window-id " + decimal(), "4242"},
        {"--window-id " + hex() + " --root", "not-a-number"},
        {"-window-id " + decimal() + " --root", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + " | " + c.second);
        freshProcess();
        if (c.second.empty())
            unsetenv("XSCREENSAVER_WINDOW");
        else
            setenv("XSCREENSAVER_WINDOW", c.second.c_str(), 1);
        EXPECT_EQ(0, run(c.first));
        EXPECT_EQ(host, createdParent());
        EXPECT_TRUE(seen.hosted);
    }
}

// --fps, with either dash count and in any position, only turns the frame rate on. --no-sound
// turns sound off and skips the mutex entirely.
TEST_F(HostedModeTest, FrameRateOnlyWithFpsAndNoSoundKeepsACopySilent)
{
    // arguments | XSCREENSAVER_WINDOW ("" unset) | frame rate | plays sound
    struct Case { std::string args, env; bool frameRate, sound; };
    const Case cases[] = {
        {"--root", hex(), false, true},
        {"--root --fps", hex(), true, true},
        {"-fps -root", hex(), true, true},
        {"-window-id " + decimal() + " -fps", "", true, true},
        {"--root --window-id " + hex() + " --fps", "", true, true},
        {"--root --no-sound", hex(), false, false},
        {"-no-sound --window-id " + hex() + " --fps", "", true, false},
        {"--no-sound --root", "", false, false},   // on the desktop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " | " + c.env);
        freshProcess();
        if (c.env.empty())
            unsetenv("XSCREENSAVER_WINDOW");
        else
            setenv("XSCREENSAVER_WINDOW", c.env.c_str(), 1);
        EXPECT_EQ(0, run(c.args));
        EXPECT_NE(nullptr, createdParent());
        EXPECT_TRUE(seen.hosted);
        EXPECT_EQ(c.frameRate, seen.showsFrameRate);
        EXPECT_EQ(c.sound, seen.playsSound);
        EXPECT_FALSE(seen.waitsForSound);
        EXPECT_EQ(c.sound ? 1 : 0, countCalls("CreateMutexA"));   // silent: never asks
    }

    // Told to stay silent, a copy does not wait for the sound either, even while another
    // copy holds it.
    freshProcess();
    setMutexHeldElsewhere("_LUNMERE_SOUND");
    EXPECT_EQ(0, run("-window-id " + decimal() + " --no-sound"));
    EXPECT_FALSE(seen.playsSound);
    EXPECT_FALSE(seen.waitsForSound);
    endMutexHolderElsewhere("_LUNMERE_SOUND");
    // takeSoundIfFreed stays false even after the holder ends, and no wait on the mutex is made.
    EXPECT_FALSE(takeSoundIfFreed());
    EXPECT_EQ(0, countCalls("WaitForSingleObject"));
}

// Each of these is refused before any window or mutex exists: a repeated option, an extra word, a
// missing or unknown id, two spaces between options, an option the hosted parser does not know,
// --fps or --no-sound without -root or -window-id, and a value joined with =.
TEST_F(HostedModeTest, BadOptionsAreRefusedBeforeAnythingIsMade)
{
    setenv("XSCREENSAVER_WINDOW", hex().c_str(), 1);
    const std::string refused[] = {
        "-root -root", "--root -root", "-root extra", "--root --window-id",
        "-root -window-id 4242", "-root  -window-id " + hex(), "-root --fullscreen",
        "-root --window-id " + hex() + " -window-id " + hex(), "--window-id " + hex() + " /s",
        "--fps", "--no-sound", "-fps -no-sound", "--root --fps --fps",
        "-root -no-sound --no-sound", "-root --sound", "-root -fps=1",
    };
    for (const std::string& args : refused) {
        SCOPED_TRACE(args);
        EXPECT_EQ(-1, run(args));
    }
    EXPECT_EQ(0, countCalls("CreateWindowExA"));
    EXPECT_EQ(0, countCalls("CreateMutexA"));
}

// While another copy holds the sound, a silent copy waits. takeSoundIfFreed answers false until
// the holder ends, then true exactly once, after which this copy holds the mutex and plays.
TEST_F(HostedModeTest, ASilentCopyTakesTheSoundOnceTheCopyThatHadItIsGone)
{
    setMutexHeldElsewhere("_LUNMERE_SOUND");
    EXPECT_EQ(0, run("-window-id " + decimal()));
    EXPECT_FALSE(seen.playsSound);
    EXPECT_TRUE(seen.waitsForSound);
    EXPECT_FALSE(takeSoundIfFreed());
    EXPECT_FALSE(takeSoundIfFreed());
    EXPECT_FALSE(shellState.playsSound);

    endMutexHolderElsewhere("_LUNMERE_SOUND");
    EXPECT_TRUE(takeSoundIfFreed());
    EXPECT_TRUE(shellState.playsSound);
    EXPECT_TRUE(holdsMutex("_LUNMERE_SOUND"));
    EXPECT_FALSE(takeSoundIfFreed());   // taken once only

    // The copy that plays never asks again.
    freshProcess();
    EXPECT_EQ(0, run("-window-id " + decimal()));
    EXPECT_TRUE(seen.playsSound);
    EXPECT_FALSE(seen.waitsForSound);
    // Clearing first shows that the call itself makes no wait on the mutex.
    clearCalls();
    EXPECT_FALSE(takeSoundIfFreed());
    EXPECT_EQ(0, countCalls("WaitForSingleObject"));
}

// Preview mode /p is not hosted: it plays sound and shows the frame rate without touching the
// sound mutex.
TEST_F(HostedModeTest, OtherModesKeepTheSoundWithoutAskingForIt)
{
    EXPECT_EQ(0, run("/p " + decimal()));
    EXPECT_FALSE(seen.hosted);
    EXPECT_TRUE(seen.playsSound);
    EXPECT_TRUE(seen.showsFrameRate);
    EXPECT_EQ(0, countCalls("CreateMutexA"));
}

} // namespace
