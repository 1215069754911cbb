/*
 * Checks how texture and render target descriptions become Direct3D 11 resources and views, and
 * how the device lets go of them. A test fills a description, hands its `resource` member to the
 * fixture's device or resource manager, and reads the record found under the handle. The pitch
 * test calls the creator directly and creates nothing on the device. The two failure tests catch a
 * provoked crash, which leaves the texture's slot taken, so they put NO_RECORD back by hand.
 */
#include "d3d11_render_device/d3d11_device_fixture.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <string>

namespace tarrowen::test {
namespace {

using D3D11Textures = D3D11DeviceFixture;

// The index yields both the handle's position and the name, so index 8 is reported as beef08 in
// the fatal messages below.
TextureDescription texture_description(u32 index, u32 format, u32 type, u32 width, u32 height, u32 layers,
                                       u32 mips = 1) {
    TextureDescription t(memory_globals::default_allocator());
    t.resource = {RenderResource::TEXTURE, D3D11DeviceFixture::handle(RenderResource::TEXTURE, index)};
    t.format = format;
    t.image_kind = type;
    t.width = width;
    t.height = height;
    t.layers = layers;
    t.mip_levels = mips;
    t.name = 0xBEEF00 + index;
    return t;
}

// AddRef and Release cancel out, and Release returns the count that is left: an object with one
// holder goes 1, 2, 1 and yields 1. The object must still be alive.
u32 references(IUnknown *object) {
    object->AddRef();
    return object->Release();
}

TEST_F(D3D11Textures, subresource_pitches_follow_blocks_and_levels) {
    const TextureDescription bc1 = texture_description(1, 4, IMAGE_2D, 1, 1, 1, 3);
    D3D11_SUBRESOURCE_DATA list[3];
    const void *data[3] = {"a", "b", "c"};
    // A 1 x 1 BC1 level still fills a whole 4 x 4 block, so the three levels take 3 x 8 = 24
    // bytes.
    const SubresourceList sizes = D3DTextureCreator::build_subresource_data(bc1, list, data);
    EXPECT_TRUE(sizes.block);
    EXPECT_EQ(sizes.total, 24u); // one 8-byte block per level
    for (const D3D11_SUBRESOURCE_DATA &d : list)
        EXPECT_EQ(d.SysMemPitch, 8u);
    // Rows are counted in blocks and rounded up; plain division of height 1 by 4 would give none.
    EXPECT_EQ(level_rows(pixel_format_info(PIXEL_FORMAT_BC1), 1), 1u);
    EXPECT_EQ(list[2].pSysMem, data[2]);

    // A volume: one entry per depth slice of each level, the level size as slice pitch.
    const TextureDescription volume = texture_description(2, 0, IMAGE_3D, 4, 4, 4, 2);
    D3D11_SUBRESOURCE_DATA entries[6];
    const void *six[6] = {};
    const SubresourceList v = D3DTextureCreator::build_subresource_data(volume, entries, six);
    // A slice of level 0 is 4 x 4 texels of 4 bytes, 64; level 1 has two slices of 2 x 2 texels,
    // 16 bytes with a row pitch of 8. Entries 0 to 3 belong to level 0, entries 4 and 5 to level
    // 1.
    EXPECT_EQ(v.total, 4u * 64 + 2 * 16);
    EXPECT_EQ(entries[3].SysMemSlicePitch, 64u);
    EXPECT_EQ(entries[4].SysMemPitch, 8u);
    EXPECT_EQ(entries[5].SysMemSlicePitch, 16u);
}

TEST_F(D3D11Textures, cubes_and_cube_arrays_get_their_view_dimensions) {
    D3DResourceManager &m = *device->resources;
    TextureDescription cube = texture_description(3, 0, IMAGE_CUBE, 8, 8, 6);
    // A single cube counts its faces as layers (6), a cube array counts cubes: 2 here, which
    // become 2 x 6 = 12 array slices in the texture.
    TextureDescription cubes = texture_description(4, 0, IMAGE_CUBE_ARRAY, 8, 8, 2);
    device->alloc(&cube.resource);
    device->alloc(&cubes.resource);
    D3D11_SHADER_RESOURCE_VIEW_DESC a, b;
    m.texture(cube.resource.handle)->view.object->GetDesc(&a);
    m.texture(cubes.resource.handle)->view.object->GetDesc(&b);
    EXPECT_EQ(a.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBE);
    EXPECT_EQ(b.ViewDimension, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY);
    EXPECT_EQ(b.TextureCubeArray.NumCubes, 2u);
    D3D11_TEXTURE2D_DESC desc;
    static_cast<ID3D11Texture2D *>(m.texture(cubes.resource.handle)->resource->resource)->GetDesc(&desc);
    EXPECT_EQ(desc.ArraySize, 12u);

    // Updates of a cube do nothing.
    D3DResource *before = m.texture(cube.resource.handle)->resource;
    // The raw pointer is kept because a recreated texture would show only as another pointer; the
    // call count below rules out a write in place.
    ID3D11Resource *resource = before->resource;
    const void *faces[6] = {};
    m.update(*device->render_context, cube.resource, faces);
    EXPECT_EQ(m.texture(cube.resource.handle)->resource->resource, resource);
    EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::UpdateSubresource), 0u);
    device->dealloc(&cube.resource);
    device->dealloc(&cubes.resource);
}

TEST_F(D3D11Textures, a_shared_srgb_view_is_held_by_both_holders_and_released_once) {
    D3DResourceManager &m = *device->resources;
    TextureDescription linear_only = texture_description(5, 1, IMAGE_2D, 4, 4, 1); // R32F: sRGB is linear
    TextureDescription rgba = texture_description(6, 0, IMAGE_2D, 4, 4, 1);
    device->alloc(&linear_only.resource);
    device->alloc(&rgba.resource);
    const D3DTexture &shared = *m.texture(linear_only.resource.handle);
    EXPECT_EQ(shared.view.object, shared.srgb_view.object);
    // Both fields hold the same pointer, but one `owned` flag is set, so the release goes through
    // the sRGB field alone and the count stays at one.
    EXPECT_EQ(shared.view.owned, 0);
    EXPECT_EQ(shared.srgb_view.owned, 1);
    EXPECT_EQ(references(shared.view.object), 1u);
    const D3DTexture &two = *m.texture(rgba.resource.handle);
    EXPECT_NE(two.view.object, two.srgb_view.object);
    D3D11_SHADER_RESOURCE_VIEW_DESC d;
    two.srgb_view.object->GetDesc(&d);
    EXPECT_EQ(d.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);

    ID3D11ShaderResourceView *view = shared.view.object;
    // The extra reference keeps the view readable after the deallocation. Release then returns 0
    // only if the record's own reference is gone.
    view->AddRef();
    device->dealloc(&linear_only.resource);
    EXPECT_EQ(view->Release(), 0u); // the record let go of its one reference
    device->dealloc(&rgba.resource);
}

// Every view holds its resource: a released target's views of single levels must go with it, or the
// texture stays alive until another target takes the record.
TEST_F(D3D11Textures, a_released_mipped_target_lets_its_texture_go) {
    RenderTargetDescription t = target_description(7, 0, 16, 16, 3);
    device->alloc(&t.resource);
    const D3DRenderTarget &record = *device->resources->render_target(t.resource.handle);
    ASSERT_EQ(record.mip_views.size(), 3u);
    ID3D11Resource *texture = record.resource->resource;
    // A Direct3D view holds a reference to its resource, so this count reaches 0 only when the
    // views of all three levels were released too.
    texture->AddRef();
    device->dealloc(&t.resource);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(D3D11Textures, data_reaches_the_texture_and_an_update_of_another_size_recreates_it) {
    D3DResourceManager &m = *device->resources;
    TextureDescription t = texture_description(7, 0, IMAGE_2D, 2, 2, 1);
    const u32 first[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    const void *data[1] = {first};
    m.alloc(t.resource, data);
    EXPECT_EQ(m.texture(t.resource.handle)->size, 16u);
    EXPECT_EQ(read_texels(m.texture(t.resource.handle)->resource->resource),
              std::vector<u32>(first, first + 4));

    const u32 second[4] = {1, 2, 3, 4};
    data[0] = second;
    m.update(*device->render_context, t.resource, data); // same shape: refilled in place
    EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::UpdateSubresource), 1u);
    EXPECT_EQ(read_texels(m.texture(t.resource.handle)->resource->resource),
              std::vector<u32>(second, second + 4));

    // 4 x 1 texels take the same 16 bytes as 2 x 2, so the byte size cannot reveal the change. The
    // update receives just `wider.resource`, whose type and handle equal those of `t`; the new
    // shape is therefore read from the description around that member.
    TextureDescription wider = t;
    wider.width = 4;
    wider.height = 1;
    m.update(*device->render_context, wider.resource, data);
    D3D11_TEXTURE2D_DESC desc;
    static_cast<ID3D11Texture2D *>(m.texture(t.resource.handle)->resource->resource)->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(read_texels(m.texture(t.resource.handle)->resource->resource),
              std::vector<u32>(second, second + 4));
    device->dealloc(&t.resource);
}

TEST_F(D3D11Textures, formats_and_image_types_outside_the_tables_are_fatal_naming_the_texture) {
    // 0x10000 would become the valid format 0 if it were cut to 16 bits, so the check has to see
    // the full value. Image type 3 is the gap inside the accepted range.
    struct Case {
        u32 format, type;
        const char *message;
    } cases[] = {
        {29, IMAGE_2D, "Resource #ID[0000000000beef08] has pixel format 29, which is not one of 0 to 28"},
        {0x10000, IMAGE_2D,
         "Resource #ID[0000000000beef08] has pixel format 65536, which is not one of 0 to 28"},
        {0, 3, "Texture #ID[0000000000beef08] has image type 3, which is not one of 0, 1, 2, 4 and 5"},
    };
    for (const Case &c : cases) {
        TextureDescription t = texture_description(8, c.format, c.type, 4, 4, 1);
        CrashCapture crash;
        crash.exit_code_of([&] { device->alloc(&t.resource); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, c.message);
        device->resources->slots[8] = D3DResourceManager::NO_RECORD; // the crash left its position taken
    }
}

TEST_F(D3D11Textures, a_failed_creation_reports_the_request_and_ends_the_process) {
    Allocator &a = memory_globals::default_allocator();
    // A context that already existed on this thread is left in place; only one made here is shut
    // down, after the decorator that prints it has been removed.
    const bool own_context = !error_context::has_thread_error_context();
    if (own_context) error_context::make_thread_error_context(a);
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    TextureDescription t = texture_description(9, 4, IMAGE_CUBE, 16, 16, 6, 2);
    d3d11::fail_calls("CreateTexture2D", E_OUTOFMEMORY);
    CapturedLog log;
    {
        CrashCapture crash;
        // The report is where the stack is printed; an error logged at that moment shows it.
        error_handler::crash_services().write_report = [](u32, const char *m, const char *, void **, u32,
                                                          void *) {
            // A lambda without captures cannot see `crash`, so it reaches the capture through
            // current().
            CrashCapture::current()->reports.push_back({0, m ? m : "", ""});
            logging::log_error("test", "crash report");
        };
        crash.exit_code_of([&] { device->alloc(&t.resource); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].message, "HRESULT: 2147942414 = E_OUTOFMEMORY");
    }
    // The scopes of the creation were left by the test's unwinding; the plain entries remain.
    for (int i = 0; i < 7; ++i)
        error_context::pop();
    logging::remove_error_decorator(error_context::print_error_context);
    if (own_context) error_context::shutdown_thread(a);
    // These are the seven entries popped above. ArraySize is the cube's six faces, and 70 is
    // DXGI_FORMAT_BC1_TYPELESS.
    for (const char *entry : {"Width:\t16", "Height:\t16", "MipLevels:\t2", "ArraySize:\t6", "Format:\t70",
                              "Type:\tIMAGECUBE", "MipData:\t"})
        EXPECT_TRUE(log.contains(entry)) << entry << "\n" << log.text;
    device->resources->slots[9] = D3DResourceManager::NO_RECORD;
}

} // namespace
} // namespace tarrowen::test
