/*
 * Checks how the Direct3D 11 layer makes devices, resources, views and state objects, by comparing
 * the HRESULT of a call, the pointer it leaves and the description an object reads back. Tests run
 * on the fixture's device, or on one of their own from make_device when creation itself is tested
 * or the device needs a flag or is to be removed. Hooks in the d3d11 namespace change what a later
 * call does, so they are armed before the call they act on. Refusals are checked mostly from
 * tables: a good description is copied, altered by one row and sent to the device. References
 * gained here are released by hand at the end of each use.
 */
#include "platform/d3d11/d3d11_test_device.h"

namespace tarrowen::test {
namespace {

using D3D11Device = D3D11Test;

// Makes a device of its own with these levels; returns the result and the level obtained.
HRESULT make_device(const D3D_FEATURE_LEVEL *levels, UINT count, D3D_FEATURE_LEVEL &obtained, UINT flags = 0,
                    ID3D11Device **kept = nullptr) {
    // Both pointers start null, so after a failed creation there is nothing to release and *kept
    // is not written. A caller that passes kept sets its own pointer to null first.
    ID3D11Device *made = nullptr;
    ID3D11DeviceContext *immediate = nullptr;
    const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, count,
                                         D3D11_SDK_VERSION, &made, &obtained, &immediate);
    // The context reference goes back at once, whatever happens to the device. A test that wants
    // the context asks the kept device through GetImmediateContext and releases that reference
    // itself.
    if (immediate) immediate->Release();
    // With kept the device's reference passes to the caller, who must release it. Without it the
    // device is dropped here, which suits callers that look at the result and the level alone.
    if (made && kept)
        *kept = made;
    else if (made)
        made->Release();
    return hr;
}

// Runs each row through make_device and compares the result and the level. The level must come
// from the list itself: {12_0, 11_1, 10_0} yields 10_0 although the fixture's device stands at
// 11_0, because 11_0 is not in that list.
TEST_F(D3D11Device, the_level_obtained_is_the_first_listed_one_the_device_reaches) {
    EXPECT_EQ(device->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);
    struct Case {
        const char *name;
        std::vector<D3D_FEATURE_LEVEL> levels;
        // Zero stands for no cap, since the loop arms the hook on a non-zero value.
        D3D_FEATURE_LEVEL cap;
        HRESULT result;
        // The level as a plain number, with major and minor version in the top two hex digits:
        // 0xb000 is 11_0, 0xa100 is 10_1 and 0x9300 is 9_3. Rows that fail expect 0.
        u32 obtained;
    } cases[] = {
        {"engine list",
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3},
         D3D_FEATURE_LEVEL(0),
         S_OK,
         0xb000},
        {"engine list capped at 9_3",
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3},
         D3D_FEATURE_LEVEL_9_3,
         S_OK,
         0x9300},
        {"capped at 10_1",
         {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1},
         D3D_FEATURE_LEVEL_10_1,
         S_OK,
         0xa100},
        {"above what the layer reaches first",
         {D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_10_0},
         D3D_FEATURE_LEVEL(0),
         S_OK,
         0xa000},
        {"nothing reachable",
         {D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0},
         D3D_FEATURE_LEVEL(0),
         DXGI_ERROR_UNSUPPORTED,
         0},
        {"capped below every listed level",
         {D3D_FEATURE_LEVEL_11_0},
         D3D_FEATURE_LEVEL_10_0,
         DXGI_ERROR_UNSUPPORTED,
         0},
        {"an unknown level", {D3D_FEATURE_LEVEL(0x1234)}, D3D_FEATURE_LEVEL(0), E_INVALIDARG, 0},
    };
    for (const Case &c : cases) {
        // Armed right before the creation it is meant for. With a cap of 9_3 the first three
        // entries of the engine list are passed over and 0x9300 comes back; with a cap of 10_0 a
        // list of 11_0 alone has nothing left.
        if (c.cap) d3d11::cap_next_feature_level(c.cap);
        // Starts at 1, a value no row expects, so a failing row passes only if the call itself
        // writes 0.
        D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL(1);
        EXPECT_EQ(make_device(c.levels.data(), UINT(c.levels.size()), obtained), c.result) << c.name;
        EXPECT_EQ(u32(obtained), c.obtained) << c.name;
    }
    // The cap holds for one device only; no list means the runtime's own, from 11_0 down.
    D3D_FEATURE_LEVEL obtained;
    // This call follows capped rows and still gets 11_0, which would fail if a cap outlived its
    // device.
    EXPECT_EQ(make_device(nullptr, 0, obtained), S_OK);
    EXPECT_EQ(obtained, D3D_FEATURE_LEVEL_11_0);
}

TEST_F(D3D11Device, creation_arguments_are_checked_as_direct3d_11_checks_them) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    // Shared by the three refused calls that follow and checked once after them: had one of them
    // stored a device, the pointer would no longer be null.
    ID3D11Device *made = nullptr;
    // Driver type UNKNOWN means that the adapter decides, so with a null adapter there is nothing
    // to open and the arguments are invalid.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                &made, nullptr, nullptr),
              E_INVALIDARG);
    // WARP is a valid driver type that this layer does not offer, hence unsupported and not
    // invalid.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                &made, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    // 6 stands where D3D11_SDK_VERSION, which is 7, belongs. The other arguments are good ones, so
    // the version has to be checked by itself.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, 6, &made, nullptr,
                                nullptr),
              E_INVALIDARG);
    EXPECT_EQ(made, nullptr);
    // Asked for nothing, it only answers the level.
    D3D_FEATURE_LEVEL obtained = D3D_FEATURE_LEVEL(0);
    // Device and context pointers are both null here. S_FALSE is a success code, so a caller
    // testing with SUCCEEDED goes on, but it must not expect a device.
    EXPECT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                nullptr, &obtained, nullptr),
              S_FALSE);
    EXPECT_EQ(obtained, D3D_FEATURE_LEVEL_11_0);

    // An adapter of the factory with driver type UNKNOWN, as the render device opens it.
    IDXGIFactory *factory = nullptr;
    // ASSERT and not EXPECT, because the following lines call through the pointer.
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, (void **)&factory), S_OK);
    IDXGIAdapter *adapter = nullptr;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    // An adapter together with a driver type other than UNKNOWN is refused; the next call passes
    // the same adapter with UNKNOWN and succeeds.
    EXPECT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                &made, nullptr, nullptr),
              DXGI_ERROR_UNSUPPORTED);
    ASSERT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                &made, nullptr, nullptr),
              S_OK);
    // The device's DXGI side leads back to that adapter and, through it, to a factory.
    IDXGIDevice *dxgi = nullptr;
    // Each step of this walk, from device to IDXGIDevice to adapter to factory, hands out a
    // reference of its own, which the releases at the end give back.
    ASSERT_EQ(made->QueryInterface(IID_IDXGIDevice, (void **)&dxgi), S_OK);
    IDXGIAdapter *its_adapter = nullptr;
    ASSERT_EQ(dxgi->GetAdapter(&its_adapter), S_OK);
    // Compares pointers, so the device has to return the very adapter object it was opened with,
    // not another one describing the same hardware.
    EXPECT_EQ(its_adapter, adapter);
    IDXGIFactory *parent = nullptr;
    ASSERT_EQ(its_adapter->GetParent(IID_IDXGIFactory, (void **)&parent), S_OK);
    // Any factory will do here; it is not compared with the one the adapter was enumerated from.
    EXPECT_NE(parent, nullptr);
    parent->Release();
    its_adapter->Release();
    dxgi->Release();
    made->Release();
    adapter->Release();
    factory->Release();
}

// Asks the fixture's device for the debug interface first and expects a refusal, then makes a
// device with the debug flag and walks from it to ID3D11Debug and on to the info queue. Settings
// made on the queue must read back.
TEST_F(D3D11Device, the_debug_flag_gives_stand_ins_that_keep_what_is_set) {
    ID3D11Debug *debug = nullptr;
    EXPECT_EQ(device->QueryInterface(IID_ID3D11Debug, (void **)&debug), E_NOINTERFACE);
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    D3D_FEATURE_LEVEL obtained;
    ID3D11Device *made = nullptr;
    ASSERT_EQ(make_device(&level, 1, obtained, D3D11_CREATE_DEVICE_DEBUG, &made), S_OK);
    // The flags read back exactly as passed to creation, with nothing added.
    EXPECT_EQ(made->GetCreationFlags(), UINT(D3D11_CREATE_DEVICE_DEBUG));
    ASSERT_EQ(made->QueryInterface(IID_ID3D11Debug, (void **)&debug), S_OK);
    EXPECT_EQ(debug->ReportLiveDeviceObjects(D3D11_RLDO_DETAIL), S_OK);
    ID3D11InfoQueue *queue = nullptr;
    ASSERT_EQ(debug->QueryInterface(IID_ID3D11InfoQueue, (void **)&queue), S_OK);
    // Two severities are switched on and a third is left alone, so the reads below show that the
    // setting is kept per severity.
    EXPECT_EQ(queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_CORRUPTION, TRUE), S_OK);
    EXPECT_EQ(queue->SetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR, TRUE), S_OK);
    EXPECT_TRUE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_ERROR));
    EXPECT_FALSE(queue->GetBreakOnSeverity(D3D11_MESSAGE_SEVERITY_WARNING));
    // One id goes into the deny list, and its direct neighbour is asked for below and must not
    // count as denied.
    D3D11_MESSAGE_ID denied[] = {3146081};
    D3D11_INFO_QUEUE_FILTER filter = {};
    // The filter refers to the array by count and pointer. The categories, severities and the
    // allow list stay empty from the zero initialisation.
    filter.DenyList.NumIDs = 1;
    filter.DenyList.pIDList = denied;
    EXPECT_EQ(queue->AddStorageFilterEntries(&filter), S_OK);
    EXPECT_TRUE(d3d11::info_queue_denies(queue, 3146081));
    EXPECT_FALSE(d3d11::info_queue_denies(queue, 3146082));
    EXPECT_EQ(queue->GetNumStoredMessages(), 0u);
    queue->Release();
    debug->Release();
    made->Release();
}

// Arms failures by the name of a call and checks three things: the call returns the given result,
// it leaves a null pointer, and it works again once the armed failures are used up.
TEST_F(D3D11Device, an_armed_failure_fails_the_named_call_and_then_lets_it_succeed) {
    const D3D11_BUFFER_DESC desc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    // A pointer that is not null and never followed. The check after the failing call can then
    // pass only if the call itself wrote null.
    ID3D11Buffer *made = reinterpret_cast<ID3D11Buffer *>(uintptr_t(1));
    // With no further arguments a single failure is armed, and it hits the very next CreateBuffer.
    d3d11::fail_calls("CreateBuffer", E_OUTOFMEMORY);
    // HRESULT is signed and an error code has its top bit set, so it is cast to compare with the
    // unsigned literal, which is E_OUTOFMEMORY.
    EXPECT_EQ(u32(device->CreateBuffer(&desc, nullptr, &made)), 0x8007000Eu);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &made), S_OK);
    made->Release();

    // Twice, after one call that still succeeds; other calls are not touched.
    d3d11::fail_calls("CreateTexture2D", E_FAIL, 2, 1);
    // The 2 is the number of failures and the 1 the calls let through first: call 1 succeeds,
    // calls 2 and 3 fail, call 4 succeeds again.
    const HRESULT expected[] = {S_OK, E_FAIL, E_FAIL, S_OK};
    for (HRESULT want : expected) {
        D3D11_TEXTURE2D_DESC t = {
            4, 4, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE,
            0, 0};
        ID3D11Texture2D *texture = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&t, nullptr, &texture), want);
        // A texture pointer and S_OK must come together: a failure leaves null, a success gives an
        // object.
        EXPECT_EQ(texture != nullptr, want == S_OK);
        if (texture) texture->Release();
        // A buffer is made in each round, also while CreateTexture2D is failing, which shows that
        // the armed failure goes by name and is not used up by other calls.
        ASSERT_EQ(device->CreateBuffer(&desc, nullptr, &made), S_OK);
        made->Release();
    }
    // The hook reaches the free creation function too. The same call with a null list succeeds
    // when nothing is armed, as the feature level test shows.
    d3d11::fail_calls("D3D11CreateDevice", DXGI_ERROR_UNSUPPORTED);
    D3D_FEATURE_LEVEL obtained;
    EXPECT_EQ(make_device(nullptr, 0, obtained), DXGI_ERROR_UNSUPPORTED);
}

// Makes a buffer and a query while the device still works, then removes it and checks what each
// later call answers. It uses a device of its own, so the fixture's device is not the one removed.
TEST_F(D3D11Device, a_removed_device_answers_its_reason_and_refuses_maps_queries_and_creations) {
    const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    D3D_FEATURE_LEVEL obtained;
    ID3D11Device *made = nullptr;
    ASSERT_EQ(make_device(&level, 1, obtained, 0, &made), S_OK);
    ID3D11DeviceContext *immediate = nullptr;
    made->GetImmediateContext(&immediate);
    // Staging with CPU read access makes the buffer one that may be mapped for reading, so the
    // refused Map below is owed to the removal.
    const D3D11_BUFFER_DESC desc = {64, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ID3D11Buffer *staging = nullptr;
    ASSERT_EQ(made->CreateBuffer(&desc, nullptr, &staging), S_OK);
    const D3D11_QUERY_DESC event = {D3D11_QUERY_EVENT, 0};
    ID3D11Query *query = nullptr;
    ASSERT_EQ(made->CreateQuery(&event, &query), S_OK);
    // Ends the event query before the removal, since GetData has nothing to answer for a query
    // that was not issued.
    immediate->End(query);
    EXPECT_EQ(made->GetDeviceRemovedReason(), S_OK);

    // The reason given here comes back from GetDeviceRemovedReason alone. Maps, query reads and
    // creations answer the general DXGI_ERROR_DEVICE_REMOVED, so the two codes must not be mixed
    // up.
    d3d11::remove_device(made, DXGI_ERROR_DEVICE_HUNG);
    EXPECT_EQ(made->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_HUNG);
    D3D11_MAPPED_SUBRESOURCE mapped;
    EXPECT_EQ(immediate->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), DXGI_ERROR_DEVICE_REMOVED);
    BOOL done = FALSE;
    EXPECT_EQ(immediate->GetData(query, &done, sizeof done, 0), DXGI_ERROR_DEVICE_REMOVED);
    // A pointer of its own, because staging still holds a live buffer that has to be released.
    ID3D11Buffer *refused = nullptr;
    EXPECT_EQ(made->CreateBuffer(&desc, nullptr, &refused), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(refused, nullptr);
    // Objects made before the removal still hold their references and are released as usual, with
    // the device last.
    query->Release();
    staging->Release();
    immediate->Release();
    made->Release();
}

// Applies one change at a time to a copy of a good description and expects E_INVALIDARG and a null
// pointer. Textures come first, buffers second, in the same pattern.
TEST_F(D3D11Device, invalid_requests_fail_with_invalidarg_and_make_no_object) {
    const D3D11_TEXTURE2D_DESC good = {16,
                                       16,
                                       1,
                                       1,
                                       DXGI_FORMAT_R8G8B8A8_TYPELESS,
                                       {1, 0},
                                       D3D11_USAGE_DEFAULT,
                                       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                       0,
                                       0};
    // Some numbers behind the rows: a 16x16 texture has the levels 16, 8, 4, 2 and 1, so 6 mips
    // are one too many, and a cube needs six slices where the description has one.
    struct TextureCase {
        const char *name;
        // A plain function pointer is enough, as the lambdas below capture nothing; each edits the
        // copy it is handed.
        void (*change)(D3D11_TEXTURE2D_DESC &);
    } textures[] = {
        {"width 0", [](D3D11_TEXTURE2D_DESC &d) { d.Width = 0; }},
        {"array size 0", [](D3D11_TEXTURE2D_DESC &d) { d.ArraySize = 0; }},
        {"too many mips", [](D3D11_TEXTURE2D_DESC &d) { d.MipLevels = 6; }},
        {"no format", [](D3D11_TEXTURE2D_DESC &d) { d.Format = DXGI_FORMAT_UNKNOWN; }},
        {"immutable without data", [](D3D11_TEXTURE2D_DESC &d) { d.Usage = D3D11_USAGE_IMMUTABLE; }},
        {"staging with bind flags",
         [](D3D11_TEXTURE2D_DESC &d) {
             // CPU access is set along with the usage, since staging without it would be refused
             // for that. The bind flags left over from the good description are the point.
             d.Usage = D3D11_USAGE_STAGING;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
         }},
        {"dynamic render target",
         [](D3D11_TEXTURE2D_DESC &d) {
             // Dynamic usage needs CPU write access, so it is given; the render target flag
             // inherited from the good description remains.
             d.Usage = D3D11_USAGE_DYNAMIC;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
         }},
        {"cube of one slice", [](D3D11_TEXTURE2D_DESC &d) { d.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE; }},
        {"render target and depth",
         [](D3D11_TEXTURE2D_DESC &d) { d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL; }},
        {"no samples", [](D3D11_TEXTURE2D_DESC &d) { d.SampleDesc.Count = 0; }},
    };
    for (const TextureCase &c : textures) {
        // A new copy for each row, so changes do not add up from one row to the next.
        D3D11_TEXTURE2D_DESC d = good;
        c.change(d);
        // Not null beforehand, so that the call has to clear it.
        ID3D11Texture2D *made = reinterpret_cast<ID3D11Texture2D *>(uintptr_t(1));
        // No initial data is passed, which is what the immutable row depends on.
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &made), E_INVALIDARG) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }

    // 256 bytes at a stride of 16 make 16 whole elements. The row with 250 bytes would leave 15
    // elements and 10 bytes over.
    const D3D11_BUFFER_DESC buffer_good = {
        256, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    struct BufferCase {
        const char *name;
        void (*change)(D3D11_BUFFER_DESC &);
    } buffers[] = {
        {"zero bytes", [](D3D11_BUFFER_DESC &d) { d.ByteWidth = 0; }},
        {"structured without stride", [](D3D11_BUFFER_DESC &d) { d.StructureByteStride = 0; }},
        {"structured not a multiple of the stride", [](D3D11_BUFFER_DESC &d) { d.ByteWidth = 250; }},
        {"constant buffer with another binding",
         [](D3D11_BUFFER_DESC &d) { d.BindFlags = D3D11_BIND_CONSTANT_BUFFER | D3D11_BIND_VERTEX_BUFFER; }},
        {"dynamic and readable",
         [](D3D11_BUFFER_DESC &d) {
             // A dynamic buffer may be written by the CPU but not read, so the added read flag
             // makes this row invalid.
             d.Usage = D3D11_USAGE_DYNAMIC;
             d.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
         }},
        {"staging without CPU access",
         [](D3D11_BUFFER_DESC &d) {
             // The bind flags are cleared because staging allows none, leaving the missing CPU
             // access to be refused.
             d.Usage = D3D11_USAGE_STAGING;
             d.BindFlags = 0;
         }},
    };
    for (const BufferCase &c : buffers) {
        D3D11_BUFFER_DESC d = buffer_good;
        c.change(d);
        ID3D11Buffer *made = reinterpret_cast<ID3D11Buffer *>(uintptr_t(1));
        EXPECT_EQ(device->CreateBuffer(&d, nullptr, &made), E_INVALIDARG) << c.name;
        EXPECT_EQ(made, nullptr) << c.name;
    }
}

// Creates views on three resources in turn: a typeless colour texture, a depth texture and a
// structured buffer. A view must take a format of the resource's family, stay inside its mips,
// slices or elements, and match the bindings it was made with.
TEST_F(D3D11Device, views_take_formats_of_the_resource_family_only) {
    const D3D11_TEXTURE2D_DESC desc = {16,
                                       16,
                                       3,
                                       2,
                                       DXGI_FORMAT_R8G8B8A8_TYPELESS,
                                       {1, 0},
                                       D3D11_USAGE_DEFAULT,
                                       D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                       0,
                                       0};
    // Three mips and two slices, so valid mip indices run from 0 to 2 and slice indices from 0 to
    // 1. The typeless format leaves the choice of the exact format to the view.
    ID3D11Texture2D *typeless = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &typeless), S_OK);
    struct Case {
        DXGI_FORMAT format;
        D3D11_SRV_DIMENSION dimension;
        // A count of ~0u means everything from the first mip or slice on. The range rows go wrong
        // by one: mip 3 does not exist, and slice 1 with a count of 2 would reach a third slice.
        UINT first_mip, mips, first_slice, slices;
        HRESULT result;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, ~0u, 0, ~0u, S_OK},
        {DXGI_FORMAT_R8G8B8A8_UINT, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 1, 1, 1, 1, S_OK},
        {DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 0, 1, E_INVALIDARG},
        {DXGI_FORMAT_R16G16_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 0, 1, E_INVALIDARG},
        {DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 0, 1,
         E_INVALIDARG}, // typeless needs one
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 3, 1, 0, 1, E_INVALIDARG},
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 1, 2, E_INVALIDARG},
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 1, 0, 0, E_INVALIDARG},
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE3D, 0, 1, 0, 0, E_INVALIDARG},
    };
    for (const Case &c : cases) {
        D3D11_SHADER_RESOURCE_VIEW_DESC v = {};
        v.Format = c.format;
        v.ViewDimension = c.dimension;
        // The description holds a union, and the cube and 3D forms begin with the same two mip
        // fields, so this one assignment serves those rows as well. Their slice values are not
        // part of those forms.
        v.Texture2DArray = {c.first_mip, c.mips, c.first_slice, c.slices};
        ID3D11ShaderResourceView *view = nullptr;
        EXPECT_EQ(device->CreateShaderResourceView(typeless, &v, &view), c.result)
            << c.format << " " << c.first_mip;
        EXPECT_EQ(view != nullptr, c.result == S_OK);
        if (!view) continue;
        D3D11_SHADER_RESOURCE_VIEW_DESC back;
        view->GetDesc(&back);
        // The view reports resolved counts and not the ~0u it was given: 3 mips and 2 slices for
        // the first row.
        EXPECT_EQ(back.Texture2DArray.MipLevels, c.mips == ~0u ? 3u : c.mips);
        EXPECT_EQ(back.Texture2DArray.ArraySize, c.slices == ~0u ? 2u : c.slices);
        ID3D11Resource *resource = nullptr;
        view->GetResource(&resource);
        // GetResource returns the base interface, so the texture pointer is cast before the two
        // are compared. The call also adds a reference, released next.
        EXPECT_EQ(resource, static_cast<ID3D11Resource *>(typeless));
        resource->Release();
        view->Release();
    }
    // Views the resource's bindings do not allow.
    ID3D11DepthStencilView *depth = nullptr;
    // The texture is bound as shader resource and render target, so neither a depth view nor an
    // unordered access view may be made, even with a null description.
    EXPECT_EQ(device->CreateDepthStencilView(typeless, nullptr, &depth), E_INVALIDARG);
    ID3D11UnorderedAccessView *uav = nullptr;
    EXPECT_EQ(device->CreateUnorderedAccessView(typeless, nullptr, &uav), E_INVALIDARG);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(uav, nullptr);
    typeless->Release();

    // Depth families: D24 on R24G8, read back as R24_UNORM_X8.
    ID3D11Texture2D *r24 =
        texture(8, 8, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    // The depth view names a concrete format of the R24G8 family; the depth variable is still null
    // from the refused call above and is filled here.
    D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_DSV_DIMENSION_TEXTURE2D, 0, {}};
    EXPECT_EQ(device->CreateDepthStencilView(r24, &dsv, &depth), S_OK);
    // D32_FLOAT is a depth format of another family, so it is refused although the bits per texel
    // are the same. A second pointer keeps the good view in depth from being overwritten.
    dsv.Format = DXGI_FORMAT_D32_FLOAT;
    ID3D11DepthStencilView *wrong = nullptr;
    EXPECT_EQ(device->CreateDepthStencilView(r24, &dsv, &wrong), E_INVALIDARG);
    D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
    // Shader reads of the depth part use this name for the 24 depth bits, with the stencil bits
    // ignored.
    srv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    srv.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srv.Texture2D = {0, 1};
    ID3D11ShaderResourceView *read = nullptr;
    EXPECT_EQ(device->CreateShaderResourceView(r24, &srv, &read), S_OK);
    if (read) read->Release();
    if (depth) depth->Release();
    r24->Release();

    // Buffer views: a structured buffer's whole range, raw and typed ones within it.
    const D3D11_BUFFER_DESC structured = {256,
                                          D3D11_USAGE_DEFAULT,
                                          D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS,
                                          0,
                                          D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                          16};
    ID3D11Buffer *b = nullptr;
    ASSERT_EQ(device->CreateBuffer(&structured, nullptr, &b), S_OK);
    ASSERT_EQ(device->CreateShaderResourceView(b, nullptr, &read), S_OK);
    read->GetDesc(&srv);
    // A null description covers the whole buffer: 256 bytes at 16 per element give 16 elements.
    EXPECT_EQ(srv.Buffer.NumElements, 16u);
    read->Release();
    ASSERT_EQ(device->CreateUnorderedAccessView(b, nullptr, &uav), S_OK);
    uav->Release();
    srv = {};
    // A view of a structured buffer has the format UNKNOWN, as the element size comes from the
    // buffer's stride. Elements 8 to 16 are asked for, while the last one is 15.
    srv.Format = DXGI_FORMAT_UNKNOWN;
    srv.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    srv.Buffer = {8, 9}; // one element past the end
    EXPECT_EQ(device->CreateShaderResourceView(b, &srv, &read), E_INVALIDARG);
    b->Release();
}

// Makes one object of each state kind and reads its description back. A sampler value out of range
// and a null depth description are tried too, and both must be refused.
TEST_F(D3D11Device, state_objects_keep_their_descriptions) {
    // The three address modes and the four border values differ from one another, so a mix-up of
    // members would show in the comparison.
    D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_ANISOTROPIC,
                                  D3D11_TEXTURE_ADDRESS_CLAMP,
                                  D3D11_TEXTURE_ADDRESS_WRAP,
                                  D3D11_TEXTURE_ADDRESS_MIRROR,
                                  0.5f,
                                  8,
                                  D3D11_COMPARISON_LESS,
                                  {1, 2, 3, 4},
                                  0,
                                  10};
    ID3D11SamplerState *s = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&sampler, &s), S_OK);
    D3D11_SAMPLER_DESC back;
    s->GetDesc(&back);
    // Every member of this structure is four bytes wide, so there is no padding and a byte
    // comparison is exact.
    EXPECT_EQ(memcmp(&back, &sampler, sizeof back), 0);
    s->Release();
    // Direct3D 11 allows an anisotropy of at most 16, so 17 is the first value refused.
    sampler.MaxAnisotropy = 17;
    EXPECT_EQ(device->CreateSamplerState(&sampler, &s), E_INVALIDARG);

    // Bias and slope scale are set to values other than the defaults, so an object that ignored
    // the description would not match.
    const D3D11_RASTERIZER_DESC raster = {
        D3D11_FILL_SOLID, D3D11_CULL_BACK, TRUE, 4, 0.0f, 1.5f, TRUE, FALSE, FALSE, FALSE};
    ID3D11RasterizerState *r = nullptr;
    ASSERT_EQ(device->CreateRasterizerState(&raster, &r), S_OK);
    D3D11_RASTERIZER_DESC raster_back;
    r->GetDesc(&raster_back);
    EXPECT_EQ(memcmp(&raster_back, &raster, sizeof raster), 0);
    r->Release();

    D3D11_BLEND_DESC blend = {};
    // IndependentBlendEnable stays FALSE from the zero initialisation, in which case target 0
    // speaks for the others; the eight entries are filled alike.
    for (D3D11_RENDER_TARGET_BLEND_DESC &t : blend.RenderTarget)
        t = {TRUE,
             D3D11_BLEND_SRC_ALPHA,
             D3D11_BLEND_INV_SRC_ALPHA,
             D3D11_BLEND_OP_ADD,
             D3D11_BLEND_ONE,
             D3D11_BLEND_ZERO,
             D3D11_BLEND_OP_ADD,
             D3D11_COLOR_WRITE_ENABLE_ALL};
    ID3D11BlendState *b = nullptr;
    ASSERT_EQ(device->CreateBlendState(&blend, &b), S_OK);
    D3D11_BLEND_DESC blend_back;
    b->GetDesc(&blend_back);
    EXPECT_EQ(memcmp(&blend_back, &blend, sizeof blend), 0);
    b->Release();

    // Both stencil face descriptions are left zeroed, which is accepted here with stencil testing
    // off.
    const D3D11_DEPTH_STENCIL_DESC depth = {
        TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL, FALSE, 0xff, 0xff, {}, {}};
    ID3D11DepthStencilState *d = nullptr;
    ASSERT_EQ(device->CreateDepthStencilState(&depth, &d), S_OK);
    D3D11_DEPTH_STENCIL_DESC depth_back;
    d->GetDesc(&depth_back);
    // The depth function is the one member compared for this object.
    EXPECT_EQ(depth_back.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    d->Release();
    EXPECT_EQ(device->CreateDepthStencilState(nullptr, &d), E_INVALIDARG);
}

} // namespace
} // namespace tarrowen::test
