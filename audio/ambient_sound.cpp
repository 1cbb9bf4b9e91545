// The music loop and the scheduler of ambient night sounds: one track that loops for as
// long as the saver runs, and short positional effects, one at a time, started from an
// invisible node that circles the camera's start position.
#include "audio/ambient_sound.h"

#include "irrklang/irrKlang.h"
#include "platform/win32.h"
#include "scene/scene_state.h"

#include <irrlicht.h>

#include <climits>
#include <cstdio>

namespace {

const char* const kMusicFile = "sound/music.ogg";
const char* const kEffectPattern = "sound/fx%d.ogg";

const irr::f32 kEmitterRadius = 100.0f;
const irr::f32 kEmitterSpeed = 0.0002f;

// Holds "sound/fx" with any int index and ".ogg".
char effectName[32];

irrklang::ISound* startMusic()
{
    return sceneState.soundEngine->play2D(kMusicFile, true, false, true,
                                          irrklang::ESM_AUTO_DETECT, false);
}

int drawEffectCountdown()
{
    return rand() % 700 + 500;
}

irrklang::vec3df emitterPosition()
{
    irr::core::vector3df p = sceneState.soundEmitter->getPosition();
    return irrklang::vec3df(p.X, p.Y, p.Z);
}

void reseedFromClock()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    srand(now.wMilliseconds);
}

} // namespace

void startAmbientSound()
{
    sceneState.soundEngine = irrklang::createIrrKlangDevice(
        irrklang::ESOD_AUTO_DETECT, irrklang::ESEO_DEFAULT_OPTIONS, nullptr, "1.0.4");
    if (!sceneState.soundEngine)
        return;   // no sound output: the scene runs silently

    sceneState.music = startMusic();

    irr::scene::ISceneManager* scene = sceneState.sceneManager;
    sceneState.soundEmitter = scene->addEmptySceneNode(nullptr, -1);
    irr::scene::ISceneNodeAnimator* circle = scene->createFlyCircleAnimator(
        sceneState.camera->getPosition(), kEmitterRadius, kEmitterSpeed,
        irr::core::vector3df(0.0f, 1.0f, 0.0f));
    sceneState.soundEmitter->addAnimator(circle);
    circle->drop();   // the node holds its own reference

    sceneState.effectCountdown = drawEffectCountdown();

    // Only an unbroken run of effect files from fx0 counts.
    sceneState.effectCount = 0;
    std::sprintf(effectName, kEffectPattern, sceneState.effectCount);
    while (_access(effectName, 0) == 0) {
        ++sceneState.effectCount;
        std::sprintf(effectName, kEffectPattern, sceneState.effectCount);
    }
}

void updateAmbientSound()
{
    if (!sceneState.soundEngine)
        return;

    // Once past zero only the sign matters; stopping at the floor keeps a saver that never
    // starts an effect (no effect files, or one effect playing on and on) from running the
    // count past the lowest int, which would wrap it to "waiting" again.
    if (sceneState.effectCountdown > INT_MIN)
        --sceneState.effectCountdown;

    if (sceneState.effect)
        sceneState.effect->setPosition(emitterPosition());

    if (sceneState.music && sceneState.music->isFinished()) {
        sceneState.music->drop();
        sceneState.music = startMusic();
    }

    if (sceneState.effectCountdown < 0 &&
        (!sceneState.effect || sceneState.effect->isFinished()) &&
        sceneState.effectCount > 0)
        startEffect();
}

void startEffect()
{
    std::sprintf(effectName, kEffectPattern, rand() % sceneState.effectCount);
    irrklang::vec3df position = emitterPosition();

    // The listener stays at the origin looking along +Z, wherever the camera looks.
    sceneState.soundEngine->setListenerPosition(
        irrklang::vec3df(0.0f, 0.0f, 0.0f), irrklang::vec3df(0.0f, 0.0f, 1.0f),
        irrklang::vec3df(0.0f, 0.0f, 0.0f), irrklang::vec3df(0.0f, 1.0f, 0.0f));

    if (sceneState.effect)
        sceneState.effect->drop();
    // Started paused, so that it is heard only once its minimum distance is set.
    sceneState.effect = sceneState.soundEngine->play3D(effectName, position, false, true, true,
                                                       irrklang::ESM_AUTO_DETECT, false);
    if (!sceneState.effect)
        return;   // the countdown stays negative: the next frame tries another index

    sceneState.effect->setMinDistance(static_cast<irrklang::ik_f32>(rand() % 8 + 1) * 3.0f);
    sceneState.effect->setIsPaused(false);
    sceneState.effectCountdown = drawEffectCountdown();
    reseedFromClock();
}
