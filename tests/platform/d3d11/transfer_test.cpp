/*
 * Moves known values into textures and buffers by clears, updates, maps, copies, resolves and
 * initial data, then reads them back on the CPU and compares. Most tests follow one path: create a
 * resource through the fixture's helpers, record work on the context, and fetch the contents with
 * read_texels or read_bytes, or by mapping a staging resource. Where a region is written, the
 * texels or bytes outside it are checked as well. Every resource is released by the test that made
 * it, in some cases while the commands using it are still only recorded.
 */
#include "platform/d3d11/d3d11_test_device.h"

#include <cstring>
#include <thread>

namespace tarrowen::test {
namespace {

using D3D11Transfers = D3D11Test;

TEST_F(D3D11Transfers, a_cleared_target_copied_to_staging_reads_back_the_colour) {
    ID3D11Texture2D *target = texture(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_NE(target, nullptr);
    clear(target, 1, 0, 0, 1);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), 64u * 64u);
    for (u32 t : texels)
        ASSERT_EQ(t, rgba(255, 0, 0, 255));
    target->Release();
}

TEST_F(D3D11Transfers, update_subresource_of_a_box_changes_only_the_box) {
    ID3D11Texture2D *target = texture(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_NE(target, nullptr);
    clear(target, 0, 0, 1, 1);
    // A source with a row pitch wider than the box: only 16 texels of each row go in.
    std::vector<u32> source(20 * 16, rgba(0, 255, 0, 255));
    // Right and bottom are exclusive: 8 to 24 covers texels 8 to 23, a square of 16 by 16.
    const D3D11_BOX box = {8, 8, 0, 24, 24, 1};
    // Row n of the source starts at byte 80 * n, and the first 64 bytes of it are used. The depth
    // pitch of 0 has no meaning for a 2D texture.
    context->UpdateSubresource(target, 0, &box, source.data(), 20 * 4, 0);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), 64u * 64u);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            // The same half-open ranges as the box, so an edge that is off by one texel fails at
            // the coordinates printed.
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            ASSERT_EQ(texels[y * 64 + x], inside ? rgba(0, 255, 0, 255) : rgba(0, 0, 255, 255))
                << x << "," << y;
        }
    target->Release();
}

TEST_F(D3D11Transfers, copy_subresource_region_from_mip_1_moves_only_its_region) {
    ID3D11Texture2D *source = texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, 2);
    ID3D11Texture2D *target = texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // The last argument picks the mip. Red in mip 0 and green in mip 1 make a copy from the wrong
    // level visible.
    clear(source, 1, 0, 0, 1, 0);
    clear(source, 0, 1, 0, 1, 1);
    clear(target, 0, 0, 0, 1);
    // Mip 1 is 16 x 16: its texels (2..9, 4..7) land at (20, 1).
    const D3D11_BOX box = {2, 4, 0, 10, 8, 1};
    // The box is 8 texels wide and 4 high, so the target changes at x 20 to 27 and y 1 to 4.
    // Source texel (2, 4) lands at (20, 1), and (9, 7) at (27, 4).
    context->CopySubresourceRegion(target, 0, 20, 1, 0, source, 1, &box);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), 32u * 32u);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x) {
            const bool inside = x >= 20 && x < 28 && y >= 1 && y < 5;
            ASSERT_EQ(texels[y * 32 + x], inside ? rgba(0, 255, 0, 255) : rgba(0, 0, 0, 255))
                << x << "," << y;
        }
    // The source's mip 1 reads back through a staging copy of the whole chain.
    const std::vector<u32> mip1 = read_texels(source, 1);
    ASSERT_EQ(mip1.size(), 16u * 16u);
    EXPECT_EQ(mip1[0], rgba(0, 255, 0, 255));
    source->Release();
    target->Release();
}

TEST_F(D3D11Transfers, each_discard_map_gives_fresh_memory_that_earlier_copies_keep) {
    ID3D11Buffer *dynamic =
        buffer(256, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE);
    ID3D11Buffer *first = buffer(256, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    ID3D11Buffer *second = buffer(256, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    ASSERT_TRUE(dynamic && first && second);
    D3D11_MAPPED_SUBRESOURCE mapped;
    ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    memset(mapped.pData, 0x11, 256);
    context->Unmap(dynamic, 0);
    // Only recorded here: the copy must go on reading the memory holding 0x11 even after the
    // buffer is discarded and refilled.
    context->CopyResource(first, dynamic);
    // Not submitted yet: the second discard must not overwrite what the first copy reads.
    ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    memset(mapped.pData, 0x22, 256);
    context->Unmap(dynamic, 0);
    context->CopyResource(second, dynamic);

    const std::pair<ID3D11Buffer *, u8> expected[] = {{first, 0x11}, {second, 0x22}};
    for (const auto &[staging, value] : expected) {
        // A read map without the do-not-wait flag submits the pending work and waits for the copy
        // into this buffer, so the bytes are final when it returns.
        ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        const u8 *bytes = static_cast<const u8 *>(mapped.pData);
        for (u32 i = 0; i < 256; ++i)
            ASSERT_EQ(bytes[i], value) << i;
        context->Unmap(staging, 0);
    }
    // No-overwrite maps the memory of the last discard, its contents kept.
    ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped), S_OK);
    // Byte 100 must still hold 0x22 from the second discard; a fresh allocation would not be bound
    // to hold it.
    EXPECT_EQ(static_cast<const u8 *>(mapped.pData)[100], 0x22);
    // No-overwrite promises not to touch memory the GPU may still read. That holds here, because
    // mapping the second staging buffer above waited for the last copy from this one.
    static_cast<u8 *>(mapped.pData)[100] = 0x33;
    context->Unmap(dynamic, 0);
    EXPECT_EQ(read_bytes(dynamic)[100], 0x33);
    // Dynamic buffers take only the two write maps; a plain write is refused.
    EXPECT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
    dynamic->Release();
    first->Release();
    second->Release();
}

TEST_F(D3D11Transfers, initial_data_and_updates_reach_buffers_and_every_mip) {
    std::vector<u8> bytes(300);
    // The cast wraps after 255: byte 256 is 0 again and byte 299 is 43.
    for (u32 i = 0; i < bytes.size(); ++i)
        bytes[i] = u8(i);
    // Each usage is paired with CPU access flags it accepts; default and immutable buffers allow
    // none.
    const std::pair<D3D11_USAGE, UINT> usages[] = {{D3D11_USAGE_DEFAULT, 0},
                                                   {D3D11_USAGE_IMMUTABLE, 0},
                                                   {D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE},
                                                   {D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ}};
    for (const auto &[usage, cpu] : usages) {
        // Staging resources may not have bind flags, while the other usages here need one.
        ID3D11Buffer *made = buffer(300, usage, usage == D3D11_USAGE_STAGING ? 0 : D3D11_BIND_VERTEX_BUFFER,
                                    cpu, bytes.data());
        ASSERT_NE(made, nullptr) << usage;
        EXPECT_EQ(read_bytes(made), bytes) << usage;
        made->Release();
    }

    ID3D11Buffer *target = buffer(300, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, bytes.data());
    const u8 patch[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // For a buffer the box counts bytes in x, and the other two axes must span exactly 0 to 1.
    // This one covers bytes 50 to 59, and the pitches passed with it play no part.
    const D3D11_BOX box = {50, 0, 0, 60, 1, 1};
    context->UpdateSubresource(target, 0, &box, patch, 0, 0);
    std::vector<u8> expected = bytes;
    memset(expected.data() + 50, 9, 10);
    EXPECT_EQ(read_bytes(target), expected);
    target->Release();

    // A 4 x 4 texture of three levels, each level filled with its own index.
    std::vector<u32> levels[3] = {std::vector<u32>(16, 0), std::vector<u32>(4, 1), std::vector<u32>(1, 2)};
    // One entry per mip, in order. The row pitch is the level's width times 4 bytes: 16, 8 and 4
    // for widths 4, 2 and 1.
    const D3D11_SUBRESOURCE_DATA data[3] = {
        {levels[0].data(), 16, 0}, {levels[1].data(), 8, 0}, {levels[2].data(), 4, 0}};
    ID3D11Texture2D *mipped = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UINT, D3D11_BIND_SHADER_RESOURCE, 3,
                                      D3D11_USAGE_IMMUTABLE, 0, data);
    ASSERT_NE(mipped, nullptr);
    for (UINT mip = 0; mip < 3; ++mip)
        EXPECT_EQ(read_texels(mipped, mip), levels[mip]) << "mip " << mip;
    mipped->Release();
}

TEST_F(D3D11Transfers, staging_maps_check_their_access_and_dynamic_textures_upload_at_unmap) {
    ID3D11Texture2D *read_only =
        texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
    ASSERT_NE(read_only, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped;
    // The texture was made with read access only, so both kinds of write map are refused. Neither
    // refusal leaves it mapped, as the read map below succeeds.
    EXPECT_EQ(context->Map(read_only, 0, D3D11_MAP_WRITE, 0, &mapped), E_INVALIDARG);
    EXPECT_EQ(context->Map(read_only, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), E_INVALIDARG);
    // With a single mip and one array slice, subresource 0 is the only one.
    EXPECT_EQ(context->Map(read_only, 1, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
    ASSERT_EQ(context->Map(read_only, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // Rows may be padded, so the pitch is only bounded from below by 32 bytes, and code writing
    // through a map must step by RowPitch and not by width.
    EXPECT_GE(mapped.RowPitch, 8u * 4u);
    EXPECT_EQ(context->Map(read_only, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG); // mapped already
    // One Unmap matches the one Map that succeeded; the refused second map adds nothing to undo.
    context->Unmap(read_only, 0);
    read_only->Release();

    // Write a staging texture on the CPU and copy it to the GPU.
    ID3D11Texture2D *upload =
        texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_WRITE);
    ID3D11Texture2D *target = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_EQ(context->Map(upload, 0, D3D11_MAP_WRITE, 0, &mapped), S_OK);
    // Each texel stores its own x in red and y in green, so swapped axes or a wrong row step would
    // show in the readback.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            reinterpret_cast<u32 *>(static_cast<u8 *>(mapped.pData) + y * mapped.RowPitch)[x] =
                rgba(x, y, 7, 255);
    context->Unmap(upload, 0);
    context->CopyResource(target, upload);
    std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), 64u);
    // Index 29 is column 5 of row 3, hence red 5 and green 3.
    EXPECT_EQ(texels[3 * 8 + 5], rgba(5, 3, 7, 255));

    ID3D11Texture2D *dynamic = texture(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, 1,
                                       D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE);
    ASSERT_NE(dynamic, nullptr);
    ASSERT_EQ(context->Map(dynamic, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
            reinterpret_cast<u32 *>(static_cast<u8 *>(mapped.pData) + y * mapped.RowPitch)[x] =
                rgba(1, 2, 3, 4);
    context->Unmap(dynamic, 0);
    texels = read_texels(dynamic);
    ASSERT_EQ(texels.size(), 64u);
    // Index 63 is the last texel, reached only if all eight rows were uploaded at the right pitch.
    EXPECT_EQ(texels[63], rgba(1, 2, 3, 4));
    upload->Release();
    target->Release();
    dynamic->Release();
}

TEST_F(D3D11Transfers, depth_clears_and_typeless_copies_keep_their_values) {
    // The typeless format lets the texture be viewed as D32_FLOAT for the clear while the readback
    // treats the same 32 bits as plain integers.
    ID3D11Texture2D *depth =
        texture(16, 16, DXGI_FORMAT_R32_TYPELESS, D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(depth, nullptr);
    // A typeless resource gives a view no format to inherit, so the description must name one.
    D3D11_DEPTH_STENCIL_VIEW_DESC desc = {};
    desc.Format = DXGI_FORMAT_D32_FLOAT;
    desc.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    ID3D11DepthStencilView *view = nullptr;
    ASSERT_EQ(device->CreateDepthStencilView(depth, &desc, &view), S_OK);
    context->ClearDepthStencilView(view, D3D11_CLEAR_DEPTH, 0.25f, 0);
    const std::vector<u32> texels = read_texels(depth);
    ASSERT_EQ(texels.size(), 256u);
    float value;
    // Copies the bits instead of converting the number. The comparison can be exact because 0.25
    // has an exact float representation.
    memcpy(&value, &texels[17], sizeof value);
    EXPECT_EQ(value, 0.25f);
    view->Release();
    depth->Release();
}

TEST_F(D3D11Transfers, unordered_access_clears_fill_textures_and_buffers) {
    ID3D11Texture2D *target = texture(16, 8, DXGI_FORMAT_R32_UINT, D3D11_BIND_UNORDERED_ACCESS);
    ASSERT_NE(target, nullptr);
    ID3D11UnorderedAccessView *view = nullptr;
    ASSERT_EQ(device->CreateUnorderedAccessView(target, nullptr, &view), S_OK);
    // The format has one channel, so only the first value is stored.
    const UINT values[4] = {0xdeadbeef, 0, 0, 0};
    context->ClearUnorderedAccessViewUint(view, values);
    const std::vector<u32> texels = read_texels(target);
    ASSERT_EQ(texels.size(), 16u * 8u);
    EXPECT_EQ(texels[0], 0xdeadbeefu);
    // Index 127 is the last of the 16 * 8 texels, so the clear is seen to reach both ends.
    EXPECT_EQ(texels[127], 0xdeadbeefu);
    view->Release();
    target->Release();

    ID3D11Buffer *b = buffer(64, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0);
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc = {};
    desc.Format = DXGI_FORMAT_R32_FLOAT;
    desc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    // First element 4 and count 8, in elements of 4 bytes: 4 * 4 = 16 is the first byte, and 16 +
    // 8 * 4 = 48 is the first one past the view.
    desc.Buffer = {4, 8, 0}; // bytes 16 to 47
    ASSERT_EQ(device->CreateUnorderedAccessView(b, &desc, &view), S_OK);
    const FLOAT half[4] = {0.5f, 0, 0, 0};
    context->ClearUnorderedAccessViewFloat(view, half);
    const std::vector<u8> bytes = read_bytes(b);
    ASSERT_EQ(bytes.size(), 64u);
    // Three samples around the view: the buffer's start, the first element inside and the first
    // element after. The outer two must still read zero, though the buffer was made without
    // initial data.
    float first, inside, after;
    memcpy(&first, &bytes[0], 4);
    memcpy(&inside, &bytes[16], 4);
    memcpy(&after, &bytes[48], 4);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(inside, 0.5f);
    EXPECT_EQ(after, 0.0f);
    view->Release();
    b->Release();
}

TEST_F(D3D11Transfers, resources_released_right_after_use_stay_valid_for_the_gpu) {
    ID3D11Texture2D *staging =
        texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 1, D3D11_USAGE_STAGING, D3D11_CPU_ACCESS_READ);
    for (int round = 0; round < 3; ++round) {
        // Cleared, copied and released before anything is submitted.
        ID3D11Texture2D *target = texture(32, 32, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        clear(target, 0, 1, 1, 1);
        context->CopyResource(staging, target);
        // The recorded clear and copy still refer to the texture after this release, so its memory
        // has to outlive the caller's last reference until the GPU is done.
        target->Release();
    }
    D3D11_MAPPED_SUBRESOURCE mapped;
    // This map submits the three rounds and waits for them, so it is here that a target freed too
    // early would matter.
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(static_cast<const u32 *>(mapped.pData)[5], rgba(0, 255, 255, 255));
    context->Unmap(staging, 0);
    staging->Release();
    // Default resources cannot be mapped.
    ID3D11Texture2D *plain = texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    EXPECT_EQ(context->Map(plain, 0, D3D11_MAP_READ, 0, &mapped), E_INVALIDARG);
    plain->Release();
}

TEST_F(D3D11Transfers, a_multisampled_target_resolves_into_a_single_sampled_one) {
    // Spelled out in full to ask for 4 samples per texel, which the texture helper's calls in
    // these tests do not specify.
    D3D11_TEXTURE2D_DESC desc = {
        16, 16, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
        0,  0};
    ID3D11Texture2D *multisampled = nullptr;
    ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &multisampled), S_OK);
    ID3D11RenderTargetView *view = nullptr;
    // With a null description the view takes its format and dimension from the texture, so four
    // samples must give TEXTURE2DMS, as checked below.
    ASSERT_EQ(device->CreateRenderTargetView(multisampled, nullptr, &view), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC made;
    view->GetDesc(&made);
    EXPECT_EQ(made.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    const FLOAT colour[4] = {0, 0, 1, 1};
    context->ClearRenderTargetView(view, colour);
    ID3D11Texture2D *single = texture(16, 16, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    // All samples of a texel hold the same blue, so the resolved value is exactly that colour and
    // needs no tolerance.
    context->ResolveSubresource(single, 0, multisampled, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    const std::vector<u32> texels = read_texels(single);
    ASSERT_EQ(texels.size(), 256u);
    EXPECT_EQ(texels[100], rgba(0, 0, 255, 255));
    view->Release();
    single->Release();
    multisampled->Release();
}

TEST_F(D3D11Transfers, resources_made_on_another_thread_while_the_context_records_keep_their_data) {
    // Sized before the thread starts and never resized, so the addresses &made[i] handed to
    // CreateBuffer stay valid.
    std::vector<ID3D11Buffer *> made(40, nullptr);
    // The maker thread calls only the device, whose creation methods may be used from several
    // threads. The immediate context is not free-threaded and stays on the test's own thread.
    std::thread maker([&] {
        for (u32 i = 0; i < made.size(); ++i) {
            // This vector dies at the end of each pass, so the buffer can keep its data only if
            // CreateBuffer has taken a copy by the time it returns.
            std::vector<u8> bytes(512, u8(i));
            const D3D11_BUFFER_DESC desc = {512, D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
            const D3D11_SUBRESOURCE_DATA data = {bytes.data(), 0, 0};
            // The result is not checked on this thread; a failed creation leaves the entry null,
            // which the loop after the join reports with its index.
            device->CreateBuffer(&desc, &data, &made[i]);
        }
    });
    ID3D11Texture2D *target = texture(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    for (int i = 0; i < 40; ++i) {
        clear(target, float(i % 2), 0, 0, 1);
        // Submitting on every pass keeps recording and submission running alongside the creations,
        // rather than leaving one batch at the end.
        context->Flush();
    }
    // Joining first makes the maker's writes to the vector visible here and ensures none are still
    // under way.
    maker.join();
    for (u32 i = 0; i < made.size(); ++i) {
        ASSERT_NE(made[i], nullptr) << i;
        EXPECT_EQ(read_bytes(made[i]), std::vector<u8>(512, u8(i))) << i;
        made[i]->Release();
    }
    // The last pass has i = 39, and 39 % 2 = 1 gives full red; the even passes clear to black.
    EXPECT_EQ(read_texels(target)[0], rgba(255, 0, 0, 255));
    target->Release();
}

} // namespace
} // namespace tarrowen::test
