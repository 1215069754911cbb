/*
 * Takes swap chains without windows through creation, presents, fullscreen changes and resizing,
 * and checks texture transfers and GPU fences on the same fixture. A chain is known by its index
 * in the device's table, while the window value given at creation serves to look it up. Present
 * results are scripted before the call that uses them up, so the order of scripting and presenting
 * matters.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "engine/renderer/device/rps_data_pool.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

// Chains without windows: the engine's window values stay keys, the chains get no native window.
class D3D11SwapChains : public D3D11DeviceFixture {
protected:
    void SetUp() override {
        D3D11DeviceFixture::SetUp();
        D3DRenderDevice::native_window = [](u64) -> void * { return nullptr; };
    }
    void TearDown() override {
        // Tests leave their remaining chains to this loop, which must run while the hook and the
        // fixture's device are still in place.
        for (u32 i = 0; i < device->swap_chains_table.size(); ++i)
            device->release_swap_chain(i);
        D3DRenderDevice::native_window = nullptr;
        D3D11DeviceFixture::TearDown();
    }
    // The back buffer's render target of a chain.
    static D3DRenderTarget *back_buffer(u32 chain) {
        // The device has one description for the back buffer, and the chain index picks that
        // chain's own target. The result is null when there is none.
        const RenderTargetDescription *bb = device->find_render_target(*device->back_buffer, chain);
        return bb ? device->resources->render_target(bb->resource.handle) : nullptr;
    }
};

TEST_F(D3D11SwapChains, chains_take_free_entries_and_wrap_their_back_buffer) {
    const u32 a = device->create_swap_chain(1, 32, 16, false);
    const u32 b = device->create_swap_chain(2, 8, 8, false);
    ASSERT_NE(a, SwapChainBackend::NONE);
    ASSERT_NE(b, a);
    EXPECT_EQ(device->find_swap_chain(2), b);
    u32 w = 0, h = 0;
    device->back_buffer_size(a, w, h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    D3DRenderTarget *bb = back_buffer(a);
    ASSERT_NE(bb, nullptr);
    ASSERT_EQ(bb->target_views.size(), 1u);
    EXPECT_EQ(bb->description->width, 32u);

    device->release_swap_chain(a);
    EXPECT_EQ(device->find_swap_chain(1), SwapChainBackend::NONE);
    // `b` still holds its entry, so getting `a` back shows that the gap is filled before the table
    // grows.
    EXPECT_EQ(device->create_swap_chain(3, 4, 4, false), a); // the freed index
}

TEST_F(D3D11SwapChains, a_fullscreen_chain_is_fullscreen_from_its_first_present) {
    const HRESULT results[] = {S_OK};
    d3d11::script_present_results(results, 1); // the present create_swap_chain makes
    const u32 chain = device->create_swap_chain(4, 16, 16, true);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    EXPECT_TRUE(device->is_fullscreen(4));
    // Takes the chain's index, whereas the queries around it take the window value.
    device->set_fullscreen(chain, false, 0);
    EXPECT_FALSE(device->is_fullscreen(4));
    EXPECT_FALSE(device->is_fullscreen(99)); // no such window
    EXPECT_EQ(device->fullscreen_output_index(99), SwapChainBackend::NONE);
}

TEST_F(D3D11SwapChains, an_occluded_window_is_only_tested_until_it_shows_again) {
    const u32 chain = device->create_swap_chain(5, 16, 16, false);
    // A single scripted result: the first present uses it up and sets the flag, and the second is
    // answered S_OK and clears it.
    const HRESULT results[] = {DXGI_STATUS_OCCLUDED};
    d3d11::script_present_results(results, 1);
    device->present(chain);
    EXPECT_EQ(device->swap_chains_table[chain].occluded, 1);
    device->present(chain); // DXGI_PRESENT_TEST: answered S_OK
    EXPECT_EQ(device->swap_chains_table[chain].occluded, 0);
}

// A clock the test moves: stream blocks age without waiting.
u64 fake_now = 0;

TEST_F(D3D11SwapChains, a_present_collects_the_stream_blocks_unused_for_long) {
    const u32 chain = device->create_swap_chain(7, 16, 16, false);
    // Kept so that it can be put back at the end; otherwise the device would be left pointing at
    // the local pool after the test.
    RpsDataPool *kept = device->stream_pool;
    // The pool's clock is a lambda without captures, so the time lives outside the function and
    // has to be reset here.
    fake_now = 0;
    RpsDataPool pool(
        memory_globals::default_allocator(), [] { return fake_now; }, 1);
    device->stream_pool = &pool;
    RpsBlock block;
    pool.allocate(block, 256, nullptr);
    // The pool keeps the memory of a released block, so `held` is above 0 although nothing uses
    // it.
    RpsDataPool::release(block);
    const u64 held = pool.allocator.total_size();
    ASSERT_GT(held, 0u);
    CapturedLog log;
    // The block is old enough from here on, so when the first present leaves it alone, the
    // occlusion is the reason and not its age.
    fake_now = 31;
    const HRESULT occluded[] = {DXGI_STATUS_OCCLUDED};
    d3d11::script_present_results(occluded, 1);
    device->present(chain); // an occluded present collects nothing
    EXPECT_EQ(pool.allocator.total_size(), held);
    device->present(chain);
    EXPECT_LT(pool.allocator.total_size(), held);
    EXPECT_TRUE(log.contains("Garbage Collected: 256"));
    device->stream_pool = kept;
}

TEST_F(D3D11SwapChains, a_resize_gives_new_buffers_and_a_failed_resize_is_fatal) {
    const u32 chain = device->create_swap_chain(6, 16, 16, false);
    device->resize_render_targets(chain, 40, 20);
    u32 w = 0, h = 0;
    device->back_buffer_size(chain, w, h);
    EXPECT_EQ(w, 40u);
    EXPECT_EQ(h, 20u);
    ASSERT_NE(back_buffer(chain), nullptr);
    // Looked up again after the resize, as a target taken before it would belong to the old
    // buffers.
    EXPECT_EQ(back_buffer(chain)->description->width, 40u);

    d3d11::fail_calls("ResizeBuffers", E_OUTOFMEMORY);
    CrashCapture crash;
    crash.exit_code_of([&] { device->resize_swap_chain_implementation(chain, 8, 8); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, "[D3DRenderDevice] Failed to ResizeBuffers: E_OUTOFMEMORY");
}

TEST_F(D3D11SwapChains, read_texture_gives_bgra_and_write_texture_round_trips) {
    RenderTargetDescription t = target_description(60, 0, 2, 2);
    device->alloc(&t.resource);
    D3DRenderTarget &r = *device->resources->render_target(t.resource.handle);
    const FLOAT red[4] = {1, 0, 0, 1};
    device->immediate->ClearRenderTargetView(r.target_views[0].object, red);
    Allocator &a = memory_globals::default_allocator();
    void *texels = nullptr;
    // The texels are allocated from the allocator passed in and belong to the caller, so each read
    // here is paired with a deallocate.
    device->read_texture(t, a, &texels);
    ASSERT_NE(texels, nullptr);
    // Red is the third byte of each texel in BGRA order, so the cleared colour reads 0, 0, 255,
    // 255.
    const u8 bgra[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::vector<u8>(static_cast<u8 *>(texels), static_cast<u8 *>(texels) + 16),
              std::vector<u8>(bgra, bgra + 16));
    a.deallocate(texels);

    u8 written[16];
    // Gives 16 different bytes, from 0 to 195, so swapped channels, texels or rows would all show.
    for (u32 i = 0; i < 16; ++i)
        written[i] = u8(i * 13);
    // A copy is handed over, so the comparison below holds even if write_texture changes its
    // input.
    u8 data[16];
    memcpy(data, written, 16);
    device->write_texture(t, data);
    device->read_texture(t, a, &texels);
    ASSERT_NE(texels, nullptr);
    EXPECT_EQ(std::vector<u8>(static_cast<u8 *>(texels), static_cast<u8 *>(texels) + 16),
              std::vector<u8>(written, written + 16));
    a.deallocate(texels);
    device->dealloc(&t.resource);
}

TEST_F(D3D11SwapChains, a_fence_returns_once_passed_and_a_removed_device_stops_the_wait) {
    void *fence = device->create_gpu_fence();
    ASSERT_NE(fence, nullptr);
    device->wait_gpu_fence(fence); // the GPU passes it
    // A device of its own, because the removal is lasting and would spoil the fixture's device.
    D3DRenderDevice own(memory_globals::default_allocator(), nullptr, nullptr);
    RenderDeviceParams params(memory_globals::default_allocator());
    ASSERT_TRUE(own.open(&params));
    ID3D11Query *removed = nullptr;
    // Made before the removal, so the wait begins with a query from a working device.
    own.create_fence(&removed);
    d3d11::remove_device(own.device, DXGI_ERROR_DEVICE_HUNG);
    CapturedLog log;
    own.wait_for_fence(removed);
    // The second code is the reason given to remove_device; the first is the general error for a
    // removed device.
    EXPECT_TRUE(
        log.contains("wait_for_fence stopped waiting: DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = "
                     "DXGI_ERROR_DEVICE_HUNG"));
}

} // namespace
} // namespace tarrowen::test
