// The output back end on XAudio2 2.9, which every Windows 10/11 has: xaudio2_9.dll is
// loaded at run time (no import), one mastering voice is the device, a source voice per
// voice. XAudio2 has no 3D of its own, so the positional mix is computed here as OpenAL
// Soft computes it on Linux (speaker_pan.cpp), for the speakers the mastering voice has:
// inverse distance clamped at the minimum distance, rolloff 1, and OpenAL Soft's panning.
// The mix is worked out in a matrix the device keeps, so moving a voice allocates nothing.
#include "irrklang/sound_backend.h"
#include "irrklang/speaker_pan.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <xaudio2.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace irrklang {
namespace output {

namespace {

// Notes a critical error of the engine (the output device gone for good).
class EngineWatch : public IXAudio2EngineCallback {
public:
    volatile LONG failed = 0;
    void STDMETHODCALLTYPE OnProcessingPassStart() override {}
    void STDMETHODCALLTYPE OnProcessingPassEnd() override {}
    void STDMETHODCALLTYPE OnCriticalError(HRESULT) override { InterlockedExchange(&failed, 1); }
};

typedef HRESULT(WINAPI* XAudio2CreateFn)(IXAudio2**, UINT32, XAUDIO2_PROCESSOR);

const CLSID deviceEnumeratorClass = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
const IID deviceEnumeratorInterface = {0xa95664d2, 0x9614, 0x4f35, {0xa7, 0x46, 0xde, 0x8d, 0xb6, 0x36, 0x17, 0xe6}};

// True when the system has a default output endpoint. Asked first because a mastering
// voice on a system without one fails in some XAudio2 versions by faulting, not by error.
bool hasDefaultOutput()
{
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(deviceEnumeratorClass, nullptr, CLSCTX_ALL,
                                deviceEnumeratorInterface, reinterpret_cast<void**>(&enumerator))))
        return false;
    IMMDevice* endpoint = nullptr;
    bool found = SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint));
    if (endpoint)
        endpoint->Release();
    enumerator->Release();
    return found;
}

} // namespace

typedef HRESULT(WINAPI* DecrementMtaUsageFn)(CO_MTA_USAGE_COOKIE);

struct MtaUsageFns {
    HRESULT(WINAPI* increment)(CO_MTA_USAGE_COOKIE*);
    DecrementMtaUsageFn decrement;
};

struct Device {
    HMODULE library = nullptr;
    CO_MTA_USAGE_COOKIE apartment = nullptr;   // keeps the multithreaded apartment up
    DecrementMtaUsageFn releaseApartment = nullptr;
    IXAudio2* engine = nullptr;
    IXAudio2MasteringVoice* master = nullptr;
    UINT32 outputChannels = 2;
    SpeakerLayout speakers;
    std::vector<float> matrix;   // outputChannels x 2 levels, filled for one voice at a time
    EngineWatch watch;
    Vector listener = {0, 0, 0};
    Vector right = {1, 0, 0};    // the listener's right hand: forward x up
    Vector up = {0, 1, 0};
    Vector forward = {0, 0, -1};
    std::vector<Voice*> voices;
};

struct Voice {
    IXAudio2SourceVoice* source = nullptr;
    int channels = 1;
    bool positional = false;
    Vector position = {0, 0, 0};
    float minDistance = 1.0f;
    VoiceState state = VOICE_INITIAL;
    Clip* clip = nullptr;
    bool looped = false;
    // Streamed buffers still owned by the source, oldest first; the first `flushed` of
    // them were dropped by a stop and only wait for XAudio2 to let go of their memory.
    std::deque<std::vector<int16_t>> queued;
    size_t flushed = 0;
};

struct Clip {
    std::vector<int16_t> samples;
    int channels = 1;
    long rate = 0;
};

namespace {

float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector cross(Vector a, Vector b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector normalised(Vector v)
{
    float length = std::sqrt(dot(v, v));
    return length > 0 ? Vector{v.x / length, v.y / length, v.z / length} : Vector{1, 0, 0};
}

// The levels from the voice's channels into the output's: matrix[output * inputs + input].
// A positional mono voice is panned onto the speakers; any other voice plays its channels
// on the front pair (mono on both), attenuated by distance when positional.
void applyMix(Device* device, Voice* voice)
{
    const UINT32 outputs = device->outputChannels;
    const int inputs = voice->channels;
    float* matrix = device->matrix.data();
    std::fill(device->matrix.begin(), device->matrix.begin() + outputs * inputs, 0.0f);
    float gain = 1.0f;
    float direction[3] = {0, 0, 0};   // right, up, ahead
    if (voice->positional) {
        Vector offset = {voice->position.x - device->listener.x,
                         voice->position.y - device->listener.y,
                         voice->position.z - device->listener.z};
        float distance = std::sqrt(dot(offset, offset));
        float minDistance = voice->minDistance > 0 ? voice->minDistance : 1.0f;
        gain = minDistance / (distance > minDistance ? distance : minDistance);
        if (distance > 0) {
            direction[0] = dot(offset, device->right) / distance;
            direction[1] = dot(offset, device->up) / distance;
            direction[2] = dot(offset, device->forward) / distance;
        }
    }
    if (outputs == 1) {
        for (int i = 0; i < inputs; ++i)
            matrix[i] = gain / inputs;
    } else if (voice->positional && inputs == 1) {
        float speakers[maxSpeakers];
        panMono(device->speakers, direction[0], direction[1], direction[2], speakers);
        for (int o = 0; o < device->speakers.count; ++o)
            matrix[o] = gain * speakers[o];
    } else if (inputs == 1) {
        matrix[0] = gain;
        matrix[1] = gain;
    } else {
        matrix[0 * inputs + 0] = gain;
        matrix[1 * inputs + 1] = gain;
    }
    voice->source->SetOutputMatrix(nullptr, static_cast<UINT32>(inputs), outputs, matrix);
}

// Lets go of streamed buffers the source has finished with (it plays them in order).
void reclaimPlayed(Voice* voice)
{
    XAUDIO2_VOICE_STATE state;
    voice->source->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    while (voice->queued.size() > state.BuffersQueued) {
        voice->queued.pop_front();
        if (voice->flushed > 0)
            --voice->flushed;
    }
}

// A playing voice whose source has nothing left has stopped (a clip's end, a dry queue).
void noticeEnd(Voice* voice)
{
    if (voice->state != VOICE_PLAYING)
        return;
    XAUDIO2_VOICE_STATE state;
    voice->source->GetState(&state, XAUDIO2_VOICE_NOSAMPLESPLAYED);
    if (state.BuffersQueued == 0) {
        voice->source->Stop(0);
        voice->state = VOICE_STOPPED;
    }
}

void submitClip(Voice* voice)
{
    XAUDIO2_BUFFER buffer = {};
    buffer.Flags = XAUDIO2_END_OF_STREAM;
    buffer.AudioBytes = static_cast<UINT32>(voice->clip->samples.size() * sizeof(int16_t));
    buffer.pAudioData = reinterpret_cast<const BYTE*>(voice->clip->samples.data());
    buffer.LoopCount = voice->looped ? XAUDIO2_LOOP_INFINITE : 0;
    voice->source->SubmitSourceBuffer(&buffer, nullptr);
}

} // namespace

namespace {

typedef HRESULT(WINAPI* IncrementMtaUsageFn)(CO_MTA_USAGE_COOKIE*);

// ole32's apartment usage count, looked up: Windows 7 has none.
MtaUsageFns findMtaUsage()
{
    HMODULE ole = GetModuleHandleA("ole32.dll");
    MtaUsageFns usage = {nullptr, nullptr};
    if (!ole)
        return usage;
    usage.increment = reinterpret_cast<IncrementMtaUsageFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(ole, "CoIncrementMTAUsage")));
    usage.decrement = reinterpret_cast<DecrementMtaUsageFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(ole, "CoDecrementMTAUsage")));
    if (!usage.increment || !usage.decrement)
        usage = {nullptr, nullptr};
    return usage;
}

// Opens the engine and its mastering voice on the default output; COM is up.
Device* openEngine(HMODULE library)
{
    auto create = reinterpret_cast<XAudio2CreateFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "XAudio2Create")));
    if (!create || !hasDefaultOutput())
        return nullptr;
    Device* device = new Device;
    device->library = library;
    if (FAILED(create(&device->engine, 0, XAUDIO2_DEFAULT_PROCESSOR)) ||
        FAILED(device->engine->CreateMasteringVoice(&device->master))) {
        if (device->engine)
            device->engine->Release();
        delete device;
        return nullptr;
    }
    XAUDIO2_VOICE_DETAILS details = {};
    device->master->GetVoiceDetails(&details);
    device->outputChannels = details.InputChannels ? details.InputChannels : 2;
    DWORD mask = 0;
    device->master->GetChannelMask(&mask);
    device->speakers = describeSpeakers(mask, static_cast<int>(device->outputChannels));
    device->matrix.assign(static_cast<size_t>(device->outputChannels) * 2, 0.0f);
    device->engine->RegisterForCallbacks(&device->watch);
    return device;
}

} // namespace

Device* openDevice(const char* deviceId)
{
    if (deviceId && *deviceId)
        return nullptr;   // only the system's default output is offered
    HMODULE library = LoadLibraryA("xaudio2_9.dll");
    if (!library)
        return nullptr;
    // XAudio2 and the endpoint enumerator want COM on the thread that opens them; a thread
    // that already has it keeps its own model. The opening thread may end right after, so
    // it leaves COM again here, and the engine's audio objects, which live in the
    // multithreaded apartment, keep that apartment up with a usage count of their own
    // until closeDevice (Windows 8 and later; XAudio2 2.9 needs Windows 10).
    CO_MTA_USAGE_COOKIE apartment = nullptr;
    const MtaUsageFns usage = findMtaUsage();
    if (usage.increment && FAILED(usage.increment(&apartment)))
        apartment = nullptr;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Device* device = openEngine(library);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!device) {
        if (apartment)
            usage.decrement(apartment);
        FreeLibrary(library);
        return nullptr;
    }
    device->apartment = apartment;
    device->releaseApartment = usage.decrement;
    return device;
}

void closeDevice(Device* device)
{
    device->master->DestroyVoice();
    device->engine->UnregisterForCallbacks(&device->watch);
    device->engine->Release();
    FreeLibrary(device->library);
    if (device->apartment)
        device->releaseApartment(device->apartment);
    delete device;
}

bool deviceConnected(Device* device)
{
    return device->watch.failed == 0;
}

void setListener(Device* device, Vector position, Vector forward, Vector up, Vector)
{
    device->listener = position;
    device->forward = normalised(forward);
    device->right = normalised(cross(device->forward, up));
    device->up = cross(device->right, device->forward);
    for (Voice* voice : device->voices)
        if (voice->positional)
            applyMix(device, voice);
}

Clip* createClip(Device*, const int16_t* samples, long frames, int channels, long rate)
{
    if (frames <= 0 || (channels != 1 && channels != 2) || rate <= 0)
        return nullptr;
    Clip* clip = new Clip;
    clip->samples.assign(samples, samples + frames * channels);
    clip->channels = channels;
    clip->rate = rate;
    return clip;
}

void destroyClip(Device*, Clip* clip)
{
    delete clip;
}

Voice* createVoice(Device* device, int channels, long rate, bool positional)
{
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    IXAudio2SourceVoice* source = nullptr;
    if (FAILED(device->engine->CreateSourceVoice(&source, &format)))
        return nullptr;
    Voice* voice = new Voice;
    voice->source = source;
    voice->channels = channels;
    voice->positional = positional;
    applyMix(device, voice);
    device->voices.push_back(voice);
    return voice;
}

void destroyVoice(Device* device, Voice* voice)
{
    // DestroyVoice waits for the audio thread, so the buffers' memory may go after it.
    voice->source->DestroyVoice();
    for (size_t i = 0; i < device->voices.size(); ++i)
        if (device->voices[i] == voice) {
            device->voices.erase(device->voices.begin() + static_cast<long>(i));
            break;
        }
    delete voice;
}

void setVoiceClip(Device*, Voice* voice, Clip* clip, bool looped)
{
    voice->clip = clip;
    voice->looped = looped;
    submitClip(voice);
}

bool queueBuffer(Device*, Voice* voice, const int16_t* samples, long frames)
{
    noticeEnd(voice);
    reclaimPlayed(voice);
    voice->queued.emplace_back(samples, samples + frames * voice->channels);
    const std::vector<int16_t>& copy = voice->queued.back();
    XAUDIO2_BUFFER buffer = {};
    buffer.AudioBytes = static_cast<UINT32>(copy.size() * sizeof(int16_t));
    buffer.pAudioData = reinterpret_cast<const BYTE*>(copy.data());
    if (FAILED(voice->source->SubmitSourceBuffer(&buffer, nullptr))) {
        voice->queued.pop_back();
        return false;
    }
    return true;
}

int pendingBuffers(Device*, Voice* voice)
{
    noticeEnd(voice);
    reclaimPlayed(voice);
    return static_cast<int>(voice->queued.size() - voice->flushed);
}

void playVoice(Device*, Voice* voice)
{
    noticeEnd(voice);
    if (voice->state == VOICE_PLAYING)
        return;
    if (voice->state == VOICE_STOPPED && voice->clip) {
        voice->source->FlushSourceBuffers();
        submitClip(voice);
    }
    voice->source->Start(0);
    voice->state = VOICE_PLAYING;
}

void pauseVoice(Device*, Voice* voice)
{
    noticeEnd(voice);
    if (voice->state != VOICE_PLAYING)
        return;
    voice->source->Stop(0);
    voice->state = VOICE_PAUSED;
}

void stopVoice(Device*, Voice* voice)
{
    voice->source->Stop(0);
    voice->source->FlushSourceBuffers();
    reclaimPlayed(voice);
    voice->flushed = voice->queued.size();
    voice->state = VOICE_STOPPED;
}

VoiceState voiceState(Device*, Voice* voice)
{
    noticeEnd(voice);
    return voice->state;
}

void setVoicePosition(Device* device, Voice* voice, Vector position)
{
    voice->position = position;
    applyMix(device, voice);
}

void setVoiceMinDistance(Device* device, Voice* voice, float distance)
{
    voice->minDistance = distance;
    applyMix(device, voice);
}

} // namespace output
} // namespace irrklang
