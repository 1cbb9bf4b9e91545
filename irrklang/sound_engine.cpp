// The sound library's front end: the engine and its sound handles, Ogg Vorbis files
// decoded by libvorbisfile, and one worker thread that refills streams and reaps sounds
// that have finished. Output goes through the back end of sound_backend.h.
//
// Short files decode once into a clip that is cached by file name; long files stream
// through a small ring of buffers. The engine's coordinates are left-handed (+Z ahead),
// the back end's right-handed (-Z ahead), so Z is mirrored wherever a vector crosses.
//
// Locking: the caller's thread and the worker share the back end's device, the sound lists
// and the streams' decoders; all of it is guarded by the engine's one mutex. Reference
// counts are atomic, and a sound is never dropped while that mutex is held (its destructor
// takes the mutex).
#include "irrklang/irrKlang.h"
#include "irrklang/os.h"
#include "irrklang/sound_backend.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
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

// The back end's vectors are right-handed: Z is mirrored.
output::Vector mirrored(const vec3df& v)
{
    return output::Vector{v.X, v.Y, -v.Z};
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
    output::Voice* voice = nullptr;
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
    std::vector<int16_t> pcm;
    std::vector<int16_t> scratch;

    bool updateFinishedLocked();
    void refillLocked();
    bool queueNextLocked();
    void releaseLocked();
};

struct CachedClip {
    output::Clip* clip = nullptr;
    int channels = 0;
    long rate = 0;
};

class SoundEngine : public ISoundEngine {
public:
    SoundEngine(output::Device* opened, int engineOptions) : device(opened), options(engineOptions)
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
    output::Device* device;
    int options;
    std::map<std::string, CachedClip> cache;   // decoded files, by name and layout
    std::vector<Sound*> playing;               // each holds the library's reference
    std::vector<Sound*> alive;                 // every sound object not yet deleted

private:
    ISound* play(const char* name, bool is3D, vec3df position, bool looped, bool startPaused,
                 bool track, E_STREAM_MODE mode);
    const CachedClip* loadClipLocked(const char* name, bool mono);
    bool openStreamLocked(Sound* sound, const char* name, bool mono);
    void runWorker();

    std::thread worker;
    std::condition_variable wake;
    bool stopping = false;
};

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
    if (voice) {
        output::destroyVoice(engine->device, voice);
        voice = nullptr;
    }
    if (streaming) {
        ov_clear(&vorbis);
        streaming = false;
    }
    finished = true;
}

bool Sound::updateFinishedLocked()
{
    if (finished || !voice)
        return true;
    if (output::voiceState(engine->device, voice) != output::VOICE_STOPPED)
        return false;
    // A stopped stream may only have run dry; it is over once nothing is left to play.
    if (streaming && (!endOfData || output::pendingBuffers(engine->device, voice) > 0))
        return false;
    finished = true;
    return true;
}

// Decodes the next piece of the stream onto the voice's queue; false when there is
// nothing left.
bool Sound::queueNextLocked()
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
    return output::queueBuffer(engine->device, voice, pcm.data(), frames);
}

void Sound::refillLocked()
{
    if (!streaming || finished || !voice)
        return;
    int pending = output::pendingBuffers(engine->device, voice);
    while (pending < kStreamBuffers && !endOfData && queueNextLocked())
        ++pending;
    // A stream that ran dry while the worker was late plays again from what is queued now.
    if (pending > 0 && !paused && output::voiceState(engine->device, voice) == output::VOICE_STOPPED)
        output::playVoice(engine->device, voice);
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
    if (voice && positional)
        output::setVoicePosition(engine->device, voice, mirrored(p));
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
    if (voice && positional)
        output::setVoiceMinDistance(engine->device, voice, distance);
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
    if (finished || !voice || pause == paused)
        return;
    paused = pause;
    if (pause)
        output::pauseVoice(engine->device, voice);
    else
        output::playVoice(engine->device, voice);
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
    if (voice)
        output::stopVoice(engine->device, voice);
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
            output::destroyClip(device, entry.second.clip);
        cache.clear();
    }
    output::closeDevice(device);
}

const CachedClip* SoundEngine::loadClipLocked(const char* name, bool mono)
{
    std::string key = std::string(mono ? "mono:" : "native:") + name;
    auto found = cache.find(key);
    if (found != cache.end())
        return &found->second;
    OggVorbis_File file;
    OpenResult opened = openVorbis(name, &file);
    if (opened != FILE_OPENED) {
        debugMessage(opened == CANNOT_OPEN ? "could not open" : "could not decode", name);
        return nullptr;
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
        return nullptr;
    }
    long frames = static_cast<long>(samples.size()) / outChannels;
    output::Clip* clip = output::createClip(device, samples.data(), frames, outChannels, rate);
    if (!clip) {
        debugMessage("could not load", name);
        return nullptr;
    }
    CachedClip& entry = cache[key];
    entry.clip = clip;
    entry.channels = outChannels;
    entry.rate = rate;
    return &entry;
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
    sound->voice = output::createVoice(device, sound->outChannels, sound->rate, mono);
    if (!sound->voice) {
        debugMessage("no free voice for", name);
        return false;
    }
    int queued = 0;
    while (queued < kStreamBuffers && sound->queueNextLocked())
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
    } else if (const CachedClip* clip = loadClipLocked(name, is3D)) {
        sound->voice = output::createVoice(device, clip->channels, clip->rate, is3D);
        if (sound->voice)
            output::setVoiceClip(device, sound->voice, clip->clip, looped);
        else
            debugMessage("no free voice for", name);
        ready = sound->voice != nullptr;
    }
    if (!ready) {
        lock.unlock();
        sound->drop();
        return nullptr;
    }

    if (is3D) {
        output::setVoicePosition(device, sound->voice, mirrored(position));
        output::setVoiceMinDistance(device, sound->voice, sound->minDistance);
    }
    sound->paused = startPaused;
    if (!startPaused)
        output::playVoice(device, sound->voice);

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
    output::setListener(device, mirrored(position), mirrored(lookDirection), mirrored(upVector),
                        mirrored(velocityPerSecond));
}

void SoundEngine::runWorker()
{
    nameThisThread("lunmere-sound");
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
    output::Device* device = output::openDevice(deviceID);
    if (!device)
        return nullptr;
    return new SoundEngine(device, options);
}

} // namespace irrklang
