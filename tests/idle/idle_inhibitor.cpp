// A Wayland client that keeps the session from going idle, as a video player does: a
// shown window (an xdg_toplevel with a small grey buffer) that holds an idle inhibitor
// (zwp_idle_inhibit_manager_v1) until the process ends.
//   idle_inhibitor        prints "inhibiting" once the window is shown and the inhibitor
//                         made; ends with 3 when the compositor offers no idle inhibition
#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Holds the proxies bound from the registry, each left null when the compositor does not advertise
// that interface; configured turns true only after the first xdg_surface configure has been
// acknowledged, and main waits on it before attaching a buffer.
struct Client {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwp_idle_inhibit_manager_v1* inhibitManager = nullptr;
    bool configured = false;
};

// Called for each advertised global during main's first roundtrip; binds version 1 of the four
// interfaces main needs and ignores every other one, so a second advertisement of the same
// interface would replace the earlier proxy.
void addGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Client& client = *static_cast<Client*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        client.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        client.wmBase = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        client.inhibitManager = static_cast<zwp_idle_inhibit_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}
// Globals that go away are ignored; the proxies are kept until the process ends.
void removeGlobal(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {addGlobal, removeGlobal};

// The compositor pings to check that the client still answers; replying with the same serial keeps
// the window from being treated as unresponsive.
void ping(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }
const xdg_wm_base_listener wmBaseListener = {ping};

// A buffer may only be attached after a configure has been acknowledged, so this both acks and
// sets the flag that ends main's first dispatch loop.
void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<Client*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener = {surfaceConfigure};

// Size and state hints are ignored because the buffer stays at a fixed 200 by 150, and close
// requests are ignored, so the window lasts until the process is killed.
void toplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
void toplevelClose(void*, xdg_toplevel*) {}
// Sent only from versions 4 and 5 of xdg_wm_base; this client binds version 1.
void toplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void toplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The handlers fill the listener struct in event order, so each one must sit in its event's
// position.
const xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose, toplevelBounds,
                                                toplevelCapabilities};

// A width x height grey buffer in shared memory.
wl_buffer* greyBuffer(wl_shm* shm, int width, int height)
{
    // XRGB8888 takes four bytes per pixel, so 200 by 150 gives a stride of 800 and a size of
    // 120000 bytes.
    int stride = width * 4, size = stride * height;
    // An anonymous memory file whose descriptor can be handed to the compositor for the pool;
    // MFD_CLOEXEC keeps it out of any spawned programs.
    int fd = memfd_create("idle-inhibitor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return nullptr;
    // Setting every byte to 0x80 puts each colour channel at mid-grey; the unused X byte is filled
    // too and is ignored.
    std::memset(pixels, 0x80, size);
    // The local mapping is only needed to fill the pixels; the compositor maps the file through
    // the descriptor sent with the pool.
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    // Destroying the pool does not destroy buffers already made from it; the buffer keeps the
    // memory in use.
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "idle_inhibitor: no Wayland display\n");
        return 2;
    }
    Client client;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &client);
    // The roundtrip makes sure every global has been announced to addGlobal before the checks
    // below.
    wl_display_roundtrip(display);
    // Exit code 3 is kept apart from the other failures, which end with 2, so a caller can tell
    // that idle inhibition is missing.
    if (!client.inhibitManager) {
        std::fprintf(stderr, "idle_inhibitor: the compositor offers no zwp_idle_inhibit_manager_v1\n");
        return 3;
    }
    if (!client.compositor || !client.shm || !client.wmBase) {
        std::fprintf(stderr, "idle_inhibitor: no compositor, shm or xdg_wm_base\n");
        return 2;
    }
    // Registered before the surface exists so that pings are answered from the first dispatch
    // onwards.
    xdg_wm_base_add_listener(client.wmBase, &wmBaseListener, nullptr);

    wl_surface* surface = wl_compositor_create_surface(client.compositor);
    xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(client.wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, &client);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "idle inhibitor");
    // The first commit, with no buffer, asks the compositor for the initial configure; the loop
    // also ends if dispatching fails.
    wl_surface_commit(surface);
    while (!client.configured && wl_display_dispatch(display) >= 0) {
    }

    wl_buffer* buffer = greyBuffer(client.shm, 200, 150);
    if (!buffer) {
        std::fprintf(stderr, "idle_inhibitor: no buffer\n");
        return 2;
    }
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, 200, 150);
    // The inhibitor is tied to this surface and created before the commit that gives the surface
    // its buffer; it is never stored or destroyed, so it lasts as long as the connection.
    zwp_idle_inhibit_manager_v1_create_inhibitor(client.inhibitManager, surface);
    wl_surface_commit(surface);
    // Waiting for the compositor to process the attach, the inhibitor and the commit before
    // printing means the test only reads "inhibiting" once all three have reached it.
    wl_display_roundtrip(display);
    std::printf("inhibiting\n");
    std::fflush(stdout);

    // Keeps dispatching, which answers pings and holds the inhibitor, until the connection fails
    // or the process is killed.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
