/*
 * Tests the swap chain both without a window and with one under a private X server. The fixture
 * adds a factory and a one-entry render target heap to the D3D12 fixture, whose device, queue and
 * command list helpers do the drawing. A frame means reading the current index, clearing that
 * buffer with draw_frame and calling Present, after which the index must have moved on to the next
 * buffer. Resizes come between frames and depend on no back buffer being referenced at that
 * moment.
 */
#include "dxgi/dxgi.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "support/xvfb_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tarrowen::test {
namespace {

struct SwapChainTest : D3D12Test {
    void SetUp() override {
        D3D12Test::SetUp();
        // A skip or an ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would run without a usable device.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory2, (void **)&factory), S_OK);
        // One slot is enough for all the buffers: D3D12 reads a render target descriptor while the
        // clear is recorded, so draw_frame can overwrite it for the next frame.
        D3D12_DESCRIPTOR_HEAP_DESC heap = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                           0};
        ASSERT_EQ(device->CreateDescriptorHeap(&heap, IID_ID3D12DescriptorHeap, (void **)&rtv_heap), S_OK);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when these may still be null.
        if (rtv_heap) rtv_heap->Release();
        if (factory) factory->Release();
    }

    static DXGI_SWAP_CHAIN_DESC1 chain_desc(UINT width, UINT height) {
        DXGI_SWAP_CHAIN_DESC1 desc = {};
        desc.Width = width;
        desc.Height = height;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        // Flip-model swap chains do not take multisampled buffers, so the sample count is 1.
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The frame % 3 checks in both tests depend on this count.
        desc.BufferCount = 3;
        desc.Scaling = DXGI_SCALING_STRETCH;
        desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
        desc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        return desc;
    }

    // Clears the current back buffer and leaves it in the present state, as a frame would.
    void draw_frame(IDXGISwapChain3 *chain, float red) {
        ID3D12Resource *buffer = nullptr;
        // A failed ASSERT leaves draw_frame but not the test that called it, which then goes on to
        // its Present.
        ASSERT_EQ(chain->GetBuffer(chain->GetCurrentBackBufferIndex(), IID_ID3D12Resource, (void **)&buffer),
                  S_OK);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = rtv_heap->GetCPUDescriptorHandleForHeapStart();
        // With no description the view takes the format of the buffer itself.
        device->CreateRenderTargetView(buffer, nullptr, rtv);
        ID3D12GraphicsCommandList *list = begin_list();
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffer;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        // StateBefore has to match the state the buffer is really in. New buffers and buffers
        // drawn earlier are both in the present state, so the same pair of barriers fits every
        // frame.
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        list->ResourceBarrier(1, &barrier);
        const float colour[4] = {red, 0.0f, 0.0f, 1.0f};
        list->ClearRenderTargetView(rtv, colour, 0, nullptr);
        // The same struct serves for the way back; the resource and the subresource stay as they
        // were.
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_PRESENT;
        list->ResourceBarrier(1, &barrier);
        run(list);
        // GetBuffer added a reference. If it were kept, a later ResizeBuffers would fail, as the
        // first test shows with held.
        buffer->Release();
    }

    IDXGIFactory2 *factory = nullptr;
    ID3D12DescriptorHeap *rtv_heap = nullptr;
};

TEST_F(SwapChainTest, a_window_less_chain_cycles_its_textures_and_resizes_once_its_buffers_are_released) {
    IDXGISwapChain1 *chain1 = nullptr;
    const DXGI_SWAP_CHAIN_DESC1 desc = chain_desc(64, 32);
    ASSERT_EQ(factory->CreateSwapChainForHwnd(queue, nullptr, &desc, nullptr, nullptr, &chain1), S_OK);
    IDXGISwapChain3 *chain = nullptr;
    ASSERT_EQ(chain1->QueryInterface(IID_IDXGISwapChain3, (void **)&chain), S_OK);
    // QueryInterface added a reference of its own, so chain stays valid and its Release at the end
    // of the test is the last one.
    chain1->Release();
    // Four frames over three buffers give the indices 0, 1, 2, 0, which includes the wrap.
    for (UINT frame = 0; frame < 4; ++frame) {
        EXPECT_EQ(chain->GetCurrentBackBufferIndex(), frame % 3);
        draw_frame(chain, 1.0f);
        ASSERT_EQ(chain->Present(1, 0), S_OK);
    }
    ID3D12Resource *held = nullptr;
    ASSERT_EQ(chain->GetBuffer(0, IID_ID3D12Resource, (void **)&held), S_OK);
    // Refused because held still refers to buffer 0; the same size is accepted once it is
    // released.
    EXPECT_EQ(chain->ResizeBuffers(0, 128, 64, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    held->Release();
    // Sets a new count of 2, while DXGI_FORMAT_UNKNOWN keeps the present format, as the checks
    // below confirm.
    ASSERT_EQ(chain->ResizeBuffers(2, 128, 64, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC1 resized;
    ASSERT_EQ(chain->GetDesc1(&resized), S_OK);
    EXPECT_EQ(resized.Width, 128u);
    EXPECT_EQ(resized.BufferCount, 2u);
    EXPECT_EQ(resized.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    // The resize starts the cycle again: after four frames the index stood at 4 % 3 = 1.
    EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 0u);
    draw_frame(chain, 0.5f);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    // With two buffers left the valid indices are 0 and 1; index 2 was valid before the resize.
    EXPECT_EQ(chain->GetBuffer(2, IID_ID3D12Resource, (void **)&held), DXGI_ERROR_INVALID_CALL);

    DXGI_SWAP_CHAIN_DESC1 hdr = chain_desc(64, 32);
    hdr.Format = DXGI_FORMAT_R10G10B10A2_UNORM;
    IDXGISwapChain1 *refused = nullptr;
    // Apart from its format this description equals the one accepted at the start of the test, so
    // the refusal is about the format.
    EXPECT_EQ(factory->CreateSwapChainForHwnd(queue, nullptr, &hdr, nullptr, nullptr, &refused),
              DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(refused, nullptr);

    // No window: nothing to resize or to be contained in; sRGB is the one colour space.
    const DXGI_MODE_DESC mode = {100,
                                 50,
                                 {0, 0},
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                 DXGI_MODE_SCALING_UNSPECIFIED};
    // A null mode is an error even without a window, whereas a valid one succeeds and changes
    // nothing.
    EXPECT_EQ(chain->ResizeTarget(nullptr), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(chain->ResizeTarget(&mode), S_OK);
    IDXGIOutput *output = reinterpret_cast<IDXGIOutput *>(uintptr_t(1)); // overwritten
    EXPECT_EQ(chain->GetContainingOutput(&output), DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(output, nullptr);
    const std::pair<DXGI_COLOR_SPACE_TYPE, UINT> spaces[] = {
        {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709, DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT},
        {DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, 0},
        {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, 0}};
    for (const auto &[space, want] : spaces) {
        // Starts at a value that is not among the expected ones, so an answer of 0 has to be
        // written by the call.
        UINT support = 7;
        EXPECT_EQ(chain->CheckColorSpaceSupport(space, &support), S_OK);
        EXPECT_EQ(support, want) << space;
        // want serves twice: a space that is reported as presentable can be set, and one reported
        // with 0 is refused.
        EXPECT_EQ(chain->SetColorSpace1(space), want ? S_OK : E_INVALIDARG) << space;
    }
    chain->Release();
}

TEST_F(SwapChainTest, a_window_chain_under_xvfb_presents_in_turn_and_after_resizes_and_fullscreen) {
    // Has to be running before SDL_Init looks for a display. As a local of the whole test it is
    // also destroyed after SDL_Quit.
    XvfbDisplay display;
    ASSERT_TRUE(display.server.running())
        << display.server.error() << " (tools/install-deps.sh installs xvfb)";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("swap chain", 0, 0, 320, 200, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    {
        // With SDL video running, outputs are SDL's displays: here the X server's one screen.
        IDXGIFactory *displays = nullptr;
        // Uses a factory created while SDL video is running, since the fixture's own dates from
        // before SDL_Init.
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, (void **)&displays), S_OK);
        IDXGIAdapter *adapter = nullptr;
        ASSERT_EQ(displays->EnumAdapters(0, &adapter), S_OK);
        IDXGIOutput *output = nullptr;
        ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
        DXGI_OUTPUT_DESC output_desc;
        ASSERT_EQ(output->GetDesc(&output_desc), S_OK);
        EXPECT_EQ(output_desc.DesktopCoordinates.right - output_desc.DesktopCoordinates.left, 1280);
        EXPECT_EQ(output_desc.DesktopCoordinates.bottom - output_desc.DesktopCoordinates.top, 720);
        UINT modes = 0;
        ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &modes, nullptr), S_OK);
        // Just a lower bound, because the list of modes depends on the X server.
        EXPECT_GE(modes, 1u);
        output->Release();
        adapter->Release();
        displays->Release();
    }

    const DXGI_SWAP_CHAIN_DESC1 desc = chain_desc(320, 200);
    // The TRUE at the end is the Windowed member: the chain starts in its window and goes
    // fullscreen later through SetFullscreenState.
    const DXGI_SWAP_CHAIN_FULLSCREEN_DESC windowed = {
        {0, 1}, DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED, TRUE};
    IDXGISwapChain1 *chain1 = nullptr;
    ASSERT_EQ(factory->CreateSwapChainForHwnd(queue, window, &desc, &windowed, nullptr, &chain1), S_OK);
    IDXGISwapChain3 *chain = nullptr;
    ASSERT_EQ(chain1->QueryInterface(IID_IDXGISwapChain3, (void **)&chain), S_OK);
    chain1->Release();
    DXGI_SWAP_CHAIN_DESC1 made;
    ASSERT_EQ(chain->GetDesc1(&made), S_OK);
    EXPECT_EQ(made.Width, 320u);
    EXPECT_EQ(made.Height, 200u);
    EXPECT_EQ(made.BufferCount, 3u);
    // The back buffers have the format asked for, whatever the X server's surface takes.
    EXPECT_EQ(made.Format, DXGI_FORMAT_R8G8B8A8_UNORM);

    for (UINT frame = 0; frame < 60; ++frame) {
        ASSERT_EQ(chain->GetCurrentBackBufferIndex(), frame % 3);
        // Even frames are black and odd ones red. Frame 59 is the last, and 59 % 2 = 1 makes it
        // red.
        draw_frame(chain, float(frame % 2));
        ASSERT_EQ(chain->Present(1, 0), S_OK) << "frame " << frame;
    }
    // The last frame (red) reached the window, converted to the X server's pixel layout.
    EXPECT_EQ(window_pixel(window, 160, 100), 0xFF0000u);

    SDL_SetWindowSize(window, 256, 160);
    // Lets SDL take in the X server's events for the new size before the chain asks for it.
    SDL_PumpEvents();
    // Zero width and height mean the window's size, here 256 x 160. The zero count and the unknown
    // format keep what the chain has.
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(chain->GetDesc1(&made), S_OK);
    EXPECT_EQ(made.Width, 256u);
    EXPECT_EQ(made.Height, 160u);
    EXPECT_EQ(chain->GetCurrentBackBufferIndex(), 0u);
    // Six frames use each of the three new buffers twice.
    for (int frame = 0; frame < 6; ++frame) {
        draw_frame(chain, 1.0f);
        ASSERT_EQ(chain->Present(1, 0), S_OK) << "frame " << frame << " after the resize";
    }

    // A target resize moves the window; the buffers follow on ResizeBuffers.
    const DXGI_MODE_DESC mode = {300,
                                 180,
                                 {0, 0},
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                 DXGI_MODE_SCALING_UNSPECIFIED};
    ASSERT_EQ(chain->ResizeTarget(&mode), S_OK);
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    // Compared as pairs, so that a failure prints both dimensions.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(300, 180));
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    ASSERT_EQ(chain->GetDesc1(&made), S_OK);
    EXPECT_EQ(made.Width, 300u);
    // The window is on the X screen's output.
    IDXGIOutput *containing = nullptr;
    ASSERT_EQ(chain->GetContainingOutput(&containing), S_OK);
    DXGI_OUTPUT_DESC od;
    ASSERT_EQ(containing->GetDesc(&od), S_OK);
    // Compared as a difference, because an output's left edge need not be at 0.
    EXPECT_EQ(od.DesktopCoordinates.right - od.DesktopCoordinates.left, 1280);
    containing->Release();

    // Fullscreen is the window covering its display.
    ASSERT_EQ(chain->SetFullscreenState(TRUE, nullptr), S_OK);
    BOOL fullscreen = FALSE;
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_TRUE(fullscreen);
    // In SDL 2 this constant includes the bit of SDL_WINDOW_FULLSCREEN, so a nonzero result means
    // fullscreen of either kind.
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_PumpEvents();
    // The window has changed size again, so the buffers are fitted to it before the next frame is
    // drawn.
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    draw_frame(chain, 1.0f);
    EXPECT_EQ(chain->Present(1, 0), S_OK);
    // Back to the window before the final Release, since DXGI does not allow a swap chain to be
    // released while it is fullscreen.
    ASSERT_EQ(chain->SetFullscreenState(FALSE, nullptr), S_OK);
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_FALSE(fullscreen);

    // Taken down in reverse order of creation: the chain presents to the window, and the window
    // belongs to the SDL video system that SDL_Quit shuts down.
    chain->Release();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
} // namespace tarrowen::test
