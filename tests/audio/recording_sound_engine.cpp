/*
 * Stands in for the sound library: createIrrKlangDevice records each request and hands out a
 * RecordingEngine, whose play calls return RecordingSounds. Every engine and sound appends Call
 * entries to one process-wide State. Tests set that State up beforehand (failing creation,
 * unplayable files, finished flags) and read the calls and reference counts afterwards through the
 * recording functions. A sound's index is its slot in sounds and also in finished, so hand grows
 * the two vectors together. reset releases the recorder's own references and then replaces the
 * whole State.
 */
#include "tests/audio/recording_sound_engine.h"

#include <cstring>

namespace recording {
namespace {

// One instance is shared by all engines and sounds. sounds and finished are parallel vectors
// indexed by a sound's index.
struct State {
    bool createFails = false;
    std::set<std::string> unplayable;
    std::vector<Call> calls;
    std::vector<RecordingSound*> sounds;
    std::vector<bool> finished;
    int engines = 0;
};

State& state()
{
    // A function-local static is built on first use, so record works before any engine exists.
    static State s;
    return s;
}

void record(Call call)
{
    state().calls.push_back(call);
}

} // namespace

class RecordingSound : public irrklang::ISound {
public:
    explicit RecordingSound(int id) : index(id) {}
    // This is both the sound's slot in state().sounds and finished, and the value written to
    // Call::sound.
    int index;

    // Parameters a call doesn't pass keep Call's defaults: setMinDistance(4) records value 4, flag
    // false and a zero vector.
    void note(const char* name, float value = 0.0f, bool flag = false,
              irrklang::vec3df vector = irrklang::vec3df())
    {
        Call c;
        c.name = name;
        c.sound = index;
        c.value = value;
        c.flag = flag;
        c.vector = vector;
        record(c);
    }
    bool isFinished() override
    {
        note("isFinished");
        // finished has an entry for every index hand gave out, and setFinished sets it.
        return state().finished[static_cast<size_t>(index)];
    }
    void setPosition(irrklang::vec3df p) override { note("setPosition", 0.0f, false, p); }
    // The getters return fixed values and record nothing, so they never appear in calls().
    irrklang::vec3df getPosition() override { return irrklang::vec3df(); }
    void setMinDistance(irrklang::ik_f32 d) override { note("setMinDistance", d); }
    irrklang::ik_f32 getMinDistance() override { return 0.0f; }
    void setIsPaused(bool paused) override { note("setIsPaused", 0.0f, paused); }
    bool getIsPaused() override { return false; }
    void stop() override { note("stop"); }
};

namespace {

class RecordingEngine : public irrklang::ISoundEngine {
public:
    irrklang::ISound* hand(const char* file)
    {
        // An unplayable file creates no sound, so the next sound still gets the next index.
        if (state().unplayable.count(file))
            return nullptr;
        // The id is the count before the push: the first sound gets 0, the second 1.
        int id = static_cast<int>(state().sounds.size());
        auto* sound = new RecordingSound(id);
        sound->grab();   // the recorder's own, so a dropped sound can still be inspected
        state().sounds.push_back(sound);
        state().finished.push_back(false);
        return sound;
    }
    irrklang::ISound* recordPlay(const char* name, const char* file, irrklang::vec3df position,
                                 bool looped, bool startPaused, bool track,
                                 irrklang::E_STREAM_MODE mode, bool effects)
    {
        Call c;
        c.name = name;
        c.file = file;
        c.vector = position;
        c.looped = looped;
        c.startPaused = startPaused;
        c.track = track;
        c.streamMode = mode;
        c.effects = effects;
        irrklang::ISound* s = hand(file);
        // A null result is recorded as sound -1.
        c.sound = s ? static_cast<RecordingSound*>(s)->index : -1;
        record(c);
        return s;
    }
    irrklang::ISound* play2D(const char* file, bool looped, bool startPaused, bool track,
                             irrklang::E_STREAM_MODE mode, bool effects) override
    {
        return recordPlay("play2D", file, irrklang::vec3df(), looped, startPaused, track, mode,
                          effects);
    }
    irrklang::ISound* play3D(const char* file, irrklang::vec3df position, bool looped,
                             bool startPaused, bool track, irrklang::E_STREAM_MODE mode,
                             bool effects) override
    {
        return recordPlay("play3D", file, position, looped, startPaused, track, mode, effects);
    }
    void setListenerPosition(const irrklang::vec3df& position, const irrklang::vec3df& look,
                             const irrklang::vec3df& velocity,
                             const irrklang::vec3df& up) override
    {
        Call c;
        c.name = "listener";
        c.vector = position;
        c.look = look;
        c.velocity = velocity;
        c.up = up;
        record(c);
    }
};

} // namespace

void reset()
{
    // Releases the reference hand took before State is replaced; otherwise the stored pointers are
    // lost with it.
    for (RecordingSound* sound : state().sounds)
        sound->drop();
    state() = State();
}

void setCreateFails(bool fails) { state().createFails = fails; }
void setUnplayable(const std::string& file) { state().unplayable.insert(file); }
const std::vector<Call>& calls() { return state().calls; }
void clearCalls() { state().calls.clear(); }
int engineCount() { return state().engines; }
int soundCount() { return static_cast<int>(state().sounds.size()); }
void setFinished(int sound, bool finished) { state().finished[static_cast<size_t>(sound)] = finished; }
int referenceCount(int sound)
{
    // Subtracts the recorder's own grab: a sound fresh from play has 2, which reads as 1; after
    // the caller drops it, it reads 0.
    return state().sounds[static_cast<size_t>(sound)]->getReferenceCount() - 1;
}

std::vector<Call> callsNamed(const std::string& name)
{
    std::vector<Call> found;
    for (const Call& c : state().calls)
        if (c.name == name)
            found.push_back(c);
    return found;
}

} // namespace recording

namespace irrklang {

// Does nothing here, so creation never depends on it.
void beginOpeningDefaultDevice() {}

ISoundEngine* createIrrKlangDevice(E_SOUND_OUTPUT_DRIVER driver, int options,
                                   const char* deviceID, const char* sdkVersion)
{
    recording::Call c;
    c.name = "create";
    c.driver = driver;
    c.options = options;
    // A null id or version is stored as "(null)" so tests can tell it from an empty string.
    c.deviceId = deviceID ? deviceID : "(null)";
    c.version = sdkVersion ? sdkVersion : "(null)";
    recording::record(c);
    // The create Call is recorded even when creation fails, but engines counts only engines that
    // were made.
    if (recording::state().createFails)
        return nullptr;
    ++recording::state().engines;
    return new recording::RecordingEngine();
}

} // namespace irrklang
