/*
 * Checks how a render device is opened and what it reports: names for result codes and feature
 * levels, adapter lists, settings written back, fatal failures, the debug layer and device
 * removal. Tests that only read state use the fixture's device, while those that need other
 * parameters or break the device open one of their own. Conditions are set up through hooks in the
 * d3d11 and dxgi namespaces, which have to run before the call they influence. Failures meant to
 * end the process are run under a CrashCapture, whose boxes and reports are then compared.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "dxgi/dxgi.h"
#include "foundation/utility/id_string.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

using D3D11Device = D3D11DeviceFixture;

TEST(D3D11DeviceNames, result_codes_and_feature_levels) {
    struct Case {
        // Held as a std::string, so each result is copied while the table is built and does not
        // depend on what later name calls do with their storage.
        std::string got;
        const char *want;
    } cases[] = {
        {D3DRenderDevice::hresult_name(0, nullptr), "S_OK"},
        {D3DRenderDevice::hresult_name(0x80070057, nullptr), "E_INVALIDARG"},
        {D3DRenderDevice::hresult_name(0x887C0004, nullptr),
         "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
        {D3DRenderDevice::hresult_name(0x887A0005, nullptr), "DXGI_ERROR_DEVICE_REMOVED"},
        // Outside the table: the code itself, where the shared table says "Unknown Error".
        {D3DRenderDevice::hresult_name(0x887A0002, nullptr), "0x887a0002"},
        {D3DRenderDevice::hresult_name(0x887A002B, nullptr), "0x887a002b"},
        {D3DRenderDevice::feature_level_name(0x9300), "DX9_3"},
        {D3DRenderDevice::feature_level_name(0xA000), "DX10_0"},
        {D3DRenderDevice::feature_level_name(0xB000), "DX11_0"},
        {D3DRenderDevice::feature_level_name(0xC000), ""}, // 12_0 has a name in the shared table only
        {D3DRenderDevice::feature_level_name(0), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want);
}

// Two adapters side by side: the first with one output whose modes repeat a size at two rates,
// the second without outputs.
TEST(D3D11DeviceAdapters, injected_adapters_list_their_outputs_and_distinct_sizes) {
    // No fixture here, so the test starts the allocators itself; the inner block makes the list,
    // which uses one of them, end before shutdown.
    memory_globals::init();
    {
        const DXGI_MODE_DESC modes[] = {
            {1280, 720, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, {}, {}},
            {1920, 1080, {60, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, {}, {}},
            {1920, 1080, {144, 1}, DXGI_FORMAT_R8G8B8A8_UNORM, {}, {}},
        };
        // Records pair a pointer with a count (modes with 3, outputs with 1), so a count must
        // change along with its array.
        const dxgi::OutputRecord outputs[] = {{"screen", {0, 0, 1920, 1080}, modes, 3}};
        const dxgi::AdapterRecord adapters[] = {
            {"Grafikkarte \xc3\xa9\xe2\x82\xac", 1, 2, 0, 0, 1 << 30, {}, outputs, 1},
            {"headless", 1, 3, 0, 0, 0, {}, nullptr, 0},
        };
        dxgi::inject_adapters(adapters, 2);
        Allocator &a = memory_globals::default_allocator();
        Array<DisplayAdapterInfo *> list(a);
        D3DRenderDevice::enumerate_adapters(a, list);
        // Injected records outlive the call that used them, so they are withdrawn before the first
        // ASSERT, which would leave the test early on failure.
        dxgi::inject_adapters(nullptr, 0);

        ASSERT_EQ(list.size(), 2u);
        // The name ends in a two-byte and a three-byte UTF-8 character and must come back byte for
        // byte.
        EXPECT_STREQ(list[0]->name.c_str(), "Grafikkarte \xc3\xa9\xe2\x82\xac");
        ASSERT_EQ(list[0]->outputs.size(), 1u);
        const DisplayOutputInfo &o = *list[0]->outputs[0];
        EXPECT_EQ(o.right, 1920);
        EXPECT_EQ(o.bottom, 1080);
        // Three modes give two sizes: 1920x1080 at 60 and at 144 merge into one entry, which
        // follows 1280x720 at index 1.
        ASSERT_EQ(o.modes.size(), 2u);
        EXPECT_EQ(o.modes[1].width, 1920u);
        EXPECT_EQ(o.modes[1].height, 1080u);
        EXPECT_TRUE(list[1]->outputs.empty());
        // The array holds plain pointers, so the infos are freed explicitly, through the allocator
        // they were enumerated with.
        free_display_adapters(a, list);
    }
    memory_globals::shutdown();
}

TEST_F(D3D11Device, opens_at_11_0_and_writes_what_it_obtained_into_the_settings) {
    EXPECT_EQ(device->feature_level, 0xB000u);
    EXPECT_NE(device->adapter, nullptr);
    EXPECT_EQ(device->sample_count, 1u);
    EXPECT_EQ(device->sample_quality, 0u);
    EXPECT_EQ(device->render_context->context, device->immediate);

    Allocator &a = memory_globals::default_allocator();
    render_settings settings(a);
    // Lookups are binary searches: the entries go in name-id order.
    const u32 level_id = IdString32("feature_level").id(), stereo_id = IdString32("nv_stereo").id();
    // Sized once before the references below are taken, since growing the array later could leave
    // them dangling.
    settings.entries.resize(2);
    render_settings::Entry &level = settings.entries[level_id < stereo_id ? 0 : 1];
    render_settings::Entry &stereo = settings.entries[level_id < stereo_id ? 1 : 0];
    level.name = level_id;
    // Marking the value NONE first gives the setter a known kind to start from, whatever resize
    // left there.
    level.value.kind = render_settings::NONE;
    level.value.set_string(a, "");
    stereo.name = stereo_id;
    stereo.value.kind = render_settings::NONE;
    // Starts as true, so the 0 expected below must come from the update.
    stereo.value.set_bool(true);
    device->update_render_settings(settings);
    EXPECT_STREQ(level.value.string->c_str(), "DX11_0");
    EXPECT_EQ(stereo.value.kind, u32(render_settings::BOOL));
    EXPECT_EQ(stereo.value.b, 0); // no stereo library here

    // The device runs at 0xB000, yet DX10_0 survives a second update: this value is not
    // overwritten by the obtained level.
    level.value.set_string(a, "DX10_0");
    device->update_render_settings(settings);
    EXPECT_STREQ(level.value.string->c_str(), "DX10_0");
}

// Opens a device of its own with these parameters.
struct OwnDevice {
    // A plain function pointer, so a lambda passed here cannot capture. It adjusts the parameters
    // just before open; the result is kept in opened, which tests check before using the device.
    explicit OwnDevice(void (*tune)(RenderDeviceParams &) = nullptr) {
        Allocator &a = memory_globals::default_allocator();
        device = new D3DRenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        if (tune) tune(params);
        opened = device->open(&params);
    }
    ~OwnDevice() { delete device; }
    D3DRenderDevice *device;
    bool opened;
};

// Opens a device of its own, which must end the process.
void open_must_crash(CrashCapture &crash) {
    // Declared outside the lambda and assigned before open runs, so the device can still be
    // deleted when open does not return normally.
    D3DRenderDevice *made = nullptr;
    crash.exit_code_of([&] {
        Allocator &a = memory_globals::default_allocator();
        made = new D3DRenderDevice(a, nullptr, nullptr);
        RenderDeviceParams params(a);
        made->open(&params);
    });
    delete made;
}

TEST_F(D3D11Device, a_device_below_the_minimum_level_and_a_failed_creation_are_fatal) {
    {
        // Applies to the next creation, so it comes before the open. Each case has its own block,
        // which ends one capture before the next starts.
        d3d11::cap_next_feature_level(D3D_FEATURE_LEVEL_9_3);
        CrashCapture crash;
        open_must_crash(crash);
        ASSERT_EQ(crash.boxes.size(), 1u);
        EXPECT_EQ(crash.boxes[0],
                  "Fatal Error!|Requires a graphics card that supports at least feature level: DX10_0");
    }
    {
        d3d11::fail_calls("D3D11CreateDevice", E_OUTOFMEMORY);
        CrashCapture crash;
        open_must_crash(crash);
        ASSERT_EQ(crash.reports.size(), 1u);
        // The code is printed as unsigned decimal, then by name: 0x8007000E is 2147942414.
        EXPECT_EQ(crash.reports[0].message, "D3D11CreateDevice failed. HRESULT: 2147942414=E_OUTOFMEMORY");
        // Matched only up to the colon, so the position that follows may change freely.
        EXPECT_NE(crash.reports[0].details.find("`runtime/d3d11_render_device/d3d_render_device:"),
                  std::string::npos);
        EXPECT_NE(crash.reports[0].details.find("`tarrowen::D3DRenderDevice::open`"), std::string::npos);
        EXPECT_TRUE(crash.boxes.empty());
    }
}

TEST_F(D3D11Device, an_adapter_index_naming_no_adapter_falls_back_to_the_first) {
    // Capturing starts before the device is opened, because the fallback message is logged during
    // open.
    CapturedLog log;
    OwnDevice own([](RenderDeviceParams &p) { p.adapter_index = 7; });
    ASSERT_TRUE(own.opened);
    EXPECT_NE(own.device->device, nullptr);
    EXPECT_TRUE(log.contains("adapter index 7 names no usable adapter; using adapter 0"));
}

TEST_F(D3D11Device, the_debug_layer_sets_break_severities_and_the_deny_list) {
    OwnDevice own([](RenderDeviceParams &p) { p.debug_layer = 1; });
    ASSERT_TRUE(own.opened);
    EXPECT_NE(own.device->debug, nullptr);
    ID3D11InfoQueue *queue = nullptr;
    // QueryInterface adds a reference, which the Release below gives back before the device is
    // deleted.
    ASSERT_EQ(own.device->device->QueryInterface(IID_ID3D11InfoQueue, (void **)&queue), S_OK);
    EXPECT_TRUE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION));
    EXPECT_TRUE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR));
    EXPECT_FALSE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_WARNING));
    // Two neighbouring ids, one denied and one not, show that the list picks out single messages.
    EXPECT_TRUE(d3d11::info_queue_denies(queue, 0x300161));
    EXPECT_FALSE(d3d11::info_queue_denies(queue, 0x300162));
    queue->Release();

    EXPECT_EQ(device->debug, nullptr); // the suite's device was made without it
}

TEST_F(D3D11Device, a_removed_device_names_its_reason) {
    // Removal cannot be undone on a D3D11 device, so the test spends one of its own and leaves the
    // fixture's usable.
    OwnDevice own;
    ASSERT_TRUE(own.opened);
    d3d11::remove_device(own.device->device, DXGI_ERROR_DEVICE_HUNG);
    // Passing the device adds the reason; the same code with a null device gives the bare name in
    // the table test above.
    EXPECT_STREQ(D3DRenderDevice::hresult_name(0x887A0005, own.device->device),
                 "DXGI_ERROR_DEVICE_REMOVED: GetDeviceRemovedReason() = DXGI_ERROR_DEVICE_HUNG");
}

} // namespace
} // namespace tarrowen::test
