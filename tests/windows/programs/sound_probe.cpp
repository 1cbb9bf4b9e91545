// Plays one sound file through the sound library's Windows back end for the sound test:
//   sound_probe FILE X SECONDS
// The listener stands at the origin looking along +Z; the sound loops at (X, 0, 0) with
// minimum distance 1. Exit status 3 when there is no sound device.
#include "irrklang/irrKlang.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sound_probe FILE X SECONDS\n");
        return 2;
    }
    irrklang::ISoundEngine* engine = irrklang::createIrrKlangDevice();
    if (!engine) {
        std::printf("no sound device\n");
        return 3;
    }
    engine->setListenerPosition(irrklang::vec3df(0, 0, 0), irrklang::vec3df(0, 0, 1));
    const float x = static_cast<float>(std::atof(argv[2]));
    irrklang::ISound* sound = engine->play3D(argv[1], irrklang::vec3df(x, 0, 0), true, false, true);
    if (!sound) {
        std::printf("cannot play %s\n", argv[1]);
        engine->drop();
        return 1;
    }
    sound->setMinDistance(1.0f);
    Sleep(static_cast<DWORD>(std::atof(argv[3]) * 1000));
    sound->stop();
    sound->drop();
    engine->drop();
    return 0;
}
