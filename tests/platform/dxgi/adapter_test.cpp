/*
 * Checks what the DXGI layer reports about adapters, outputs and display modes, first from
 * injected records and then from the real Vulkan devices. The injected test installs its tables
 * before it creates a factory, and its fixture withdraws them afterwards so that later tests see
 * the real devices. The second test uses the device of the D3D12 fixture as its reference: adapter
 * 0 must match what Vulkan says about that device, and a device created on the adapter must carry
 * the adapter's LUID.
 */
#include "dxgi/dxgi.h"
#include "platform/d3d12/d3d12_test_device.h"

#include <string>

namespace tarrowen::test {
namespace {

// Makes a zero-terminated wide string comparable with plain literals. Each unit from 0x80 up turns
// into one '?', so the two UTF-8 bytes \xc3\xa9, which are a single wide character, give "Second
// Card ?".
std::string narrow(const WCHAR *text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text < 0x80 ? *text : '?');
    return out;
}

struct InjectedAdapters : ::testing::Test {
    // GoogleTest runs this even when an ASSERT has ended the test early, so the injected records
    // do not carry over into the next test.
    void TearDown() override { dxgi::inject_adapters(nullptr, 0); }
};

TEST_F(InjectedAdapters, come_back_in_order_with_their_ids_and_the_index_past_the_end_is_not_found) {
    // Static because the records point at one another, adapters to outputs to modes, and stay
    // injected until TearDown, which runs after the test body's locals are gone.
    static const DXGI_MODE_DESC modes[] = {
        {800,
         600,
         {60, 1},
         DXGI_FORMAT_R8G8B8A8_UNORM,
         DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
         DXGI_MODE_SCALING_UNSPECIFIED},
        {800,
         600,
         {75, 1},
         DXGI_FORMAT_R8G8B8A8_UNORM,
         DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
         DXGI_MODE_SCALING_UNSPECIFIED},
        {1024,
         768,
         {60, 1},
         DXGI_FORMAT_R8G8B8A8_UNORM,
         DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
         DXGI_MODE_SCALING_UNSPECIFIED},
    };
    static const dxgi::OutputRecord outputs[] = {{"left", {0, 0, 800, 600}, modes, 3}};
    static const dxgi::AdapterRecord adapters[] = {
        {"First Card", 0x1002, 0x73bf, 7, 1, 8ull << 30, {11, 0}, outputs, 1},
        {"Second Card \xc3\xa9", 0x10de, 0x2204, 0, 2, 0, {22, 1}, nullptr, 0},
    };
    dxgi::inject_adapters(adapters, 2);
    IDXGIFactory *factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory), S_OK);

    struct Expected {
        const char *name;
        UINT vendor, device;
        LUID luid;
    };
    const Expected expected[] = {{"First Card", 0x1002, 0x73bf, {11, 0}},
                                 {"Second Card ?", 0x10de, 0x2204, {22, 1}}};
    for (UINT i = 0; i < 2; ++i) {
        IDXGIAdapter *adapter = nullptr;
        ASSERT_EQ(factory->EnumAdapters(i, &adapter), S_OK);
        DXGI_ADAPTER_DESC desc;
        ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
        EXPECT_EQ(narrow(desc.Description), expected[i].name);
        EXPECT_EQ(desc.VendorId, expected[i].vendor);
        EXPECT_EQ(desc.DeviceId, expected[i].device);
        EXPECT_EQ(desc.AdapterLuid.LowPart, expected[i].luid.LowPart);
        EXPECT_EQ(desc.AdapterLuid.HighPart, expected[i].luid.HighPart);
        // An adapter that is no Vulkan device cannot make one.
        ID3D12Device *device = nullptr;
        EXPECT_TRUE(
            FAILED(D3D12CreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, (void **)&device)));
        EXPECT_EQ(device, nullptr);
        adapter->Release();
    }
    // Starts out non-null, so that finding null below proves that the call cleared it. The cast
    // pointer is not used as an adapter.
    IDXGIAdapter *past_end = (IDXGIAdapter *)factory;
    EXPECT_EQ(factory->EnumAdapters(2, &past_end), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(past_end, nullptr);

    // Modes come in the injected order, duplicates included; a short buffer gets MORE_DATA.
    IDXGIAdapter *first = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &first), S_OK);
    IDXGIOutput *output = nullptr;
    ASSERT_EQ(first->EnumOutputs(0, &output), S_OK);
    ASSERT_NE(output, nullptr);
    IDXGIOutput *second = nullptr;
    EXPECT_EQ(first->EnumOutputs(1, &second), DXGI_ERROR_NOT_FOUND);
    EXPECT_EQ(second, nullptr);
    UINT count = 0;
    // Without a buffer the call just reports how many modes there are. In the second call count
    // goes in as the capacity of listed, so it has to hold the 3 from here.
    ASSERT_EQ(
        output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &count, nullptr),
        S_OK);
    ASSERT_EQ(count, 3u);
    DXGI_MODE_DESC listed[3];
    ASSERT_EQ(
        output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_ENUM_MODES_INTERLACED, &count, listed),
        S_OK);
    EXPECT_EQ(listed[1].RefreshRate.Numerator, 75u);
    EXPECT_EQ(listed[2].Width, 1024u);
    count = 2;
    // Room for two of three modes: the call fails, and count stays at the 2 passed in instead of
    // rising to the number needed.
    EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R8G8B8A8_UNORM, 0, &count, listed),
              DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(count, 2u);
    // A format that none of the injected modes has is not an error; it gives success with a count
    // of 0.
    ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_R10G10B10A2_UNORM, 0, &count, nullptr), S_OK);
    EXPECT_EQ(count, 0u);
    DXGI_OUTPUT_DESC output_desc;
    ASSERT_EQ(output->GetDesc(&output_desc), S_OK);
    EXPECT_EQ(narrow(output_desc.DeviceName), "left");
    EXPECT_EQ(output_desc.DesktopCoordinates.right, 800);
    output->Release();
    first->Release();
    factory->Release();
}

using VulkanAdapters = D3D12Test;

TEST_F(VulkanAdapters, list_the_physical_devices_and_make_devices_on_the_chosen_one) {
    IDXGIFactory2 *factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory1(IID_IDXGIFactory2, (void **)&factory), S_OK);
    IDXGIAdapter *adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    DXGI_ADAPTER_DESC desc;
    ASSERT_EQ(adapter->GetDesc(&desc), S_OK);

    VkPhysicalDeviceProperties properties;
    // The fixture's device tells which physical device to compare with, so the test relies on that
    // device being the first adapter.
    vkGetPhysicalDeviceProperties(vkd3d_get_vk_physical_device(device), &properties);
    EXPECT_EQ(narrow(desc.Description), properties.deviceName);
    EXPECT_EQ(desc.VendorId, properties.vendorID);
    EXPECT_EQ(desc.DeviceId, properties.deviceID);
    EXPECT_GT(desc.DedicatedVideoMemory, 0u);

    // SDL video is not running here: one virtual output with one mode.
    IDXGIOutput *output = nullptr;
    ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
    DXGI_OUTPUT_DESC output_desc;
    ASSERT_EQ(output->GetDesc(&output_desc), S_OK);
    EXPECT_EQ(output_desc.DesktopCoordinates.right, 1280);
    EXPECT_EQ(output_desc.DesktopCoordinates.bottom, 720);
    output->Release();

    ID3D12Device *created = nullptr;
    ASSERT_EQ(D3D12CreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, (void **)&created), S_OK);
    // Equal LUIDs tie the new device to the adapter it was created from. LUID is a plain struct
    // without ==, so its halves are compared one by one.
    const LUID luid = created->GetAdapterLuid();
    EXPECT_EQ(luid.LowPart, desc.AdapterLuid.LowPart);
    EXPECT_EQ(luid.HighPart, desc.AdapterLuid.HighPart);
    created->Release();
    adapter->Release();
    factory->Release();
}

} // namespace
} // namespace tarrowen::test
