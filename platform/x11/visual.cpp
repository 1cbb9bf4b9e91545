// The visual of our windows. The engine renders into a window we create, and its GLX
// drawable must use the visual of that window, so we ask GLX the same question the
// engine's OpenGL device asks for our creation parameters (RGBA, 16-bit depth buffer,
// double buffer, no stencil, no alpha, multisampling with the engine's sample count) and
// take the visual of the first config, falling back as the engine does when multisampling
// is not available.
#include "platform/x11/x11_internal.h"

#include <GL/glx.h>

namespace x11 {

namespace {

int sampleCount = 4;
bool chosen = false;
ChosenVisual chosenVisual{nullptr, 0};

GLXFBConfig* chooseConfigs(Display* d, int screen, int sampleBuffers, int samples, int* count)
{
    int attributes[] = {
        GLX_RENDER_TYPE, GLX_RGBA_BIT,
        GLX_RED_SIZE, 4,
        GLX_GREEN_SIZE, 4,
        GLX_BLUE_SIZE, 4,
        GLX_ALPHA_SIZE, 0,
        GLX_DEPTH_SIZE, 16,
        GLX_DOUBLEBUFFER, True,
        GLX_STENCIL_SIZE, 0,
        GLX_SAMPLE_BUFFERS, sampleBuffers,
        GLX_SAMPLES, samples,
        GLX_STEREO, False,
        None
    };
    *count = 0;
    return glXChooseFBConfig(d, screen, attributes, count);
}

// The engine's order: the requested count, then fewer samples down to 2, then none.
GLXFBConfig* engineConfigs(Display* d, int screen, int* count)
{
    int samples = sampleCount;
    GLXFBConfig* configs = chooseConfigs(d, screen, 1, samples, count);
    if (!configs && samples > 0) {
        while (!configs && samples > 1) {
            --samples;
            configs = chooseConfigs(d, screen, 1, samples, count);
        }
        if (!configs)
            configs = chooseConfigs(d, screen, 0, 0, count);
    }
    return configs;
}

ChosenVisual defaultVisual(Display* d)
{
    int screen = DefaultScreen(d);
    return ChosenVisual{DefaultVisual(d, screen), DefaultDepth(d, screen)};
}

ChosenVisual pickVisual()
{
    Display* d = display();
    int errorBase = 0, eventBase = 0, major = 0, minor = 0;
    if (!glXQueryExtension(d, &errorBase, &eventBase) || !glXQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 3))
        return defaultVisual(d);
    int count = 0;
    GLXFBConfig* configs = engineConfigs(d, DefaultScreen(d), &count);
    if (!configs || count < 1)
        return defaultVisual(d);
    XVisualInfo* info = glXGetVisualFromFBConfig(d, configs[0]);
    XFree(configs);
    if (!info)
        return defaultVisual(d);
    ChosenVisual result{info->visual, info->depth};
    XFree(info);
    return result;
}

} // namespace

ChosenVisual engineVisual()
{
    if (!chosen) {
        chosenVisual = pickVisual();
        chosen = true;
    }
    return chosenVisual;
}

void setEngineSampleCount(int samples)
{
    sampleCount = samples;
    chosen = false;
}

int engineSampleCount()
{
    return sampleCount;
}

} // namespace x11
