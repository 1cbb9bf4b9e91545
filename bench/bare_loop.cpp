// The reference for the saver's frame path: the same device parameters, window size and
// scene, drawn by the plainest Irrlicht loop (while run: beginScene, drawAll, endScene).
//
//   bare_loop <data dir> <seconds> [width height]
//   bare_loop --assets <data dir>     prints the cost of the generated assets
#include "platform/win32.h"
#include "scene/scene.h"

#include <irrlicht.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

using namespace irr;

namespace {

// With Vsync on, the engine's swap-interval request fails on Xvfb; Xlib's default handler
// would end the process, so errors are ignored here as the saver's platform layer does.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The saver's own device parameters, but in a window of the engine's own making.
SIrrlichtCreationParameters benchParameters(u32 width, u32 height)
{
    SIrrlichtCreationParameters parameters = sceneDeviceParameters(nullptr);
    parameters.WindowSize = core::dimension2du(width, height);
    const char* antiAlias = std::getenv("BARE_ANTIALIAS");   // to price multisampling
    if (antiAlias)
        parameters.AntiAlias = static_cast<u8>(std::atoi(antiAlias));
    return parameters;
}

void buildScene(IrrlichtDevice* device)
{
    sceneState.device = device;
    sceneState.driver = device->getVideoDriver();
    sceneState.sceneManager = device->getSceneManager();
    buildSky();
    scene::IBillboardSceneNode* moon = addMoon();
    addCamera(moon);
    SYSTEMTIME t;
    GetSystemTime(&t);
    srand(t.wMilliseconds);
    plantGroves(sceneState.sceneManager);
    addMoonLight(moon);
}

int reportAssets()
{
    IrrlichtDevice* device = createDevice(video::EDT_NULL);
    device->getLogger()->setLogLevel(ELL_NONE);
    scene::IAnimatedMesh* tree = device->getSceneManager()->getMesh("models/tree1.x");
    if (tree) {
        scene::IMesh* mesh = tree->getMesh(0);
        u32 triangles = 0;
        for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b)
            triangles += mesh->getMeshBuffer(b)->getIndexCount() / 3;
        std::printf("tree: %u triangles, %u mesh buffers, %u frames\n", triangles,
                    mesh->getMeshBufferCount(), tree->getFrameCount());
        std::printf("trees in the scene: 48, %u triangles\n", 48 * triangles);
    }
    const char* images[] = {"map/top.png", "map/left.png", "map/cloud1.png",
                            "map/cloud2.png", "map/stars.png", "map/moon1.png"};
    u32 bytes = 0;
    for (const char* name : images) {
        // The null driver's textures have no size: read the image itself.
        video::IImage* image = device->getVideoDriver()->createImageFromFile(name);
        if (!image)
            continue;
        core::dimension2du size = image->getDimension();
        image->drop();
        bytes += size.Width * size.Height * 4;
        std::printf("%s: %ux%u\n", name, size.Width, size.Height);
    }
    std::printf("sky and moon textures: %u KiB as 32-bit texels\n", bytes / 1024);
    device->drop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--assets") == 0) {
        if (chdir(argv[2]) != 0)
            return 2;
        return reportAssets();
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bare_loop <data dir> <seconds> [width height]\n");
        return 2;
    }
    u32 width = argc >= 5 ? std::atoi(argv[3]) : 1280;
    u32 height = argc >= 5 ? std::atoi(argv[4]) : 720;
    if (chdir(argv[1]) != 0)
        return 2;
    XSetErrorHandler(ignoreXError);
    IrrlichtDevice* device = createDeviceEx(benchParameters(width, height));
    if (!device)
        return 1;
    device->getLogger()->setLogLevel(ELL_NONE);
    buildScene(device);

    video::IVideoDriver* driver = sceneState.driver;
    scene::ISceneManager* sceneManager = sceneState.sceneManager;
    const u32 end = device->getTimer()->getRealTime() + 1000u * std::atoi(argv[2]);
    while (device->run() && device->getTimer()->getRealTime() < end) {
        driver->beginScene(true, true, video::SColor(0));
        sceneManager->drawAll();
        driver->endScene();
    }
    device->drop();
    return 0;
}
