// A sound engine that plays nothing and records every call the saver makes, in order, so
// the scheduler can be checked against it. It defines irrklang::createIrrKlangDevice, so
// a test links it in place of the real library.
#pragma once

#include "irrklang/irrKlang.h"

#include <set>
#include <string>
#include <vector>

namespace recording {

struct Call {
    std::string name;           // "create", "play2D", "play3D", "listener", "isFinished",
                                // "setPosition", "setMinDistance", "setIsPaused", "stop"
    std::string file;           // play2D / play3D
    irrklang::vec3df vector;    // play3D / setPosition position, listener position
    irrklang::vec3df look, velocity, up;   // listener
    bool looped = false, startPaused = false, track = false, effects = false;
    int streamMode = -1;
    int driver = -1, options = 0;           // create
    std::string deviceId, version;          // create ("(null)" for a null id)
    float value = 0.0f;                     // setMinDistance
    bool flag = false;                      // setIsPaused
    int sound = -1;                         // which sound the call is about (order of play)
};

class RecordingSound;

void reset();                               // forget everything, engine creation succeeds
void setCreateFails(bool fails);
void setUnplayable(const std::string& file);   // play2D/play3D of this file return null
const std::vector<Call>& calls();
std::vector<Call> callsNamed(const std::string& name);
void clearCalls();
int engineCount();                          // engines created so far

// Sounds in the order they were handed out (play results that were not null).
int soundCount();
void setFinished(int sound, bool finished);
int referenceCount(int sound);              // references the saver still holds on it

} // namespace recording
