/*
 * Runs the D3D12 render device on a software Vulkan driver, and on injected adapter records where
 * no GPU is needed. The device tests share one opened device, so each test that makes a swap chain
 * releases it at the end, and fields a test overrides are put back. Frames go from a command list
 * to the direct queue and then through present, and a wait for the GPU comes before results that
 * depend on finished work. The tests outside that suite start and shut down the memory globals
 * themselves.
 */
#include "application/application/renderer_settings.h"
#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_render_device.h"
#include "foundation/memory/memory_globals.h"
#include "platform/d3d12/d3d12_test_device.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tarrowen {
namespace {

// Each mode is compared only with its neighbour, so of 800x600, 800x600, 1024x768, 800x600 the
// second entry is dropped and the last one stays.
TEST(D3D12Adapters, repeated_modes_are_kept_once_when_adjacent) {
    memory_globals::init();
    {
        // The inner scope ends before the memory globals shut down, because the array still holds
        // their allocator until then.
        auto mode = [](UINT w, UINT h) {
            return DXGI_MODE_DESC{w,
                                  h,
                                  {60, 1},
                                  DXGI_FORMAT_R8G8B8A8_UNORM,
                                  DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
                                  DXGI_MODE_SCALING_UNSPECIFIED};
        };
        const DXGI_MODE_DESC modes[] = {mode(800, 600), mode(800, 600), mode(1024, 768), mode(800, 600)};
        const dxgi::OutputRecord outputs[] = {{"main", {10, 20, 810, 620}, modes, 4}};
        // The name has a letter outside ASCII, so a lossy conversion would show in the comparison
        // below.
        const dxgi::AdapterRecord adapters[] = {{"Ärger GPU", 0x1002, 1, 0, 0, 0, {1, 0}, outputs, 1}};
        dxgi::inject_adapters(adapters, 1);
        Allocator &a = memory_globals::default_allocator();
        Array<DisplayAdapterInfo *> list(a);
        D3D12RenderDevice::enumerate_adapters(a, list);
        // The records point into local arrays, so the injection is withdrawn before those go out
        // of scope. The enumerated list does not depend on it and is read afterwards.
        dxgi::inject_adapters(nullptr, 0);

        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list[0]->name.c_str(), "Ärger GPU");
        ASSERT_EQ(list[0]->outputs.size(), 1u);
        const DisplayOutputInfo &o = *list[0]->outputs[0];
        EXPECT_EQ(std::vector<i32>({o.left, o.top, o.right, o.bottom}), std::vector<i32>({10, 20, 810, 620}));
        std::vector<std::pair<u32, u32>> kept;
        for (const DisplayMode &m : o.modes)
            kept.push_back({m.width, m.height});
        EXPECT_EQ(kept, (std::vector<std::pair<u32, u32>>{{800, 600}, {1024, 768}, {800, 600}}));
        // The caller owns what enumerate_adapters hands out. Outputs go first, since the array
        // that names them is part of the adapter info.
        for (DisplayAdapterInfo *info : list) {
            for (DisplayOutputInfo *out : info->outputs)
                make_delete(a, out);
            make_delete(a, info);
        }
    }
    memory_globals::shutdown();
}

struct DeviceLog final : test::CapturedLog {};

// One opened device on lavapipe for the suite, three frames in flight.
class D3D12DeviceTest : public testing::Test {
public:
    static void SetUpTestSuite() {
        memory_globals::init();
        // Leaves device null, log empty and opened false. The teardown copes with that, as
        // deleting null and resetting an empty optional do nothing.
        if (!test::vulkan_device_present()) return;
        Allocator &a = memory_globals::default_allocator();
        Array<DisplayAdapterInfo *> list(a);
        D3D12RenderDevice::enumerate_adapters(a, list);
        // Copied to the heap because the adapter info that holds the name is deleted just below.
        first_adapter = new std::string(list.size() ? list[0]->name.c_str() : "");
        for (DisplayAdapterInfo *info : list) {
            for (DisplayOutputInfo *out : info->outputs)
                make_delete(a, out);
            make_delete(a, info);
        }
        // Capturing starts before the device opens and lasts for the suite, so a test can still
        // look for lines written during opening.
        log.emplace();
        device = new D3D12RenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        // Later expectations rest on this 3: the frames in flight, the back buffers of each chain
        // and the three idle fence slots.
        params.buffer_count = 3;
        opened = device->open(&params);
    }
    // The device goes first, while the log and the allocator it was built with still exist, and
    // the memory globals go last.
    static void TearDownTestSuite() {
        delete device;
        log.reset();
        delete first_adapter;
        device = nullptr;
        memory_globals::shutdown();
    }
    void SetUp() override {
        ULM_REQUIRE_VULKAN();
        // Checked here and not in the suite setup, so that each test reports a failed opening as
        // its own failure.
        ASSERT_TRUE(opened);
    }

    // Clears the swap chain's current back buffer and leaves it ready to present.
    void clear_back_buffer(u32 swap_chain, const float colour[4]) {
        // A failed assertion in this helper leaves only the helper; the calling test runs on.
        D3D12_CPU_DESCRIPTOR_HANDLE rtv;
        ID3D12Resource *buffer = device->current_back_buffer(swap_chain, &rtv);
        ASSERT_NE(buffer, nullptr);
        ID3D12CommandAllocator *list_allocator = nullptr;
        ID3D12GraphicsCommandList *list = nullptr;
        device->device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                               (void **)&list_allocator);
        device->device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, list_allocator, nullptr,
                                          IID_ID3D12GraphicsCommandList, (void **)&list);
        D3D12_RESOURCE_BARRIER barrier = {};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = buffer;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        // The device's own record of the buffer's state is not touched here. It stays right
        // because the second barrier takes the buffer back to the state it started in.
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_PRESENT;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
        list->ResourceBarrier(1, &barrier);
        list->ClearRenderTargetView(rtv, colour, 0, nullptr);
        barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
        barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_PRESENT;
        list->ResourceBarrier(1, &barrier);
        list->Close();
        ID3D12CommandList *lists[1] = {list};
        device->direct_queue->ExecuteCommandLists(1, lists);
        // D3D12 does not keep a command allocator or list alive for the GPU, so both may be
        // released only once the queue has finished with them.
        device->wait_for_gpu_idle();
        list->Release();
        list_allocator->Release();
    }

    static D3D12RenderDevice *device;
    static std::optional<DeviceLog> log;
    static std::string *first_adapter;
    static bool opened;
};
D3D12RenderDevice *D3D12DeviceTest::device = nullptr;
std::optional<DeviceLog> D3D12DeviceTest::log;
std::string *D3D12DeviceTest::first_adapter = nullptr;
bool D3D12DeviceTest::opened = false;

TEST_F(D3D12DeviceTest, opens_on_the_chosen_adapter_with_its_queues_and_fences) {
    EXPECT_TRUE(log->contains("D3D12_RENDER_DEVICE"));
    // The number is the adapter's index in the enumeration, so the name must be that of the first
    // entry copied during the suite setup.
    EXPECT_TRUE(log->contains("choosing adapter: 0 (" + *first_adapter + ")")) << log->text;
    EXPECT_NE(first_adapter->find("llvmpipe"), std::string::npos) << *first_adapter;
    EXPECT_EQ(device->feature_level, 0xB000u);
    EXPECT_FALSE(device->tearing_supported);
    EXPECT_EQ(device->frames_in_flight, 3u);
    EXPECT_NE(device->direct_queue, nullptr);
    EXPECT_NE(device->copy_queue, nullptr);
    EXPECT_NE(device->compute_queue, nullptr);
}

TEST_F(D3D12DeviceTest, waiting_for_the_gpu_signals_every_queue_of_every_frame) {
    // Nine signals on one fence, each above the last: slot i ends three values past slot i - 1.
    for (int round = 0; round < 2; ++round) {
        // Slot 2 is signalled last and so holds the highest value. If it is 9 here, the slots end
        // at 12, 15 and 18. The second round shows that the count carries on and does not start
        // again.
        const u64 before = device->idle_fence_values[2];
        device->wait_for_gpu_idle();
        EXPECT_EQ(device->idle_fence_values[0], before + 3);
        EXPECT_EQ(device->idle_fence_values[1], before + 6);
        EXPECT_EQ(device->idle_fence_values[2], before + 9);
        // The fence has reached the ninth value, so the wait did not return after an earlier
        // signal.
        EXPECT_EQ(device->idle_fence->GetCompletedValue(), device->idle_fence_values[2]);
    }
}

// The window's image is the buffer presented last, not the one the next frame draws into.
TEST_F(D3D12DeviceTest, a_cleared_and_presented_back_buffer_reads_back_as_bgra) {
    // Window 0 stands for no window at all, which lets the chain work without a desktop.
    const u32 chain = device->create_swap_chain(0, 8, 4, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    clear_back_buffer(chain, red);
    device->present(chain);
    // Green goes into the buffer that follows the presented one and is not presented itself. A
    // read back of the wrong buffer would therefore return green instead of red.
    clear_back_buffer(chain, green);
    const RenderTargetDescription *bb = device->find_render_target(*device->back_buffer, chain);
    ASSERT_NE(bb, nullptr);
    Allocator &a = memory_globals::default_allocator();
    void *pixels = nullptr;
    device->read_back_render_target(bb->resource.handle, a, &pixels);
    ASSERT_NE(pixels, nullptr);
    const u8 *p = static_cast<const u8 *>(pixels);
    // Opaque red in the byte order blue, green, red, alpha is 0, 0, 255, 255. The 32 pixels are
    // read as one packed run, so padding at the end of a row would fail from the second row on.
    for (u32 i = 0; i < 8 * 4; ++i)
        ASSERT_EQ(std::vector<u8>(p + 4 * i, p + 4 * i + 4), (std::vector<u8>{0, 0, 255, 255})) << i;
    // The pixels were allocated from the allocator passed in, and the caller has to give them back
    // to it.
    a.deallocate(pixels);

    // A handle that names no target: an error, and nothing handed out.
    pixels = &pixels;
    device->read_back_render_target(0x12345, a, &pixels);
    // The pointer was set to a non-null value before the call, so a null here was written by the
    // call.
    EXPECT_EQ(pixels, nullptr);
    EXPECT_TRUE(log->contains("read_back_render_target: no render target 0x12345"));
    // Window-less and windowed: not fullscreen, on no output; an unknown window gives 0.
    EXPECT_FALSE(device->is_fullscreen(0));
    EXPECT_EQ(device->fullscreen_output_index(0), -1);
    EXPECT_FALSE(device->is_fullscreen(77));
    EXPECT_EQ(device->fullscreen_output_index(77), 0);
    device->release_swap_chains();
    EXPECT_EQ(device->find_swap_chain(0), SwapChainBackend::NONE);
}

// Stands in for the swap chain's present call. It is installed as a plain function without user
// data, so what it records lives in function statics that outlast a test and have to be cleared
// before each use.
struct PresentRecord {
    static std::vector<std::pair<UINT, UINT>> &calls() {
        static std::vector<std::pair<UINT, UINT>> c;
        return c;
    }
    static HRESULT &result() {
        static HRESULT r = S_OK;
        return r;
    }
    // The injected result is given once; the re-present after a resize succeeds.
    static HRESULT present(IDXGISwapChain3 *, UINT sync, UINT flags) {
        calls().push_back({sync, flags});
        const HRESULT r = result();
        result() = S_OK;
        return r;
    }
};

TEST_F(D3D12DeviceTest, presents_tear_only_windowed_without_vsync_and_an_invalid_call_resizes) {
    const u32 chain = device->create_swap_chain(0, 16, 16, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    // While this is set, the shared device hands its presents to the recorder, so it must be null
    // again before the next test.
    device->present_override = PresentRecord::present;
    device->tearing_supported = true; // this layer never tears; the rule is the device's
    // DXGI accepts the tearing flag only with a sync interval of 0 and outside exclusive
    // fullscreen, so one of the four combinations may carry it.
    struct Case {
        bool vsync, fullscreen;
        std::pair<UINT, UINT> want;
    } cases[] = {
        {true, false, {1, 0}},
        {true, true, {1, 0}},
        {false, true, {0, 0}},
        {false, false, {0, DXGI_PRESENT_ALLOW_TEARING}},
    };
    for (const Case &c : cases) {
        PresentRecord::calls().clear();
        device->vsync = c.vsync;
        // The flag is written straight into the entry; no window really changes mode.
        device->swap_chain_entries[chain].fullscreen = c.fullscreen;
        device->present(chain);
        ASSERT_EQ(PresentRecord::calls().size(), 1u);
        EXPECT_EQ(PresentRecord::calls()[0], c.want) << c.vsync << c.fullscreen;
    }
    // Back to the values the shared device had, so the resize case below and later tests start
    // from a plain windowed chain.
    device->tearing_supported = false;
    device->vsync = false;
    device->swap_chain_entries[chain].fullscreen = false;

    // The chain went away under us: the targets are made again at the stored size, no crash.
    PresentRecord::result() = DXGI_ERROR_INVALID_CALL;
    PresentRecord::calls().clear();
    u32 resized[3] = {};
    device->hook_user_data = resized;
    // The hook captures nothing and finds the array through hook_user_data. It stores the chain
    // index plus one, so a call for chain 0 leaves a 1 and differs from the zeros the array began
    // with.
    device->swap_chain_resized = [](void *user, u32 s, u32 w, u32 h) {
        u32 *r = static_cast<u32 *>(user);
        r[0] = s + 1, r[1] = w, r[2] = h;
    };
    device->present(chain);
    EXPECT_EQ(std::vector<u32>(resized, resized + 3), (std::vector<u32>{chain + 1, 16, 16}));
    EXPECT_EQ(PresentRecord::calls().size(), 2u); // the failed present, then the resized chain's
    EXPECT_FALSE(device->swap_chains_changed);    // the second present cleared it
    // The hook writes into an array local to this test, so it must be gone before another resize
    // can call it.
    device->swap_chain_resized = nullptr;
    device->present_override = nullptr;
    device->release_swap_chains();
}

TEST_F(D3D12DeviceTest, a_deferred_release_runs_once_its_present_has_completed_on_the_gpu) {
    const u32 chain = device->create_swap_chain(0, 16, 16, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    // The callback records what the GPU had completed when it ran.
    static std::vector<u64> seen;
    // The vector is static because the callback cannot capture, so it would keep the values of an
    // earlier run of this test.
    seen.clear();
    // Read before the release is queued: this is the fence value that the release will be stamped
    // with.
    const u64 stamp = device->deferred_release_next_value;
    // The device is passed as the object to be released, which gives the callback a way to the
    // fence. Nothing is freed.
    device->defer_release(device, nullptr, [](Allocator *, void *d) {
        seen.push_back(static_cast<D3D12RenderDevice *>(d)->deferred_release_fence->GetCompletedValue());
    });
    device->present(chain);
    // The GPU may be quick enough for present itself to run the callback, so a waiting entry is
    // checked only if that has not happened.
    if (seen.empty()) {
        ASSERT_EQ(device->waiting_releases.size(), 1u);
        EXPECT_EQ(device->waiting_releases[0].value, stamp);
    }
    device->wait_for_gpu_idle();
    // vkd3d updates each fence's completed value on its own, so the idle fence may be seen done
    // before the release fence is.
    d3d12::wait_for_fence(device->deferred_release_fence, stamp, os::WAIT_INFINITE);
    // The second call shows that a finished release leaves the queue and does not run twice.
    device->process_deferred_releases();
    device->process_deferred_releases();
    ASSERT_EQ(seen.size(), 1u);
    // The fence may have moved past the stamp by the time the callback reads it, so a higher value
    // is right too.
    EXPECT_GE(seen[0], stamp);
    EXPECT_EQ(device->waiting_releases.size(), 0u);
    device->release_swap_chains();
}

TEST_F(D3D12DeviceTest, a_swap_chain_of_three_gets_three_back_buffer_records) {
    const u32 chain = device->create_swap_chain(0, 32, 16, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    // A reference into the device's table, not a copy: the checks after the resize and the release
    // read the updated entry through it.
    const D3D12SwapChain &e = device->swap_chain_entries[chain];
    ASSERT_EQ(e.back_buffer_count, 3u);
    IDXGISwapChain3 *swap_chain = e.swap_chain;
    for (u32 i = 0; i < 3; ++i) {
        ID3D12Resource *buffer = nullptr;
        swap_chain->GetBuffer(i, IID_ID3D12Resource, (void **)&buffer);
        EXPECT_EQ(e.back_buffers[i].resource->resource, buffer) << i;
        EXPECT_EQ(e.back_buffers[i].resource->state, u32(D3D12_RESOURCE_STATE_PRESENT));
        EXPECT_NE(e.back_buffers[i].target_handle.ptr, 0u);
        // GetBuffer added a reference. A buffer still referenced from outside would make the later
        // ResizeBuffers fail.
        buffer->Release();
    }
    // The back-buffer target took the chain's size and engine format.
    const RenderTargetDescription *bb = device->find_render_target(*device->back_buffer, chain);
    ASSERT_NE(bb, nullptr);
    // The last 0 is the engine format that back_buffer_format gives for R8G8B8A8_UNORM, as checked
    // two lines further on.
    EXPECT_EQ(std::vector<u32>({bb->width, bb->height, bb->format}), std::vector<u32>({32, 16, 0}));
    EXPECT_EQ(D3D12RenderDevice::back_buffer_format(DXGI_FORMAT_R10G10B10A2_UNORM), 27u);
    EXPECT_EQ(D3D12RenderDevice::back_buffer_format(DXGI_FORMAT_R8G8B8A8_UNORM), 0u);

    // A resize makes them again at the new size.
    device->resize_render_targets(chain, 24, 8);
    ASSERT_EQ(e.back_buffer_count, 3u);
    EXPECT_EQ(e.back_buffers[0].resource->resource->GetDesc().Width, 24u);
    // Drops the buffers but keeps the chain, so the release after it also covers a chain whose
    // buffers are already gone.
    device->release_back_buffers(chain);
    EXPECT_EQ(e.back_buffer_count, 0u);
    device->release_swap_chains();
}

TEST_F(D3D12DeviceTest, present_returns_a_rendered_back_buffer_to_the_present_state) {
    const u32 chain = device->create_swap_chain(0, 8, 8, false);
    ASSERT_NE(chain, SwapChainBackend::NONE);
    D3D12SwapChain &e = device->swap_chain_entries[chain];
    d3d12_gpu_record &bb = e.back_buffers[e.current_back_buffer];
    // A frame that rendered into the back buffer and left it a render target.
    d3d12_command_list *r = device->command_list_factory->acquire_graphics();
    // Zeroing leaves Type at 0, which is the transition type, so only the transition has to be
    // filled in.
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Transition = {bb.resource->resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET};
    r->list->ResourceBarrier(1, &barrier);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    r->list->ClearRenderTargetView(bb.target_handle, green, 0, nullptr);
    r->list->Close();
    ID3D12CommandList *lists[] = {r->list};
    device->direct_queue->ExecuteCommandLists(1, lists);
    // The list went to the queue without the device's own submit path, so it is marked as
    // submitted by hand before it is handed back.
    r->submitted = 1;
    d3d12_command_list_factory::release(r);
    // The device cannot see the barrier recorded above, so its tracked state is set to match. Left
    // at PRESENT, the check after the present would hold without any transition.
    bb.resource->state = D3D12_RESOURCE_STATE_RENDER_TARGET;
    // Kept because present can move current_back_buffer on to the next buffer.
    const u32 presented = e.current_back_buffer;

    device->present(chain);
    device->wait_for_gpu_idle();
    EXPECT_EQ(e.back_buffers[presented].resource->state, u32(D3D12_RESOURCE_STATE_PRESENT));
    device->release_swap_chains();
}

TEST_F(D3D12DeviceTest, the_debug_layer_is_not_available) {
    Allocator &a = memory_globals::default_allocator();
    // A device of its own, because the shared one is already open and this opening is meant to end
    // the process.
    D3D12RenderDevice second(a, nullptr, nullptr);
    RenderDeviceParams params(a);
    params.debug_layer = 1;
    test::CrashCapture crash;
    crash.exit_code_of([&] { second.open(&params); });
    ASSERT_EQ(crash.reports.size(), 1u);
    // 2147500033 is 0x80004001 in decimal, the code of E_NOTIMPL.
    EXPECT_EQ(crash.reports[0].message, "D3D12EnableDebugLayer failed. HRESULT: 2147500033=E_NOTIMPL");
    EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3D12RenderDevice::open`"), std::string::npos);
}

} // namespace
} // namespace tarrowen

namespace tarrowen {
namespace {

// A settings table of the named entries (strings empty, bools false), sorted as lookups expect.
void fill(render_settings &table, std::vector<std::pair<const char *, u32>> names) {
    // The order is that of the hashed ids, not of the names. The vector was taken by value, so the
    // caller's list is left as it was.
    std::sort(names.begin(), names.end(), [](const auto &a, const auto &b) {
        return IdString32(a.first).id() < IdString32(b.first).id();
    });
    // Entries are appended, so the table stays sorted only if it was empty before the call.
    for (const auto &[name, kind] : names) {
        render_settings::Entry e;
        e.name = IdString32(name).id();
        e.value.kind = render_settings::NONE;
        if (kind == render_settings::STRING)
            e.value.set_string(table.allocator(), "");
        else
            e.value.set_bool(false);
        table.entries.push_back(e);
    }
}

// Gives null for a name the table lacks. The checks below rely on that for the absent setting and
// otherwise follow the pointer only for names they declared.
const render_settings::Value *value(render_settings &table, const char *name) {
    const render_settings::Entry *e = render_settings::find(table, IdString32(name).id());
    return e ? &e->value : nullptr;
}

TEST(D3D12RenderConfig, fills_the_device_caps_and_turns_async_passes_on_for_one_vendor) {
    memory_globals::init();
    {
        Allocator &a = memory_globals::default_allocator();
        // The first case has the favoured vendor and a declared async setting, so the setting
        // turns on. The second leaves the settings table empty and starts with a feature level
        // already written. The third declares the setting with another vendor, and it stays off.
        struct Case {
            u32 vendor;
            bool declare_async, kept_level;
            bool want_async;
        } cases[] = {{0x1002, true, false, true}, {0x1002, false, true, false}, {0x10DE, true, false, false}};
        for (const Case &c : cases) {
            const dxgi::AdapterRecord adapters[] = {{"gpu", c.vendor, 1, 0, 0, 0, {1, 0}, nullptr, 0}};
            dxgi::inject_adapters(adapters, 1);
            IDXGIFactory *factory = nullptr;
            ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory), S_OK);
            D3D12RenderDevice device(a, nullptr, nullptr);
            // The device is never opened; the adapter, the feature level and the HDR flag are put
            // in by hand. The adapter carries its own reference, so the factory can be released
            // straight after.
            factory->EnumAdapters(0, &device.adapter);
            factory->Release();
            dxgi::inject_adapters(nullptr, 0);
            device.feature_level = 0xB000;
            device.hdr = true;

            render_settings caps(a), settings(a);
            fill(caps, {{"feature_level", render_settings::STRING}, {"d3d12", render_settings::BOOL}});
            if (c.kept_level)
                render_settings::find(caps, IdString32("feature_level").id())->value.set_string(a, "DX10_0");
            if (c.declare_async)
                fill(settings, {{"async_fog", render_settings::BOOL}, {"hdr", render_settings::BOOL}});
            device.apply_render_config(caps, settings);

            // A level that is already written survives as DX10_0, while an empty one is filled
            // with the name of the device's 0xB000.
            EXPECT_STREQ(value(caps, "feature_level")->string->c_str(), c.kept_level ? "DX10_0" : "DX11_0");
            EXPECT_TRUE(value(caps, "d3d12")->b);
            EXPECT_EQ(value(settings, "async_ssr"), nullptr); // absent settings stay absent
            if (c.declare_async) {
                EXPECT_EQ(value(settings, "async_fog")->b, c.want_async) << c.vendor;
                // Copied from the device's HDR flag, which is true in each case, so it does not
                // depend on the vendor.
                EXPECT_TRUE(value(settings, "hdr")->b);
            }
        }
    }
    memory_globals::shutdown();
}

} // namespace
} // namespace tarrowen
