// The sound library: an engine on one OpenAL Soft device and context, Ogg Vorbis files
// decoded by libvorbisfile, and one worker thread that refills streams and reaps sounds
// that have finished.
//
// Short files decode once into an OpenAL buffer that is cached by file name; long files
// stream through a small ring of buffers. The engine's coordinates are left-handed (+Z
// ahead), OpenAL's right-handed (-Z ahead), so Z is mirrored wherever a vector crosses.
//
// Locking: the caller's thread and the worker share the OpenAL context, the sound lists
// and the streams' decoders; all of it is guarded by the engine's one mutex. Reference
// counts are atomic, and a sound is never dropped while that mutex is held (its destructor
// takes the mutex).
#include "irrklang/irrKlang.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace irrklang {
namespace {

const char* const kVersion = "1.0.4";

// Files longer than this stream in auto-detect mode; shorter ones decode once.
const double kStreamAboveSeconds = 8.0;
// The stream ring: a few buffers of a fixed number of frames each.
const int kStreamBuffers = 4;
const int kStreamFrames = 8192;
// How often the worker looks at the streams and the playing sounds.
const auto kWorkerPeriod = std::chrono::milliseconds(40);

class SoundEngine;

// --- Ogg Vorbis reading ----------------------------------------------------------------

size_t readFile(void* ptr, size_t size, size_t count, void* source)
{
    return std::fread(ptr, size, count, static_cast<FILE*>(source));
}

int seekFile(void* source, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<FILE*>(source), static_cast<off_t>(offset), whence);
}

int closeFile(void* source)
{
    return std::fclose(static_cast<FILE*>(source));
}

long tellFile(void* source)
{
    return static_cast<long>(ftello(static_cast<FILE*>(source)));
}

const ov_callbacks kFileCallbacks = {readFile, seekFile, closeFile, tellFile};

enum OpenResult { FILE_OPENED, CANNOT_OPEN, CANNOT_DECODE };

OpenResult openVorbis(const char* name, OggVorbis_File* file)
{
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return CANNOT_OPEN;
    if (ov_open_callbacks(f, file, nullptr, 0, kFileCallbacks) != 0) {
        std::fclose(f);   // on failure the data source stays ours to close
        return CANNOT_DECODE;
    }
    vorbis_info* info = ov_info(file, -1);
    if (!info || info->channels < 1 || info->rate < 1) {
        ov_clear(file);
        return CANNOT_DECODE;
    }
    return FILE_OPENED;
}

// Reads up to maxFrames frames of 16-bit samples into out, as mono (all channels averaged)
// or as the file's own channels when it has one or two. Returns frames read, 0 at the end,
// -1 on a decoding error. `scratch` holds the interleaved samples of a mixdown.
long readFrames(OggVorbis_File* file, int channels, bool mono, int16_t* out, long maxFrames,
                std::vector<int16_t>& scratch)
{
    int outChannels = mono ? 1 : channels;
    long frames = 0;
    while (frames < maxFrames) {
        int section = 0;
        long wanted = (maxFrames - frames) * channels;
        int16_t* target = out + frames * outChannels;
        if (outChannels != channels) {
            if (scratch.size() < static_cast<size_t>(wanted))
                scratch.resize(static_cast<size_t>(wanted));
            target = scratch.data();
        }
        long bytes = ov_read(file, reinterpret_cast<char*>(target),
                             static_cast<int>(wanted * 2), 0, 2, 1, &section);
        if (bytes == OV_HOLE)
            continue;   // a gap in the data: the decoder resynchronises and goes on
        if (bytes < 0)
            return frames > 0 ? frames : -1;
        if (bytes == 0)
            break;
        long got = bytes / (2 * channels);
        if (outChannels != channels) {
            int16_t* dest = out + frames;
            for (long i = 0; i < got; ++i) {
                int sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += target[i * channels + c];
                dest[i] = static_cast<int16_t>(sum / channels);
            }
        }
        frames += got;
    }
    return frames;
}

ALenum formatFor(int channels)
{
    return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// --- Sounds ----------------------------------------------------------------------------

class Sound : public ISound {
public:
    Sound(SoundEngine* owner, bool is3D) : engine(owner), positional(is3D) {}
    ~Sound() override;

    bool isFinished() override;
    void setPosition(vec3df position) override;
    vec3df getPosition() override;
    void setMinDistance(ik_f32 minDistance) override;
    ik_f32 getMinDistance() override;
    void setIsPaused(bool paused) override;
    bool getIsPaused() override;
    void stop() override;

    // Everything below is guarded by the engine's mutex.
    SoundEngine* engine;            // null once the engine has gone
    bool positional;
    ALuint source = 0;
    bool finished = false;
    bool paused = false;
    vec3df position;
    ik_f32 minDistance = 1.0f;

    // Streaming only.
    bool streaming = false;
    bool looped = false;
    bool endOfData = false;         // the decoder has nothing more to give (or failed)
    std::string fileName;
    OggVorbis_File vorbis;
    int fileChannels = 0;
    int outChannels = 0;
    long rate = 0;
    ALuint ring[kStreamBuffers] = {};
    std::vector<int16_t> pcm;
    std::vector<int16_t> scratch;

    bool updateFinishedLocked();
    void refillLocked();
    bool fillBufferLocked(ALuint buffer);
    void releaseLocked();
};

struct CachedBuffer {
    ALuint buffer = 0;
};

class SoundEngine : public ISoundEngine {
public:
    SoundEngine(ALCdevice* d, ALCcontext* c, int engineOptions)
        : device(d), context(c), options(engineOptions)
    {
        worker = std::thread(&SoundEngine::runWorker, this);
    }
    ~SoundEngine() override;

    ISound* play2D(const char* soundFileName, bool playLooped, bool startPaused, bool track,
                   E_STREAM_MODE streamMode, bool enableSoundEffects) override;
    ISound* play3D(const char* soundFileName, vec3df position, bool playLooped,
                   bool startPaused, bool track, E_STREAM_MODE streamMode,
                   bool enableSoundEffects) override;
    void setListenerPosition(const vec3df& position, const vec3df& lookDirection,
                             const vec3df& velocityPerSecond, const vec3df& upVector) override;

    void debugMessage(const char* text, const char* name)
    {
        if (options & ESEO_PRINT_DEBUG_INFO_TO_STDOUT) {
            std::printf("Lunmere sound: %s %s\n", text, name);
            std::fflush(stdout);
        }
    }

    std::mutex mutex;
    ALCdevice* device;
    ALCcontext* context;
    int options;
    std::map<std::string, CachedBuffer> cache;   // decoded files, by name and layout
    std::vector<Sound*> playing;                 // each holds the library's reference
    std::vector<Sound*> alive;                   // every sound object not yet deleted

private:
    ISound* play(const char* name, bool is3D, vec3df position, bool looped, bool startPaused,
                 bool track, E_STREAM_MODE mode);
    bool loadStaticLocked(const char* name, bool mono, ALuint* buffer);
    bool openStreamLocked(Sound* sound, const char* name, bool mono);
    void runWorker();

    std::thread worker;
    std::condition_variable wake;
    bool stopping = false;
};

void setSourcePosition(ALuint source, const vec3df& p)
{
    alSource3f(source, AL_POSITION, p.X, p.Y, -p.Z);
}

// --- Sound ---------------------------------------------------------------------------

Sound::~Sound()
{
    if (!engine)
        return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    releaseLocked();
    auto& list = engine->alive;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == this) {
            list.erase(list.begin() + static_cast<long>(i));
            break;
        }
    }
}

void Sound::releaseLocked()
{
    if (source) {
        alSourceStop(source);
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        source = 0;
    }
    if (streaming) {
        alDeleteBuffers(kStreamBuffers, ring);
        ov_clear(&vorbis);
        streaming = false;
    }
    finished = true;
}

bool Sound::updateFinishedLocked()
{
    if (finished || !source)
        return true;
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED)
        return false;
    if (streaming) {
        // A stopped stream may only have run dry; it is over once nothing is left to queue.
        ALint queued = 0, processed = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        if (!endOfData || processed < queued)
            return false;
    }
    finished = true;
    return true;
}

// Decodes the next piece of the stream into buffer; false when there is nothing left.
bool Sound::fillBufferLocked(ALuint buffer)
{
    long frames = 0;
    bool rewound = false;
    while (frames < kStreamFrames && !endOfData) {
        long got = readFrames(&vorbis, fileChannels, outChannels == 1,
                              pcm.data() + frames * outChannels, kStreamFrames - frames,
                              scratch);
        if (got > 0) {
            frames += got;
            rewound = false;
        } else if (got == 0 && looped && !rewound && ov_pcm_seek(&vorbis, 0) == 0) {
            rewound = true;   // the loop goes on seamlessly within the same buffer
        } else {
            if (got < 0 && engine)
                engine->debugMessage("could not decode", fileName.c_str());
            endOfData = true;
        }
    }
    if (frames == 0)
        return false;
    alBufferData(buffer, formatFor(outChannels), pcm.data(),
                 static_cast<ALsizei>(frames * outChannels * 2), static_cast<ALsizei>(rate));
    alSourceQueueBuffers(source, 1, &buffer);
    return true;
}

void Sound::refillLocked()
{
    if (!streaming || finished || !source)
        return;
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !endOfData) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (!fillBufferLocked(buffer))
            break;
    }
    // A stream that ran dry while the worker was late starts again where it stopped.
    ALint state = AL_INITIAL, queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (state == AL_STOPPED && !paused && queued > processed)
        alSourcePlay(source);
}

bool Sound::isFinished()
{
    if (!engine)
        return true;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return updateFinishedLocked();
}

void Sound::setPosition(vec3df p)
{
    if (!engine)
        return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    position = p;
    if (source && positional)
        setSourcePosition(source, p);
}

vec3df Sound::getPosition()
{
    if (!engine)
        return position;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return position;
}

void Sound::setMinDistance(ik_f32 distance)
{
    if (!engine)
        return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    minDistance = distance;
    if (source && positional)
        alSourcef(source, AL_REFERENCE_DISTANCE, distance);
}

ik_f32 Sound::getMinDistance()
{
    if (!engine)
        return minDistance;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return minDistance;
}

void Sound::setIsPaused(bool pause)
{
    if (!engine)
        return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    if (finished || !source || pause == paused)
        return;
    paused = pause;
    if (pause)
        alSourcePause(source);
    else
        alSourcePlay(source);
}

bool Sound::getIsPaused()
{
    if (!engine)
        return paused;
    std::lock_guard<std::mutex> lock(engine->mutex);
    return paused;
}

void Sound::stop()
{
    if (!engine)
        return;
    std::lock_guard<std::mutex> lock(engine->mutex);
    if (source)
        alSourceStop(source);
    finished = true;
}

// --- Engine --------------------------------------------------------------------------

SoundEngine::~SoundEngine()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();

    // Give back the library's references; sounds the caller still holds are cut loose.
    std::vector<Sound*> held;
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.swap(playing);
    }
    for (Sound* sound : held)
        sound->drop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (Sound* sound : alive) {
            sound->releaseLocked();
            sound->engine = nullptr;
        }
        alive.clear();
        for (auto& entry : cache)
            alDeleteBuffers(1, &entry.second.buffer);
        cache.clear();
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}

bool SoundEngine::loadStaticLocked(const char* name, bool mono, ALuint* buffer)
{
    std::string key = std::string(mono ? "mono:" : "native:") + name;
    auto found = cache.find(key);
    if (found != cache.end()) {
        *buffer = found->second.buffer;
        return true;
    }
    OggVorbis_File file;
    OpenResult opened = openVorbis(name, &file);
    if (opened != FILE_OPENED) {
        debugMessage(opened == CANNOT_OPEN ? "could not open" : "could not decode", name);
        return false;
    }
    vorbis_info* info = ov_info(&file, -1);
    int channels = info->channels;
    int outChannels = (mono || channels > 2) ? 1 : channels;
    long rate = info->rate;
    ogg_int64_t total = ov_pcm_total(&file, -1);
    std::vector<int16_t> samples;
    std::vector<int16_t> scratch;
    if (total > 0)
        samples.reserve(static_cast<size_t>(total) * static_cast<size_t>(outChannels));
    std::vector<int16_t> chunk(static_cast<size_t>(4096 * outChannels));
    bool failed = false;
    for (;;) {
        long got = readFrames(&file, channels, outChannels == 1, chunk.data(), 4096, scratch);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        samples.insert(samples.end(), chunk.begin(), chunk.begin() + got * outChannels);
    }
    ov_clear(&file);
    if (failed || samples.empty()) {
        debugMessage("could not decode", name);
        return false;
    }
    alGetError();
    ALuint made = 0;
    alGenBuffers(1, &made);
    alBufferData(made, formatFor(outChannels), samples.data(),
                 static_cast<ALsizei>(samples.size() * 2), static_cast<ALsizei>(rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &made);
        debugMessage("could not load", name);
        return false;
    }
    cache[key].buffer = made;
    *buffer = made;
    return true;
}

bool SoundEngine::openStreamLocked(Sound* sound, const char* name, bool mono)
{
    OpenResult opened = openVorbis(name, &sound->vorbis);
    if (opened != FILE_OPENED) {
        debugMessage(opened == CANNOT_OPEN ? "could not open" : "could not decode", name);
        return false;
    }
    vorbis_info* info = ov_info(&sound->vorbis, -1);
    sound->streaming = true;
    sound->fileName = name;
    sound->fileChannels = info->channels;
    sound->outChannels = (mono || info->channels > 2) ? 1 : info->channels;
    sound->rate = info->rate;
    sound->pcm.assign(static_cast<size_t>(kStreamFrames * sound->outChannels), 0);
    sound->scratch.assign(static_cast<size_t>(kStreamFrames * sound->fileChannels), 0);
    alGenBuffers(kStreamBuffers, sound->ring);
    int queued = 0;
    for (int i = 0; i < kStreamBuffers; ++i)
        if (sound->fillBufferLocked(sound->ring[i]))
            ++queued;
    if (queued == 0) {
        debugMessage("could not decode", name);
        return false;
    }
    return true;
}

ISound* SoundEngine::play(const char* name, bool is3D, vec3df position, bool looped,
                          bool startPaused, bool track, E_STREAM_MODE mode)
{
    if (!name)
        return nullptr;
    Sound* sound = new Sound(this, is3D);
    std::unique_lock<std::mutex> lock(mutex);
    alive.push_back(sound);
    alGetError();
    alGenSources(1, &sound->source);
    if (alGetError() != AL_NO_ERROR) {
        sound->source = 0;
        debugMessage("no free voice for", name);
        lock.unlock();
        sound->drop();
        return nullptr;
    }
    ALuint source = sound->source;
    sound->looped = looped;
    sound->position = position;

    bool stream = mode == ESM_STREAMING;
    if (mode == ESM_AUTO_DETECT) {
        std::string key = std::string(is3D ? "mono:" : "native:") + name;
        if (cache.find(key) == cache.end()) {
            OggVorbis_File probe;
            if (openVorbis(name, &probe) == FILE_OPENED) {
                vorbis_info* info = ov_info(&probe, -1);
                ogg_int64_t frames = ov_pcm_total(&probe, -1);
                stream = frames < 0 || static_cast<double>(frames) / info->rate >
                                           kStreamAboveSeconds;
                ov_clear(&probe);
            }
        }
    }

    bool ready = false;
    if (stream) {
        ready = openStreamLocked(sound, name, is3D);
    } else {
        ALuint buffer = 0;
        ready = loadStaticLocked(name, is3D, &buffer);
        if (ready) {
            alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
            alSourcei(source, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
        }
    }
    if (!ready) {
        lock.unlock();
        sound->drop();
        return nullptr;
    }

    if (is3D) {
        alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
        setSourcePosition(source, position);
        alSourcef(source, AL_REFERENCE_DISTANCE, sound->minDistance);
    } else {
        // Heard as it is, wherever the listener stands.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    }
    sound->paused = startPaused;
    if (!startPaused)
        alSourcePlay(source);

    sound->grab();   // the library's own reference, held while the sound plays
    playing.push_back(sound);
    lock.unlock();
    wake.notify_all();

    if (!track) {
        sound->drop();
        return nullptr;
    }
    return sound;
}

ISound* SoundEngine::play2D(const char* soundFileName, bool playLooped, bool startPaused,
                            bool track, E_STREAM_MODE streamMode, bool)
{
    return play(soundFileName, false, vec3df(), playLooped, startPaused, track, streamMode);
}

ISound* SoundEngine::play3D(const char* soundFileName, vec3df position, bool playLooped,
                            bool startPaused, bool track, E_STREAM_MODE streamMode, bool)
{
    return play(soundFileName, true, position, playLooped, startPaused, track, streamMode);
}

void SoundEngine::setListenerPosition(const vec3df& position, const vec3df& lookDirection,
                                      const vec3df& velocityPerSecond, const vec3df& upVector)
{
    std::lock_guard<std::mutex> lock(mutex);
    alListener3f(AL_POSITION, position.X, position.Y, -position.Z);
    alListener3f(AL_VELOCITY, velocityPerSecond.X, velocityPerSecond.Y, -velocityPerSecond.Z);
    ALfloat orientation[6] = {lookDirection.X, lookDirection.Y, -lookDirection.Z,
                              upVector.X,      upVector.Y,      -upVector.Z};
    alListenerfv(AL_ORIENTATION, orientation);
}

void SoundEngine::runWorker()
{
    pthread_setname_np(pthread_self(), "lunmere-sound");
    std::vector<Sound*> done;
    done.reserve(16);
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        wake.wait_for(lock, kWorkerPeriod);
        if (stopping)
            break;
        for (size_t i = 0; i < playing.size();) {
            Sound* sound = playing[i];
            sound->refillLocked();
            if (sound->updateFinishedLocked()) {
                done.push_back(sound);
                playing.erase(playing.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        if (!done.empty()) {
            // Dropping may delete a sound, whose destructor takes the lock.
            lock.unlock();
            for (Sound* sound : done)
                sound->drop();
            done.clear();
            lock.lock();
        }
    }
}

} // namespace

ISoundEngine* createIrrKlangDevice(E_SOUND_OUTPUT_DRIVER, int options, const char* deviceID,
                                   const char* sdkVersion)
{
    if (!sdkVersion || std::strcmp(sdkVersion, kVersion) != 0)
        return nullptr;
    ALCdevice* device = alcOpenDevice(deviceID);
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
    return new SoundEngine(device, context, options);
}

} // namespace irrklang
