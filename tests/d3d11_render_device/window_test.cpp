#include "d3d11_render_device/d3d11_device_fixture.h"
#include "support/xvfb_server.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <string>

namespace tarrowen::test {
namespace {

using D3D11DeviceWindow = D3D11DeviceFixture;

// The window's pixel as the X server holds it: 0xRRGGBB.
unsigned long pixel_on_screen(SDL_Window *window, int x, int y) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return ~0ul;
    XSync(info.info.x11.display, False);
    XImage *image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// Clears the chain's back buffer through the device's wrapper and presents it.
void clear_and_present(u32 chain, float r, float g, float b) {
    D3DRenderDevice &d = *D3D11DeviceFixture::device;
    const RenderTargetDescription *bb = d.find_render_target(*d.back_buffer, chain);
    ASSERT_NE(bb, nullptr);
    D3DRenderTarget *target = d.resources->render_target(bb->resource.handle);
    ASSERT_NE(target, nullptr);
    const FLOAT colour[4] = {r, g, b, 1};
    d.immediate->ClearRenderTargetView(target->target_views[0].object, colour);
    d.present(chain);
}

TEST_F(D3D11DeviceWindow, a_window_shows_what_its_back_buffer_holds_before_and_after_a_resize) {
    XvfbServer &x = XvfbServer::shared();
    ASSERT_TRUE(x.running()) << x.error() << " (tools/install-deps.sh installs xvfb)";
    const char *previous = getenv("DISPLAY");
    const std::string previous_display = previous ? previous : "";
    setenv("DISPLAY", x.display(), 1);
    struct RestoreDisplay {
        bool had;
        std::string value;
        ~RestoreDisplay() {
            if (had)
                setenv("DISPLAY", value.c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
    } restore{previous != nullptr, previous_display};
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("d3d11 device", 0, 0, 160, 120, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    const u32 chain = device->create_swap_chain(reinterpret_cast<u64>(window), 160, 120, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    clear_and_present(chain, 0, 1, 0);
    EXPECT_EQ(pixel_on_screen(window, 80, 60), 0x00FF00u);

    // The base releases the back buffer's wrapper, the device resizes, the wrapper comes back.
    device->set_resolution(chain, 200, 100);
    SDL_PumpEvents();
    device->resize_render_targets(chain, 200, 100);
    u32 w = 0, h = 0;
    device->back_buffer_size(chain, w, h);
    EXPECT_EQ(w, 200u);
    EXPECT_EQ(h, 100u);
    clear_and_present(chain, 0, 0, 1);
    clear_and_present(chain, 0, 0, 1);
    EXPECT_EQ(pixel_on_screen(window, 150, 80), 0x0000FFu);

    device->release_swap_chain(chain);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace tarrowen::test
