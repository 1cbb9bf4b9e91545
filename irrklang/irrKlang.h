// Lunmere's sound library: the small sound-engine API the saver uses, implemented on
// OpenAL Soft (output, mixing, 3D) and libvorbisfile (Ogg decoding).
//
// Coordinates are the 3D engine's left-handed ones: Y up, +Z ahead, +X to the right.
#pragma once

#include <atomic>

namespace irrklang {

typedef float ik_f32;
typedef int ik_s32;
typedef unsigned int ik_u32;
typedef char ik_c8;

struct vec3df {
    ik_f32 X, Y, Z;
    vec3df() : X(0), Y(0), Z(0) {}
    vec3df(ik_f32 x, ik_f32 y, ik_f32 z) : X(x), Y(y), Z(z) {}
};

enum E_SOUND_OUTPUT_DRIVER {
    ESOD_AUTO_DETECT = 0,
    ESOD_DIRECT_SOUND_8,
    ESOD_DIRECT_SOUND,
    ESOD_WIN_MM,
    ESOD_ALSA,
    ESOD_CORE_AUDIO,
    ESOD_NULL,
};

enum E_SOUND_ENGINE_OPTIONS {
    ESEO_MULTI_THREADED = 0x01,
    ESEO_MUTE_IF_NOT_FOCUSED = 0x02,
    ESEO_LOAD_PLUGINS = 0x04,
    ESEO_USE_3D_BUFFERS = 0x08,
    ESEO_PRINT_DEBUG_INFO_TO_DEBUGGER = 0x10,
    ESEO_PRINT_DEBUG_INFO_TO_STDOUT = 0x20,
    ESEO_LINEAR_ROLLOFF = 0x40,
    ESEO_DEFAULT_OPTIONS = 0x3D,
};

enum E_STREAM_MODE {
    ESM_AUTO_DETECT = 0,
    ESM_STREAMING,
    ESM_NO_STREAMING,
};

// Intrusive reference count. A new object carries one reference; drop() gives one back and
// deletes the object when none is left (returns true then).
class IRefCounted {
public:
    IRefCounted() : referenceCounter(1) {}
    virtual ~IRefCounted() {}
    void grab() { referenceCounter.fetch_add(1); }
    bool drop()
    {
        if (referenceCounter.fetch_sub(1) == 1) {
            delete this;
            return true;
        }
        return false;
    }
    int getReferenceCount() const { return referenceCounter.load(); }

private:
    std::atomic<int> referenceCounter;
};

class ISound : public IRefCounted {
public:
    virtual bool isFinished() = 0;
    virtual void setPosition(vec3df position) = 0;
    virtual vec3df getPosition() = 0;
    virtual void setMinDistance(ik_f32 minDistance) = 0;
    virtual ik_f32 getMinDistance() = 0;
    virtual void setIsPaused(bool paused = true) = 0;
    virtual bool getIsPaused() = 0;
    virtual void stop() = 0;
};

class ISoundEngine : public IRefCounted {
public:
    virtual ISound* play2D(const char* soundFileName, bool playLooped = false,
                           bool startPaused = false, bool track = false,
                           E_STREAM_MODE streamMode = ESM_AUTO_DETECT,
                           bool enableSoundEffects = false) = 0;
    virtual ISound* play3D(const char* soundFileName, vec3df position, bool playLooped = false,
                           bool startPaused = false, bool track = false,
                           E_STREAM_MODE streamMode = ESM_AUTO_DETECT,
                           bool enableSoundEffects = false) = 0;
    virtual void setListenerPosition(const vec3df& position, const vec3df& lookDirection,
                                     const vec3df& velocityPerSecond = vec3df(0, 0, 0),
                                     const vec3df& upVector = vec3df(0, 1, 0)) = 0;
};

// Opens the default sound output. Null when no output device opens or when the version
// text is not the library's own ("1.0.4").
ISoundEngine* createIrrKlangDevice(E_SOUND_OUTPUT_DRIVER driver = ESOD_AUTO_DETECT,
                                   int options = ESEO_DEFAULT_OPTIONS,
                                   const char* deviceID = 0,
                                   const char* sdkVersion = "1.0.4");

// Lunmere's addition to the API: begins opening the default sound output on a thread of
// its own, so that the slow part of createIrrKlangDevice (the system probing its audio
// drivers) overlaps whatever the caller does next. A later createIrrKlangDevice for the
// default output takes that device, waiting for it if need be, and gives the same result
// as opening it then: null when there is none. Further calls do nothing.
void beginOpeningDefaultDevice();

} // namespace irrklang
