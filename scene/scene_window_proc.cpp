// The scene's window procedure: the start-up of the whole scene on create, a frame on
// paint, a new paint request on every timer tick, and the release of the device and the
// sound handles on destroy. Everything else goes on to the shell's default handling.
#include "scene/scene.h"
#include "data/data_file.h"

#include "audio/ambient_sound.h"
#include "frame/render_frame.h"
#include "shell/shell.h"
#include "irrklang/irrKlang.h"

#include <irrlicht.h>

#include <cstdlib>
#include <cstring>

namespace {

const char dataDirectoryName[] = "/Lunmere";
const UINT frameTimerId = 1;
const UINT frameTimerMilliseconds = 5;
// A hosted copy without the sound asks this often whether the copy that had it is gone.
const UINT soundClaimTimerId = 2;
const UINT soundClaimMilliseconds = 250;

// Makes <directory of the executable>/Lunmere the working directory, so that every data
// file is named relative to it. A path that cannot be had, or one with no room left for
// the directory name, leaves the working directory where it is.
void enterDataDirectory()
{
    char path[MAX_PATH];
    path[0] = '\0';
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    path[MAX_PATH - 1] = '\0';
    cutAtLastBackslash(path);
    size_t directoryLength = strlen(path);
    if (directoryLength + sizeof dataDirectoryName > MAX_PATH)
        return;
    memcpy(path + directoryLength, dataDirectoryName, sizeof dataDirectoryName);
    SetCurrentDirectoryA(path);
}

void seedFromClock()
{
    SYSTEMTIME time;
    GetSystemTime(&time);
    srand(time.wMilliseconds);
}

// The whole start-up, in its fixed order: the random draws of the groves and of the first
// effect countdown follow from the seed, and the camera and the light are placed from the
// moon before any frame moves it.
LRESULT startScene(HWND window)
{
    enterDataDirectory();

    sceneState.device = createSceneDevice(sceneDeviceParameters(window));
    if (!sceneState.device) {
        MessageBoxA(nullptr, "Error: Can't create device!", "Debug", MB_OK);
        return 1;
    }
    if (shellState.playsSound)   // the sound output opens while the scene builds
        irrklang::beginOpeningDefaultDevice();

    sceneState.device->setWindowCaption(L"Irrlicht Engine - Lunmere");
    sceneState.driver = sceneState.device->getVideoDriver();
    sceneState.sceneManager = sceneState.device->getSceneManager();
    guardDataFiles(sceneState.device->getFileSystem());

    buildSky();
    irr::scene::IBillboardSceneNode* moon = addMoon();
    addCamera(moon);
    seedFromClock();
    plantGroves(sceneState.sceneManager);
    addMoonLight(moon);

    sceneState.font = sceneState.device->getGUIEnvironment()->getBuiltInFont();
    if (shellState.playsSound)   // false in a hosted copy while another copy has the sound
        startAmbientSound();
    else if (shellState.waitsForSound)
        SetTimer(window, soundClaimTimerId, soundClaimMilliseconds, nullptr);
    SetTimer(window, frameTimerId, frameTimerMilliseconds, nullptr);
    return 0;
}

// The copy that played the sound has ended: this one takes over the music and the night
// sounds from here on.
void takeOverSound(HWND window)
{
    if (!sceneState.device || !takeSoundIfFreed())
        return;
    KillTimer(window, soundClaimTimerId);
    startAmbientSound();
}

// Gives back the device, then the effect, then the music, each at most once: a handle is
// taken out of the record before it is dropped, so a second destroy finds nothing left
// to release. What the device owned goes with it.
void releaseScene()
{
    if (irr::IrrlichtDevice* device = sceneState.device) {
        sceneState.device = nullptr;
        sceneState.driver = nullptr;
        sceneState.sceneManager = nullptr;
        sceneState.camera = nullptr;
        sceneState.soundEmitter = nullptr;
        sceneState.font = nullptr;
        device->drop();
    }
    if (irrklang::ISound* effect = sceneState.effect) {
        sceneState.effect = nullptr;
        effect->drop();
    }
    if (irrklang::ISound* music = sceneState.music) {
        sceneState.music = nullptr;
        music->drop();
    }
}

} // namespace

void cutAtLastBackslash(char* path)
{
    char* last = strrchr(path, '\\');
    if (last)
        *last = '\0';
    else
        path[0] = '\0';
}

LRESULT SceneWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return startScene(window);
    case WM_PAINT:
        renderFrame(window);
        return 0;
    case WM_TIMER:
        // Every tick asks for a frame, whatever the timer id.
        if (wParam == soundClaimTimerId)
            takeOverSound(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_DESTROY:
        releaseScene();
        return 0;
    default:
        return ShellDefaultProc(window, message, wParam, lParam);
    }
}
