// No sound output on Windows yet: the saver runs silently, as it does without a device.
#include "irrklang/irrKlang.h"

namespace irrklang {

ISoundEngine* createIrrKlangDevice(E_SOUND_OUTPUT_DRIVER, int, const char*, const char*)
{
    return nullptr;
}

} // namespace irrklang
