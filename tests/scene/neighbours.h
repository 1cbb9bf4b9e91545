// Stand-ins for the scene's neighbours (the shell's default procedure and record, the
// ambient sound, the device factory), recording how the scene used them.
#pragma once

#include "platform/win32.h"

#include <irrlicht.h>

#include <functional>
#include <string>
#include <vector>

namespace neighbours {

struct DefaultCall {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

extern std::vector<DefaultCall> defaultCalls;
extern LRESULT defaultResult;                    // what ShellDefaultProc answers

extern bool deviceFails;                         // createSceneDevice returns null
extern std::vector<irr::SIrrlichtCreationParameters> deviceRequests;

extern int soundStarts;
extern int soundSteps;
extern size_t platformCallsAtSoundStep;        // recorded platform calls when the last step ran
extern std::function<void()> onSoundStart;       // runs inside startAmbientSound
extern bool soundFreed;                          // the copy that had the sound is gone
extern int soundClaims;                          // calls of takeSoundIfFreed

void reset();

} // namespace neighbours
