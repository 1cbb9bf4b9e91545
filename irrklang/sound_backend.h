// The sound library's output back end: the few things the front end (sound_engine.cpp:
// handles, reference counts, the streaming worker, Ogg decoding, coordinates) needs from
// a system's audio API. Exactly one implementation is linked in: backend_openal.cpp on
// Linux, a Windows audio API's on Windows. The front end never sees that API.
//
// Contract for an implementation
//
// Threads and locks. openDevice runs on whichever thread opens the engine (possibly a
// background thread begun before the engine is asked for), with no engine lock held, and
// never at the same time as another call on the same device. closeDevice runs with no lock
// held, after the front end's worker has ended and every voice and clip of the device is
// destroyed. Every other function runs with the engine's one mutex held, so calls on one
// device never overlap, but they come from two threads in turn: the caller's and the
// front end's worker. An implementation needs no locks of its own for its own objects; it
// must not call back into the front end, and it must not block for long (no waiting for
// a buffer to finish playing), since the saver's frame waits on the same mutex.
//
// Coordinates. Every vector is already right-handed: +X right, +Y up, -Z ahead of a
// listener with the default orientation. The front end mirrors Z of the engine's
// left-handed vectors before they get here; a back end whose API is left-handed mirrors
// it back.
//
// Samples. PCM is signed 16-bit, interleaved, 1 or 2 channels, at the file's own rate.
// A back end copies what it is given before it returns (or keeps it in memory of its
// own); the front end reuses its arrays at once.
#pragma once

#include <cstdint>

namespace irrklang {
namespace output {

struct Device;   // an opened output with its 3D mixer and its one listener
struct Voice;    // one sound being played: a source with a position, fed by a clip or a queue
struct Clip;     // samples decoded once, played whole by any number of voices

struct Vector {
    float x, y, z;
};

enum VoiceState {
    VOICE_INITIAL,   // made, never played
    VOICE_PLAYING,
    VOICE_PAUSED,
    VOICE_STOPPED,   // stopped, or ran out of samples (a clip's end, an empty queue)
};

// Opens the named output, or the system's default one for a null id. Null when there is
// none (no sound hardware, no server, a driver list that names nothing): the library then
// gives the caller no engine. The distance model is inverse distance clamped at the
// voice's minimum distance (gain = minDistance / max(distance, minDistance)), rolloff 1;
// a system's head-related filtering is off.
Device* openDevice(const char* deviceId);
void closeDevice(Device* device);

// False once the output has gone for good (unplugged, its server gone, an output file
// that can no longer be written). From then on the front end treats every sound as
// finished and calls nothing more on the device but destroy and close.
bool deviceConnected(Device* device);

// The one listener: position, unit look and up directions, velocity per second.
void setListener(Device* device, Vector position, Vector forward, Vector up, Vector velocity);

// A clip holds `frames` frames of `channels` channels at `rate` frames per second. Null
// when the system cannot take it. A clip is destroyed only after every voice that was
// given it.
Clip* createClip(Device* device, const int16_t* samples, long frames, int channels, long rate);
void destroyClip(Device* device, Clip* clip);

// A voice for samples of the given layout. A positional voice is placed in 3D (position,
// minimum distance 1 until set); any other is heard as it is, at full gain and centred,
// wherever the listener is. Null when the system has no voice left.
Voice* createVoice(Device* device, int channels, long rate, bool positional);
void destroyVoice(Device* device, Voice* voice);   // stops it first

// Gives a fresh voice a clip to play from its start, once or looped without a gap. A
// voice gets either one clip or a queue of buffers, never both.
void setVoiceClip(Device* device, Voice* voice, Clip* clip, bool looped);

// Streaming: appends `frames` frames to the voice's queue; the voice plays queued buffers
// in order with no gap between them. The front end keeps at most a few (4) buffers
// queued. False when the system refuses the buffer.
bool queueBuffer(Device* device, Voice* voice, const int16_t* samples, long frames);
// Buffers queued on the voice that have not finished playing. A buffer queued on a
// stopped voice (one that ran dry) counts as not played until the voice plays again;
// buffers that were playing when the voice stopped count as finished.
int pendingBuffers(Device* device, Voice* voice);

// Starts or resumes the voice. A stopped voice with a clip starts it again from its
// start; a stopped voice with a queue plays what is queued now.
void playVoice(Device* device, Voice* voice);
void pauseVoice(Device* device, Voice* voice);   // keeps the place; no effect unless playing
void stopVoice(Device* device, Voice* voice);
VoiceState voiceState(Device* device, Voice* voice);

// For positional voices only.
void setVoicePosition(Device* device, Voice* voice, Vector position);
void setVoiceMinDistance(Device* device, Voice* voice, float distance);

} // namespace output
} // namespace irrklang
