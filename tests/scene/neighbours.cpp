#include "neighbours.h"

#include "audio/ambient_sound.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "platform/double/platform_double.h"
#include "irrklang/irrKlang.h"

ShellState shellState;

namespace neighbours {

std::vector<DefaultCall> defaultCalls;
LRESULT defaultResult = 0;
bool deviceFails = false;
std::vector<irr::SIrrlichtCreationParameters> deviceRequests;
int soundStarts = 0;
int soundSteps = 0;
size_t platformCallsAtSoundStep = 0;
std::function<void()> onSoundStart;
bool soundFreed = false;
int soundClaims = 0;

void reset()
{
    defaultCalls.clear();
    defaultResult = 0;
    deviceFails = false;
    deviceRequests.clear();
    soundStarts = 0;
    soundSteps = 0;
    platformCallsAtSoundStep = 0;
    onSoundStart = nullptr;
    soundFreed = false;
    soundClaims = 0;
    shellState = ShellState();
}

} // namespace neighbours

LRESULT ShellDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    neighbours::defaultCalls.push_back({window, message, wParam, lParam});
    return neighbours::defaultResult;
}

// As the shell does: only a copy that waits for the sound can take it, once.
bool takeSoundIfFreed()
{
    ++neighbours::soundClaims;
    if (!shellState.waitsForSound || !neighbours::soundFreed)
        return false;
    shellState.waitsForSound = false;
    shellState.playsSound = true;
    return true;
}

void startAmbientSound()
{
    ++neighbours::soundStarts;
    if (neighbours::onSoundStart)
        neighbours::onSoundStart();
}

// The scene begins opening the sound output early; these tests have none.
void irrklang::beginOpeningDefaultDevice() {}

void updateAmbientSound()
{
    ++neighbours::soundSteps;
    neighbours::platformCallsAtSoundStep = platform_double::calls().size();
}

// Records what the scene asked for and hands back a null-driver device: no window needed.
irr::IrrlichtDevice* createSceneDevice(const irr::SIrrlichtCreationParameters& parameters)
{
    neighbours::deviceRequests.push_back(parameters);
    if (neighbours::deviceFails)
        return nullptr;
    irr::SIrrlichtCreationParameters null;
    null.DriverType = irr::video::EDT_NULL;
    return irr::createDeviceEx(null);
}
