#include "d3d11/device.h"
#include "platform/d3d11/d3d11_test_device.h"
#include "support/xvfb_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tarrowen::test {
namespace {

struct D3D11SwapChains : D3D11Test {
    void SetUp() override {
        D3D11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory), S_OK);
    }
    void TearDown() override {
        if (factory) factory->Release();
        D3D11Test::TearDown();
    }

    // The description the Direct3D 11 render device gives every chain.
    static DXGI_SWAP_CHAIN_DESC chain_desc(HWND window, UINT width, UINT height) {
        DXGI_SWAP_CHAIN_DESC desc = {};
        desc.BufferDesc = {width,
                           height,
                           {0, 0},
                           DXGI_FORMAT_R8G8B8A8_UNORM,
                           DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                           DXGI_MODE_SCALING_UNSPECIFIED};
        desc.SampleDesc = {1, 0};
        desc.BufferUsage = DXGI_USAGE_SHADER_INPUT | DXGI_USAGE_RENDER_TARGET_OUTPUT;
        desc.BufferCount = 2;
        desc.OutputWindow = window;
        desc.Windowed = TRUE;
        desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
        desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
        return desc;
    }

    static ID3D11Texture2D *buffer_0(IDXGISwapChain *chain) {
        ID3D11Texture2D *buffer = nullptr;
        EXPECT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, (void **)&buffer), S_OK);
        return buffer;
    }

    IDXGIFactory *factory = nullptr;
};

TEST_F(D3D11SwapChains, buffer_0_stays_the_one_drawn_into_across_presents_and_resizes_once_released) {
    DXGI_SWAP_CHAIN_DESC desc = chain_desc(nullptr, 64, 32);
    IDXGISwapChain *chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), S_OK);
    ID3D11Texture2D *first = buffer_0(chain);
    ASSERT_NE(first, nullptr);
    D3D11_TEXTURE2D_DESC td;
    first->GetDesc(&td);
    EXPECT_EQ(td.Width, 64u);
    EXPECT_EQ(td.BindFlags, UINT(D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE));
    for (int frame = 0; frame < 2; ++frame) {
        clear(first, 0, 0, 1, 1);
        ASSERT_EQ(chain->Present(1, 0), S_OK) << frame;
    }
    ID3D11Texture2D *again = buffer_0(chain);
    EXPECT_EQ(again, first);
    EXPECT_EQ(read_texels(again)[0], rgba(0, 0, 255, 255));
    again->Release();
    ID3D11Texture2D *other = nullptr;
    EXPECT_EQ(chain->GetBuffer(1, IID_ID3D11Texture2D, (void **)&other), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(chain->Present(5, 0), DXGI_ERROR_INVALID_CALL);

    // A view keeps a reference to buffer 0: the resize waits for it to go.
    ID3D11RenderTargetView *view = target_view(first);
    first->Release();
    EXPECT_EQ(chain->ResizeBuffers(2, 128, 96, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    view->Release();
    ASSERT_EQ(chain->ResizeBuffers(2, 128, 96, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    DXGI_SWAP_CHAIN_DESC now;
    ASSERT_EQ(chain->GetDesc(&now), S_OK);
    EXPECT_EQ(now.BufferDesc.Width, 128u);
    EXPECT_EQ(now.BufferDesc.Height, 96u);
    EXPECT_EQ(now.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_TRUE(now.Windowed);
    ID3D11Texture2D *resized = buffer_0(chain);
    resized->GetDesc(&td);
    EXPECT_EQ(td.Height, 96u);
    clear(resized, 1, 1, 1, 1);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    resized->Release();
    chain->Release();

    // Only devices of the Direct3D 11 layer make such chains.
    IDXGISwapChain *refused = nullptr;
    EXPECT_EQ(factory->CreateSwapChain(context, &desc, &refused), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(refused, nullptr);
}

TEST_F(D3D11SwapChains, scripted_test_and_failing_presents_come_back_to_the_caller) {
    DXGI_SWAP_CHAIN_DESC desc = chain_desc(nullptr, 16, 16);
    IDXGISwapChain *chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), S_OK);
    const HRESULT script[] = {DXGI_STATUS_OCCLUDED, DXGI_STATUS_OCCLUDED, S_OK};
    d3d11::script_present_results(script, 3);
    EXPECT_EQ(chain->Present(1, 0), DXGI_STATUS_OCCLUDED);
    EXPECT_EQ(chain->Present(1, DXGI_PRESENT_TEST), DXGI_STATUS_OCCLUDED);
    EXPECT_EQ(chain->Present(1, 0), S_OK);
    EXPECT_EQ(chain->Present(1, DXGI_PRESENT_TEST), S_OK); // the script is used up
    d3d11::fail_calls("Present", DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(chain->Present(0, 0), DXGI_ERROR_DEVICE_RESET);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    chain->Release();

    // A multisampled buffer 0 is resolved into the presented buffer.
    DXGI_SWAP_CHAIN_DESC multisampled = chain_desc(nullptr, 16, 16);
    multisampled.SampleDesc = {4, 0};
    ASSERT_EQ(factory->CreateSwapChain(device, &multisampled, &chain), S_OK);
    ID3D11Texture2D *buffer = buffer_0(chain);
    D3D11_TEXTURE2D_DESC td;
    buffer->GetDesc(&td);
    EXPECT_EQ(td.SampleDesc.Count, 4u);
    ID3D11RenderTargetView *view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(buffer, nullptr, &view), S_OK);
    const FLOAT colour[4] = {1, 0, 1, 1};
    context->ClearRenderTargetView(view, colour);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    view->Release();
    buffer->Release();
    chain->Release();

    // A chain asked for fullscreen starts in it.
    desc.Windowed = FALSE;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), S_OK);
    BOOL fullscreen = FALSE;
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_TRUE(fullscreen);
    chain->Release();
    desc.Windowed = TRUE;

    // A removed device's chain presents no more.
    ID3D11Device *removed = nullptr;
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                &removed, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(factory->CreateSwapChain(removed, &desc, &chain), S_OK);
    d3d11::remove_device(removed, DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(chain->Present(1, 0), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(removed->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
    chain->Release();
    removed->Release();
}

// As DXGI's default frame latency does, a present returns only once at most three presented frames
// are unfinished: with the GPU held at a gate, the fourth present waits for the first frame. (The
// gate opens from another thread a little later; the wait itself is what the test checks.)
// Its own suite, so its own device: when vkd3d takes the held queue's wait on the CPU and misses
// the gate's signal, the device is taken as hung, and the suite's later tests would inherit it.
struct D3D11PresentWait : D3D11SwapChains {};

TEST_F(D3D11PresentWait, a_present_waits_while_three_presented_frames_are_unfinished) {
    DXGI_SWAP_CHAIN_DESC desc = chain_desc(nullptr, 16, 16);
    IDXGISwapChain *chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), S_OK);
    ID3D12CommandQueue *queue = d3d11::device_of(device)->queue();
    ID3D12Device *d3d12 = nullptr;
    ASSERT_EQ(queue->GetDevice(IID_ID3D12Device, (void **)&d3d12), S_OK);
    ID3D12Fence *gate = nullptr;
    ASSERT_EQ(d3d12->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, (void **)&gate), S_OK);
    // Earlier presents of the suite's device are finished before the GPU is held.
    context->Flush();
    ASSERT_EQ(queue->Wait(gate, 1), S_OK);
    ID3D11Query *frames[4] = {};
    const D3D11_QUERY_DESC event = {D3D11_QUERY_EVENT, 0};
    for (ID3D11Query *&q : frames)
        ASSERT_EQ(device->CreateQuery(&event, &q), S_OK);
    for (u32 i = 0; i < 3; ++i) {
        context->End(frames[i]);
        ASSERT_EQ(chain->Present(0, 0), S_OK) << i;
    }
    BOOL done = FALSE;
    // vkd3d may take a queue's wait on an unsignalled fence on the CPU instead (it says "Failed to
    // acquire Vulkan semaphore"), and then the first frame can finish before the gate opens: the
    // order below holds either way, it only proves the wait while the GPU was truly held.
    if (context->GetData(frames[0], &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH) != S_FALSE)
        printf("the GPU was not held: the first frame finished before the gate opened\n");
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate->Signal(1);
    });
    context->End(frames[3]);
    EXPECT_EQ(chain->Present(0, 0), S_OK);
    EXPECT_EQ(context->GetData(frames[0], &done, sizeof done, D3D11_ASYNC_GETDATA_DONOTFLUSH), S_OK)
        << "the fourth present returned before the first frame was finished";
    opener.join();
    for (ID3D11Query *q : frames)
        q->Release();
    chain->Release();
    gate->Release();
    d3d12->Release();
}

TEST_F(D3D11SwapChains, a_cleared_window_under_xvfb_shows_the_colour_and_follows_the_fullscreen_state) {
    XvfbDisplay display;
    ASSERT_TRUE(display.server.running())
        << display.server.error() << " (tools/install-deps.sh installs xvfb)";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("d3d11 swap chain", 0, 0, 160, 120, SDL_WINDOW_VULKAN);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    DXGI_SWAP_CHAIN_DESC desc = chain_desc(window, 160, 120);
    IDXGISwapChain *chain = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(device, &desc, &chain), S_OK);
    ASSERT_EQ(factory->MakeWindowAssociation(window, 0), S_OK);
    ID3D11Texture2D *buffer = buffer_0(chain);
    ASSERT_NE(buffer, nullptr);
    const float colours[][3] = {{0, 1, 0}, {1, 0, 0}};
    for (int frame = 0; frame < 4; ++frame) {
        const float *c = colours[frame % 2];
        clear(buffer, c[0], c[1], c[2], 1);
        ASSERT_EQ(chain->Present(1, 0), S_OK) << frame;
    }
    EXPECT_EQ(window_pixel(window, 80, 60), 0xFF0000u);
    // A test present shows nothing: the window keeps the last frame presented.
    clear(buffer, 0, 1, 0, 1);
    ASSERT_EQ(chain->Present(0, DXGI_PRESENT_TEST), S_OK);
    EXPECT_EQ(window_pixel(window, 80, 60), 0xFF0000u) << "a test present showed its buffer";

    ASSERT_EQ(chain->SetFullscreenState(TRUE, nullptr), S_OK);
    BOOL fullscreen = FALSE;
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_TRUE(fullscreen);
    DXGI_SWAP_CHAIN_DESC now;
    ASSERT_EQ(chain->GetDesc(&now), S_OK);
    EXPECT_FALSE(now.Windowed);
    EXPECT_EQ(now.OutputWindow, window);
    IDXGIOutput *output = nullptr;
    ASSERT_EQ(chain->GetContainingOutput(&output), S_OK);
    output->Release();
    ASSERT_EQ(chain->SetFullscreenState(FALSE, nullptr), S_OK);
    ASSERT_EQ(chain->GetFullscreenState(&fullscreen, nullptr), S_OK);
    EXPECT_FALSE(fullscreen);

    // A target resize moves the window; ResizeBuffers with zero sizes takes the window's.
    const DXGI_MODE_DESC mode = {200,
                                 100,
                                 {0, 0},
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED,
                                 DXGI_MODE_SCALING_UNSPECIFIED};
    ASSERT_EQ(chain->ResizeTarget(&mode), S_OK);
    SDL_PumpEvents();
    buffer->Release();
    ASSERT_EQ(chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH),
              S_OK);
    buffer = buffer_0(chain);
    D3D11_TEXTURE2D_DESC td;
    buffer->GetDesc(&td);
    EXPECT_EQ(td.Width, 200u);
    EXPECT_EQ(td.Height, 100u);
    clear(buffer, 0, 0, 1, 1);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    ASSERT_EQ(chain->Present(0, 0), S_OK);
    EXPECT_EQ(window_pixel(window, 150, 80), 0x0000FFu);

    buffer->Release();
    chain->Release();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

} // namespace
} // namespace tarrowen::test
