// Plays one sound file through the sound library for the sound tests, on either back end
// (XAudio2 on Windows, OpenAL Soft on Linux):
//   sound_probe FILE X Z SECONDS
// The listener stands at the origin looking along +Z (+X on its right); the sound plays
// once at (X, 0, Z) with minimum distance 1, and the probe ends after SECONDS. Exit status
// 3 when there is no sound device.
#include "irrklang/irrKlang.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: sound_probe FILE X Z SECONDS\n");
        return 2;
    }
    irrklang::ISoundEngine* engine = irrklang::createIrrKlangDevice();
    if (!engine) {
        std::printf("no sound device\n");
        return 3;
    }
    engine->setListenerPosition(irrklang::vec3df(0, 0, 0), irrklang::vec3df(0, 0, 1));
    const float x = static_cast<float>(std::atof(argv[2]));
    const float z = static_cast<float>(std::atof(argv[3]));
    irrklang::ISound* sound = engine->play3D(argv[1], irrklang::vec3df(x, 0, z), false, false, true);
    if (!sound) {
        std::printf("cannot play %s\n", argv[1]);
        engine->drop();
        return 1;
    }
    sound->setMinDistance(1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(std::atof(argv[4]) * 1000)));
    sound->stop();
    sound->drop();
    engine->drop();
    return 0;
}
