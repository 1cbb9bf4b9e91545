// The output back end on OpenAL Soft: one device with one context made current for the
// whole process, a source per voice, an OpenAL buffer per clip, and a small set of
// recycled buffers per streaming voice. The vectors arrive right-handed, as OpenAL's are.
#include "irrklang/sound_backend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <vector>

namespace irrklang {
namespace output {

struct Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool canTellDisconnect = false;
};

struct Voice {
    ALuint source = 0;
    int channels = 0;
    long rate = 0;
    std::vector<ALuint> buffers;   // every stream buffer made for this voice
    std::vector<ALuint> spare;     // stream buffers off the queue, ready for data
    // Buffers queued while the source was stopped. OpenAL Soft 1.19 reports every queued
    // buffer of a stopped source as processed, these too, though none of them has played.
    int queuedWhileStopped = 0;
};

struct Clip {
    ALuint buffer = 0;
};

namespace {

ALenum formatFor(int channels)
{
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

ALint sourceInt(ALuint source, ALenum what)
{
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

// Takes the buffers that have played off the queue, into the spare list.
void reclaimPlayed(Voice* voice)
{
    if (sourceInt(voice->source, AL_SOURCE_STATE) == AL_STOPPED && voice->queuedWhileStopped > 0)
        return;
    ALint processed = sourceInt(voice->source, AL_BUFFERS_PROCESSED);
    while (processed-- > 0) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(voice->source, 1, &buffer);
        voice->spare.push_back(buffer);
    }
}

} // namespace

Device* openDevice(const char* deviceId)
{
    ALCdevice* device = alcOpenDevice(deviceId);
    if (!device)
        return nullptr;
    // HRTF costs much CPU and is wrong for speakers: ask for it off where it is offered.
    ALCint attributes[3] = {0, 0, 0};
    if (alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) {
        attributes[0] = ALC_HRTF_SOFT;
        attributes[1] = ALC_FALSE;
    }
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
        if (context)
            alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    Device* opened = new Device;
    opened->device = device;
    opened->context = context;
    opened->canTellDisconnect = alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_TRUE;
    return opened;
}

void closeDevice(Device* device)
{
    if (alcGetCurrentContext() == device->context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(device->context);
    alcCloseDevice(device->device);
    delete device;
}

bool deviceConnected(Device* device)
{
    if (!device->canTellDisconnect)
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device->device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

void setListener(Device*, Vector position, Vector forward, Vector up, Vector velocity)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, velocity.z);
    ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
}

Clip* createClip(Device*, const int16_t* samples, long frames, int channels, long rate)
{
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    alBufferData(buffer, formatFor(channels), samples,
                 static_cast<ALsizei>(frames * channels * 2), static_cast<ALsizei>(rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    Clip* clip = new Clip;
    clip->buffer = buffer;
    return clip;
}

void destroyClip(Device*, Clip* clip)
{
    alDeleteBuffers(1, &clip->buffer);
    delete clip;
}

Voice* createVoice(Device*, int channels, long rate, bool positional)
{
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    if (positional) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    } else {
        // Heard as it is, wherever the listener stands.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    Voice* voice = new Voice;
    voice->source = source;
    voice->channels = channels;
    voice->rate = rate;
    return voice;
}

void destroyVoice(Device*, Voice* voice)
{
    alSourceStop(voice->source);
    alSourcei(voice->source, AL_BUFFER, 0);
    alDeleteSources(1, &voice->source);
    if (!voice->buffers.empty())
        alDeleteBuffers(static_cast<ALsizei>(voice->buffers.size()), voice->buffers.data());
    delete voice;
}

void setVoiceClip(Device*, Voice* voice, Clip* clip, bool looped)
{
    alSourcei(voice->source, AL_BUFFER, static_cast<ALint>(clip->buffer));
    alSourcei(voice->source, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
}

bool queueBuffer(Device*, Voice* voice, const int16_t* samples, long frames)
{
    reclaimPlayed(voice);
    bool stopped = sourceInt(voice->source, AL_SOURCE_STATE) == AL_STOPPED;
    alGetError();
    if (voice->spare.empty()) {
        ALuint made = 0;
        alGenBuffers(1, &made);
        if (alGetError() != AL_NO_ERROR)
            return false;
        voice->buffers.push_back(made);
        voice->spare.push_back(made);
    }
    ALuint buffer = voice->spare.back();
    alBufferData(buffer, formatFor(voice->channels), samples,
                 static_cast<ALsizei>(frames * voice->channels * 2),
                 static_cast<ALsizei>(voice->rate));
    alSourceQueueBuffers(voice->source, 1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return false;
    voice->spare.pop_back();
    if (stopped)
        ++voice->queuedWhileStopped;
    return true;
}

int pendingBuffers(Device*, Voice* voice)
{
    reclaimPlayed(voice);
    return static_cast<int>(sourceInt(voice->source, AL_BUFFERS_QUEUED));
}

void playVoice(Device*, Voice* voice)
{
    alSourcePlay(voice->source);
    voice->queuedWhileStopped = 0;
}

void pauseVoice(Device*, Voice* voice)
{
    alSourcePause(voice->source);
}

void stopVoice(Device*, Voice* voice)
{
    alSourceStop(voice->source);
    voice->queuedWhileStopped = 0;
}

VoiceState voiceState(Device*, Voice* voice)
{
    switch (sourceInt(voice->source, AL_SOURCE_STATE)) {
    case AL_PLAYING:
        return VOICE_PLAYING;
    case AL_PAUSED:
        return VOICE_PAUSED;
    case AL_STOPPED:
        return VOICE_STOPPED;
    default:
        return VOICE_INITIAL;
    }
}

void setVoicePosition(Device*, Voice* voice, Vector position)
{
    alSource3f(voice->source, AL_POSITION, position.x, position.y, position.z);
}

void setVoiceMinDistance(Device*, Voice* voice, float distance)
{
    alSourcef(voice->source, AL_REFERENCE_DISTANCE, distance);
}

} // namespace output
} // namespace irrklang
