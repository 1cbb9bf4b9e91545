// Ambient-sound benchmark: the real sound library on OpenAL Soft's "null" output (it mixes
// in real time, as a sound card would, and writes nothing) with the generated sound
// files, driven by updateAmbientSound at 60 frames a second while the music and one
// effect play.
//
// Reports the CPU that the sound library uses (its worker thread plus the per-frame calls
// on the saver's thread) as a share of one core, OpenAL's own mixer threads apart, the
// cost of one updateAmbientSound, and how many allocations it makes on ordinary frames
// (counted through the global operator new) and on the few frames that start a sound.
//
// It also measures what opening the sound output costs the start-up (run first, since
// OpenAL Soft picks its drivers once per process): fresh processes load the scene's files
// (tree model and textures, on Irrlicht's null driver) and then create the sound engine
// with the environment's own drivers, either opening the output right then or having
// begun opening it before the loading; reported is how long createIrrKlangDevice holds up
// the caller, and loading plus creation together.
//
//   audio_bench [seconds]        (default 30)
//   audio_bench --startup-only
#include "audio/ambient_sound.h"
#include "irrklang/irrKlang.h"
#include "platform/double/platform_double.h"
#include "scene/scene_state.h"

#include <irrlicht.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <new>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

SceneState sceneState;

// --- Allocation counting on the benchmark's own thread ---------------------------------

namespace {
thread_local bool g_counting = false;
thread_local long g_allocations = 0;
}

void* operator new(std::size_t size)
{
    if (g_counting)
        ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct ThreadTimes {
    std::string name;
    double seconds;
};

// CPU time of every thread of this process, by thread name, from /proc.
std::vector<ThreadTimes> threadTimes()
{
    std::vector<ThreadTimes> all;
    long tick = sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return all;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream statFile(base + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size()) {
            size_t end = stat.find(' ', at);
            if (end == std::string::npos)
                end = stat.size();
            fields.push_back(stat.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 13)
            continue;
        std::ifstream commFile(base + "/comm");
        std::string name;
        std::getline(commFile, name);
        double seconds = (std::stod(fields[11]) + std::stod(fields[12])) / tick;
        if (std::atoi(entry->d_name) == getpid())
            name = "main";   // every thread inherits the program's name; only this one is ours
        all.push_back({name + "[" + entry->d_name + "]", seconds});
    }
    closedir(dir);
    return all;
}

double timesFor(const std::vector<ThreadTimes>& all, const std::string& name)
{
    for (const ThreadTimes& t : all)
        if (t.name == name)
            return t.seconds;
    return 0.0;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One start-up in this process: "ahead" begins opening the output before the scene's
// files load. Prints "<ms the create call took> <ms loading plus creation> <engine?>".
int startupChild(bool ahead)
{
    auto start = std::chrono::steady_clock::now();
    if (ahead)
        irrklang::beginOpeningDefaultDevice();
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;   // stdout carries the result
    irr::IrrlichtDevice* device = irr::createDeviceEx(parameters);
    const char* textures[] = {"map/top.png", "map/left.png", "map/cloud1.png", "map/cloud2.png",
                              "map/stars.png", "map/moon1.png", "models/tree_bark.png",
                              "models/tree_leaves.png"};
    for (const char* name : textures)
        device->getVideoDriver()->getTexture(name);
    device->getSceneManager()->getMesh("models/tree1.x");
    auto created = std::chrono::steady_clock::now();
    irrklang::ISoundEngine* engine = irrklang::createIrrKlangDevice(
        irrklang::ESOD_AUTO_DETECT, irrklang::ESEO_DEFAULT_OPTIONS, nullptr, "1.0.4");
    std::printf("%.2f %.2f %d\n", 1000.0 * secondsSince(created), 1000.0 * secondsSince(start),
                engine ? 1 : 0);
    if (engine)
        engine->drop();
    device->drop();
    return 0;
}

struct StartupRun {
    double createMs, totalMs;
    int engine;
};

StartupRun runStartupChild(const char* self, bool ahead)
{
    StartupRun run = {0, 0, -1};
    std::string command = std::string(self) + (ahead ? " --startup-child-ahead" : " --startup-child");
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return run;
    if (std::fscanf(child, "%lf %lf %d", &run.createMs, &run.totalMs, &run.engine) != 3)
        run.engine = -1;
    pclose(child);
    return run;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Alternates the two ways in fresh processes and prints the medians.
void measureStartup(const char* self, int rounds)
{
    std::vector<double> create[2], total[2];
    int engines = -1;
    for (int round = 0; round <= rounds; ++round) {
        for (int ahead = 0; ahead < 2; ++ahead) {
            StartupRun run = runStartupChild(self, ahead == 1);
            if (run.engine < 0 || round == 0)
                continue;   // the first round warms the file cache
            create[ahead].push_back(run.createMs);
            total[ahead].push_back(run.totalMs);
            engines = run.engine;
        }
    }
    if (create[0].empty() || create[1].empty()) {
        std::printf("audio_bench: start-up measurement failed\n");
        return;
    }
    std::printf("audio_bench start-up (%d rounds, %s sound output): createIrrKlangDevice holds up "
                "the caller %.1f ms opened then, %.1f ms opened ahead; scene files plus sound "
                "engine %.1f ms against %.1f ms\n",
                rounds, engines ? "a" : "no", medianOf(create[0]), medianOf(create[1]),
                medianOf(total[0]), medianOf(total[1]));
}

} // namespace

int main(int argc, char** argv)
{
    bool startupOnly = argc > 1 && std::strcmp(argv[1], "--startup-only") == 0;
    if (argc > 1 && std::strncmp(argv[1], "--startup-child", 15) == 0) {
        if (chdir(LUNMERE_DATA_DIR) != 0)
            return 1;
        return startupChild(std::strcmp(argv[1], "--startup-child-ahead") == 0);
    }
    if (startupOnly || argc <= 1) {
        const char* rounds = getenv("AUDIO_BENCH_STARTUP_ROUNDS");
        measureStartup(argv[0], rounds ? std::atoi(rounds) : 10);
    }
    if (startupOnly)
        return 0;

    double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    setenv("ALSOFT_DRIVERS", "null", 1);
    if (chdir(LUNMERE_DATA_DIR) != 0) {
        std::fprintf(stderr, "audio_bench: no data directory %s\n", LUNMERE_DATA_DIR);
        return 1;
    }

    irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
    sceneState.sceneManager = device->getSceneManager();
    sceneState.camera = sceneState.sceneManager->addCameraSceneNode(
        nullptr, irr::core::vector3df(-34.5f, 12.6f, 21.6f));
    platform_double::setSystemTimeMilliseconds(421);
    srand(421);
    startAmbientSound();
    if (!sceneState.soundEngine || !sceneState.music || sceneState.effectCount == 0) {
        std::fprintf(stderr, "audio_bench: no sound engine, music or effects\n");
        return 1;
    }

    const auto framePeriod = std::chrono::microseconds(16667);
    std::vector<double> frameCosts;
    std::vector<double> wallCosts;
    frameCosts.reserve(static_cast<size_t>(seconds * 70));
    wallCosts.reserve(static_cast<size_t>(seconds * 70));
    long ordinaryAllocations = 0, startFrames = 0, startAllocations = 0;
    double callCpu = 0.0;
    int effectsStarted = 0;

    auto before = threadTimes();
    auto wallStart = std::chrono::steady_clock::now();
    auto next = wallStart;
    irr::u32 clockMs = 0;
    while (std::chrono::steady_clock::now() - wallStart < std::chrono::duration<double>(seconds)) {
        // Keep an effect playing: one is due as soon as the last one has finished.
        sceneState.effectCountdown = std::min(sceneState.effectCountdown, 0);
        clockMs += 17;
        sceneState.soundEmitter->OnAnimate(clockMs);
        irrklang::ISound* musicBefore = sceneState.music;

        g_allocations = 0;
        g_counting = true;
        auto w0 = std::chrono::steady_clock::now();
        double t0 = threadCpuSeconds();
        updateAmbientSound();
        double cost = threadCpuSeconds() - t0;
        wallCosts.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
        g_counting = false;

        callCpu += cost;
        frameCosts.push_back(cost);
        // A started effect leaves a fresh countdown (a new handle may reuse the old address).
        bool effectStarted = sceneState.effectCountdown >= 0;
        if (effectStarted || sceneState.music != musicBefore) {
            ++startFrames;
            startAllocations += g_allocations;
            if (effectStarted)
                ++effectsStarted;
            if (getenv("AUDIO_BENCH_DEBUG"))
                std::fprintf(stderr, "frame %zu started a sound: %.1f us\n", frameCosts.size(), cost * 1e6);
        } else {
            ordinaryAllocations += g_allocations;
            if ((g_allocations || cost > 0.001) && getenv("AUDIO_BENCH_DEBUG"))
                std::fprintf(stderr, "frame %zu: %ld allocations, %.1f us\n", frameCosts.size(),
                             g_allocations, cost * 1e6);
        }
        next += framePeriod;
        std::this_thread::sleep_until(next);
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    auto after = threadTimes();

    double worker = 0.0, openal = 0.0;
    for (const ThreadTimes& t : after) {
        double used = t.seconds - timesFor(before, t.name);
        if (t.name.rfind("lunmere-sound", 0) == 0)
            worker += used;
        else if (t.name.rfind("main[", 0) != 0)
            openal += used;
    }

    std::sort(frameCosts.begin(), frameCosts.end());
    double mean = 0.0;
    for (double c : frameCosts)
        mean += c;
    mean /= frameCosts.size();
    double p99 = frameCosts[frameCosts.size() * 99 / 100];
    std::sort(wallCosts.begin(), wallCosts.end());

    std::printf("audio_bench: %.1f s, %zu frames at 60/s, %d effects started\n", wall,
                frameCosts.size(), effectsStarted);
    std::printf("  sound library CPU: %.3f %% of one core (worker %.3f %%, per-frame calls %.3f %%)\n",
                100.0 * (worker + callCpu) / wall, 100.0 * worker / wall, 100.0 * callCpu / wall);
    std::printf("  OpenAL Soft mixer threads (null output): %.3f %% of one core\n",
                100.0 * openal / wall);
    std::printf("  updateAmbientSound CPU: mean %.1f us, p99 %.1f us, max %.1f us\n", mean * 1e6,
                p99 * 1e6, frameCosts.back() * 1e6);
    std::printf("  updateAmbientSound wall time: median %.1f us, p99 %.1f us, max %.1f us\n",
                wallCosts[wallCosts.size() / 2] * 1e6, wallCosts[wallCosts.size() * 99 / 100] * 1e6,
                wallCosts.back() * 1e6);
    std::printf("  allocations: %ld on %zu ordinary frames; %ld on %ld frames that started a sound\n",
                ordinaryAllocations, frameCosts.size() - static_cast<size_t>(startFrames),
                startAllocations, startFrames);

    if (sceneState.effect)
        sceneState.effect->drop();
    sceneState.music->drop();
    sceneState.soundEngine->drop();
    device->drop();
    return ordinaryAllocations == 0 ? 0 : 1;
}
