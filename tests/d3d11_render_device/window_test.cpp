#include "d3d11_render_device/d3d11_device_fixture.h"
#include "support/xvfb_window.h"

namespace tarrowen::test {
namespace {

using D3D11DeviceWindow = D3D11DeviceFixture;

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

TEST_F(D3D11DeviceWindow, a_window_shows_its_back_buffer_skips_frames_while_occluded_and_after_a_resize) {
    XvfbDisplay display;
    ASSERT_TRUE(display.server.running())
        << display.server.error() << " (tools/install-deps.sh installs xvfb)";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("d3d11 device", 0, 0, 160, 120, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    const u32 chain = device->create_swap_chain(reinterpret_cast<u64>(window), 160, 120, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    clear_and_present(chain, 0, 1, 0);
    EXPECT_EQ(window_pixel(window, 80, 60), 0x00FF00u);

    // Occluded: the next present only tests the window, so the screen keeps the last frame until
    // a present shows it again.
    const HRESULT occluded[] = {DXGI_STATUS_OCCLUDED};
    d3d11::script_present_results(occluded, 1);
    clear_and_present(chain, 1, 0, 0);
    clear_and_present(chain, 1, 0, 0);
    EXPECT_EQ(window_pixel(window, 80, 60), 0x00FF00u);
    clear_and_present(chain, 1, 0, 0);
    EXPECT_EQ(window_pixel(window, 80, 60), 0xFF0000u);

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
    EXPECT_EQ(window_pixel(window, 150, 80), 0x0000FFu);

    device->release_swap_chain(chain);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace tarrowen::test
