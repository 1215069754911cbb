/*
 * Checks what `RenderContext` writes for updates, draws and ranges of commands. An accepted call
 * adds a record to `context.stream` and, outside an open range, one or more entries that give the
 * record's place, its kind and the key it sorts by. The fixture supplies a shader with one pass
 * that has a key in the slot of the context's layer. The tests change that pass or the binding,
 * call the context, then compare the entries and the records read back, with `context.reset`
 * clearing both between cases.
 */
#include "engine/renderer/device/render_context.h"

#include "foundation/config/global_allocators.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gmock/gmock.h>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

template <typename T> T field(const void *payload, u32 offset) {
    T v;
    memcpy(&v, static_cast<const u8 *>(payload) + offset, sizeof(T));
    return v;
}

class RenderContextTest : public WithGlobalAllocators {
protected:
    RenderContextTest() : context(allocator, nullptr) {
        context.layer = &layer;
        // Zeroed fields leave the pass without a flag mask or negation, and a key of 0 means that
        // the pass is not for that slot. Slot 3 alone gets a key, and sort mode 2 keeps the depth
        // out of it.
        memset(&pass, 0, sizeof(pass));
        pass.draw_sort_key[layer.slot] = u64(1) << 40;
        pass.layer_sort[layer.slot] = 2;
        shader = {{RenderResource::SHADER, 0x28000007}, 1, 0, &pass};
    }
    std::vector<CommandRecord> records() {
        std::vector<CommandRecord> out;
        // Starts at the first record each time, so it can be called repeatedly. The payload
        // pointers lead into the stream, so read them before the next reset.
        context.stream.read_position = 0;
        CommandRecord r;
        while (context.stream.next_record(r))
            out.push_back(r);
        return out;
    }

    // Declared ahead of the context, which allocates from it and is destroyed first.
    TestAllocator allocator;
    RenderContext context;
    RenderLayerSlot layer{3};
    ShaderPassRecord pass;
    ShaderRecord shader;
    ShaderBinding binding{&shader, nullptr};
};

TEST_F(RenderContextTest, FrameDataFollowsTheHeadAtTheCallersAlignment) {
    u8 vertices[64] = {};
    VertexBufferDescription vb{};
    vb.resource = {RenderResource::VERTEX_BUFFER, 5};
    vb.vertex_count = 4;
    vb.stride = 12;
    IndexBufferDescription ib{};
    ib.resource = {RenderResource::INDEX_BUFFER, 6};
    ib.index_count = 6;
    RawBufferDescription raw{};
    raw.resource = {RenderResource::RAW_BUFFER, 7};
    raw.size = 20;
    raw.data = vertices;
    struct Case {
        u32 kind, alignment, data_offset, data_size;
    };
    // The data goes to the first place behind the record's fields that meets the alignment: for
    // vertices 56 suits 4 and 8, while 16 moves it to 64. What is aligned is the place of the
    // data, not its distance from the payload: with 128 the offset is 112, as the payload starts
    // 16 bytes past a multiple of 128. The sizes are 4 x 12 = 48 for vertices, 6 x 2 = 12 for
    // indices and the raw size of 20.
    const Case cases[] = {
        {RENDER_COMMAND_FRAME_VERTEX_DATA, 16, 64, 48},  {RENDER_COMMAND_FRAME_VERTEX_DATA, 8, 56, 48},
        {RENDER_COMMAND_FRAME_VERTEX_DATA, 4, 56, 48},   {RENDER_COMMAND_FRAME_INDEX_DATA, 16, 48, 12},
        {RENDER_COMMAND_FRAME_INDEX_DATA, 128, 112, 12}, {RENDER_COMMAND_FRAME_RAW_DATA, 16, 48, 20},
        {RENDER_COMMAND_FRAME_RAW_DATA, 1, 40, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " alignment " << c.alignment);
        context.reset();
        void *data = c.kind == RENDER_COMMAND_FRAME_VERTEX_DATA
                         ? context.update_vertex_buffer(vb, c.alignment, 9, nullptr, 0)
                     : c.kind == RENDER_COMMAND_FRAME_INDEX_DATA
                         ? context.update_index_buffer(ib, c.alignment, 9, nullptr, 0)
                         : context.update_raw_buffer(raw, c.alignment, 9, nullptr, 0);
        const std::vector<CommandRecord> r = records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, c.kind);
        EXPECT_EQ(static_cast<u8 *>(data) - static_cast<u8 *>(r[0].payload), c.data_offset);
        EXPECT_EQ(record_data(c.kind, r[0].payload), data) << "where the devices read the data";
        EXPECT_EQ(r[0].payload_size, c.data_offset + c.data_size);
        ASSERT_EQ(context.entries.size(), 1u);
        const CommandEntry &e = context.entries[0];
        EXPECT_EQ(e.sort_key, 9u);
        EXPECT_EQ(e.kind, u32(COMMAND_ENTRY_UPDATE));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.size, context.stream.size);
    }
    // The u32 after the head holds the data offset.
    context.reset();
    context.update_vertex_buffer(vb, 16, 0, nullptr, 0);
    EXPECT_EQ(field<u32>(records()[0].payload, 48), 64u);

    // An empty buffer gives null, and neither a record nor an entry may be left behind.
    raw.size = 0;
    context.reset();
    EXPECT_EQ(context.update_raw_buffer(raw, 16, 9, nullptr, 0), nullptr);
    EXPECT_EQ(context.stream.size, 0u);
    EXPECT_TRUE(context.entries.empty());
}

TEST_F(RenderContextTest, DrawKeysCarryThePassKeyAndTheDepthBySortMode) {
    struct Case {
        const char *name;
        u32 layer_sort, negate_flag;
        u64 mask, flags;
        float depth;
        bool drawn;
        u64 depth_bits;
    };
    // Depth goes in from bit 11 up. At 0.5 mode 0 gives 0x8000 and mode 1 the rest of the 16-bit
    // range, 0xFFFF - 0x8000 = 0x7FFF, which turns the order round; mode 2 adds nothing. The masks
    // look for a common bit: 0b10 and 0b11 share bit 1 and draw, 0b10 and 0b01 share none and do
    // not, and the negate flag swaps the two outcomes.
    const Case cases[] = {
        {"nearer first", 0, 0, 0, 0, 0.5f, true, u64(0x8000) << 11},
        {"farther first", 1, 0, 0, 0, 0.5f, true, u64(0x7FFF) << 11},
        {"no depth", 2, 0, 0, 0, 0.5f, true, 0},
        {"mask shared", 2, 0, 0b10, 0b11, 0, true, 0},
        {"mask not shared", 2, 0, 0b10, 0b01, 0, false, 0},
        {"negated, shared", 2, 1, 0b10, 0b11, 0, false, 0},
        {"negated, not shared", 2, 1, 0b10, 0b01, 0, true, 0},
    };
    BatchDescription batch{};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        context.reset();
        pass.layer_sort[layer.slot] = c.layer_sort;
        pass.negate_flag = c.negate_flag;
        pass.flag_mask[layer.slot] = c.mask;
        void *payload = context.render(batch, binding, 0x5, c.flags, c.depth);
        EXPECT_EQ(payload != nullptr, c.drawn);
        ASSERT_EQ(context.entries.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            EXPECT_EQ(context.stream.size, 0u);
            continue;
        }
        // For the first case this is 0x10000000000 | 0x5 | 0x4000000 = 0x10004000005.
        EXPECT_EQ(context.entries[0].sort_key, (u64(1) << 40) | 0x5 | c.depth_bits);
        EXPECT_EQ(context.entries[0].kind, u32(COMMAND_ENTRY_DRAW));
    }

    // A pass without a key in the context's slot draws nothing there.
    context.reset();
    pass.flag_mask[layer.slot] = 0;
    pass.draw_sort_key[layer.slot] = 0;
    // Slot 0 has a key now, but the context draws for slot 3, which has none.
    pass.draw_sort_key[0] = 1;
    EXPECT_EQ(context.render(batch, binding, 0, 0, 0), nullptr);
    EXPECT_EQ(context.stream.size, 0u);
    EXPECT_TRUE(context.entries.empty());
}

TEST_F(RenderContextTest, UpdatesWithAShaderGetOneEntryPerMatchingPass) {
    ShaderPassRecord passes[3];
    memset(passes, 0, sizeof(passes));
    passes[0].draw_sort_key[layer.slot] = 0x100;
    passes[1].draw_sort_key[layer.slot] = 0; // not in this slot
    passes[1].draw_sort_key[0] = 0x200;
    passes[2].draw_sort_key[layer.slot] = 0x300;
    passes[2].layer_sort[layer.slot] = 0; // depth never goes into update keys
    shader.pass_count = 3;
    shader.passes = passes;
    VertexBufferDescription vb{};
    vb.vertex_count = 1;
    vb.stride = 4;
    // The data is written once. The caller's key 0x1 is combined with each pass key of slot 3,
    // giving 0x101 and 0x301, and both entries point at that one record; the middle pass, keyed
    // for slot 0 alone, adds none.
    context.update_vertex_buffer(vb, 4, 0x1, &binding, 0);
    ASSERT_EQ(context.entries.size(), 2u);
    EXPECT_EQ(context.entries[0].sort_key, 0x101u);
    EXPECT_EQ(context.entries[1].sort_key, 0x301u);
    for (const CommandEntry &e : context.entries) {
        EXPECT_EQ(e.kind, u32(COMMAND_ENTRY_UPDATE));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.size, context.stream.size);
    }
}

TEST_F(RenderContextTest, DrawPayloadPlacesConstantsAndInstanceData) {
    const u8 constants[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const u8 instance[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    ShaderConstantLayout constant_layout{sizeof(constants)};
    ShaderConstantData constant_data{&constant_layout, constants};
    binding.constants = &constant_data;
    BatchDescription batch{};
    batch.resource_count = 3;
    for (u32 i = 0; i < 3; ++i)
        batch.resources[i] = {RenderResource::VERTEX_BUFFER + i, 100 + i};
    batch.primitive_count = 7;
    batch.instance_data_size = sizeof(instance);
    batch.instance_data = instance;
    batch.merge_hash = 0x1122334455667788;
    batch.batch_tag = 77;

    const u8 *p = static_cast<const u8 *>(context.render(batch, binding, 0, 0, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The fixed fields take 112 bytes and each resource 8, so the list ends at 136 and the
    // constants start at the next multiple of 16. The instance data follows them directly at 144 +
    // 20 = 164, which makes 172 bytes in all.
    const u32 constant_offset = 144; // align16(112 + 3 * 8)
    EXPECT_EQ(field<u32>(p, DRAW_PRIMITIVE_COUNT), 7u);
    EXPECT_EQ(field<u64>(p, DRAW_MERGE_HASH), 0x1122334455667788u);
    EXPECT_EQ(field<u32>(p, DRAW_RESOURCE_COUNT), 3u);
    EXPECT_EQ(field<u32>(p, DRAW_RESOURCE_LIST_OFFSET), 112u);
    EXPECT_EQ(field<u32>(p, DRAW_SIZE), constant_offset + 20 + 8);
    EXPECT_EQ(field<u32>(p, DRAW_BATCH_TAG), 77u);
    EXPECT_EQ(field<u32>(p, DRAW_CONSTANT_OFFSET), constant_offset);
    EXPECT_EQ(field<u32>(p, DRAW_INSTANCE_OFFSET), constant_offset + 20);
    EXPECT_EQ(field<u32>(p, DRAW_SHADER_HANDLE), 0x28000007u);
    // The record keeps the address of the constant data object besides a copy of its bytes.
    EXPECT_EQ(field<u64>(p, DRAW_CONSTANT_OBJECT), reinterpret_cast<u64>(&constant_data));
    EXPECT_EQ(field<u32>(p, DRAW_RESOURCE_LIST + 16 + 4), 102u);
    EXPECT_EQ(memcmp(p + constant_offset, constants, 20), 0);
    EXPECT_EQ(memcmp(p + constant_offset + 20, instance, 8), 0);
    EXPECT_EQ(context.entries[0].size, constant_offset + 28);

    // A prepared header keeps its own size and variation mark.
    u8 header[128] = {};
    const u32 header_size = 120, mark = 0x1337B00B;
    memcpy(header + DRAW_SIZE, &header_size, 4);
    memcpy(header + DRAW_VARIATION_MARK, &mark, 4);
    // Not 0, so that the 0 found below shows that the context writes this field itself, unlike the
    // mark.
    const u32 variation = 9;
    memcpy(header + DRAW_VARIATION_VALUE, &variation, 4);
    // The header's 120 bytes round up to 128, where the constants go, yet its size field stays at
    // 120 and does not count them.
    const u8 *raw = static_cast<const u8 *>(context.render_raw(header, binding, 0, 0, 0));
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(field<u32>(raw, DRAW_SIZE), 120u);
    EXPECT_EQ(field<u32>(raw, DRAW_VARIATION_MARK), mark);
    EXPECT_EQ(field<u32>(raw, DRAW_VARIATION_VALUE), 0u);
    EXPECT_EQ(field<u32>(raw, DRAW_CONSTANT_OFFSET), 128u);
    EXPECT_EQ(memcmp(raw + 128, constants, 20), 0);
    EXPECT_EQ(context.entries[1].size, 160u); // align16(align4(128 + 20))

    // A header too short for the fixed fields still gets room for them.
    const u32 short_size = 40;
    memcpy(header + DRAW_SIZE, &short_size, 4);
    const u8 *short_raw = static_cast<const u8 *>(context.render_raw(header, binding, 0, 0, 0));
    EXPECT_EQ(field<u32>(short_raw, DRAW_CONSTANT_OFFSET), 112u);
    // The constants end at 112 + 20 = 132, which rounds up to 144.
    EXPECT_EQ(context.entries[2].size, 144u);
}

TEST_F(RenderContextTest, CommandsOfAnOpenRangeBelongToItsEntry) {
    // Puts a record in front, so that the range does not start at offset 0 and its offset is
    // really tested.
    context.generate_mips(RenderTargetDescription{}, 1);
    context.begin_commands(0xABC);
    EXPECT_EQ(context.open, 1);
    EXPECT_EQ(context.open_range_key, 0xABCu);
    // These three calls write records but no entries. `end_commands` adds the one entry, with the
    // key given at the start and the span up to the end of the stream, so sorting moves the three
    // as a block in the order written.
    context.marker("shadows", MARKER_BEGIN);
    context.set_viewports({0, 0, 1, 1, 0, 1});
    context.set_scissor({0.25f, 0.25f, 0.5f, 0.5f});
    context.end_commands();
    EXPECT_EQ(context.open, 0);

    ASSERT_EQ(context.entries.size(), 2u);
    const CommandEntry &range = context.entries[1];
    EXPECT_EQ(range.kind, u32(COMMAND_ENTRY_RANGE));
    EXPECT_EQ(range.sort_key, 0xABCu);
    EXPECT_EQ(range.offset, context.entries[0].size);
    EXPECT_EQ(range.offset + range.size, context.stream.size);
    std::vector<u32> kinds;
    for (const CommandRecord &r : records())
        if (r.position >= range.offset) kinds.push_back(r.kind);
    EXPECT_THAT(kinds, testing::ElementsAre(RENDER_COMMAND_MARKER, RENDER_COMMAND_SET_VIEWPORTS,
                                            RENDER_COMMAND_SET_SCISSOR));
}

TEST(PixelRect, FractionsOfTheTargetAreFlooredToPixels) {
    struct Case {
        RelativeRect rect;
        u32 width, height;
        PixelRect expected;
    };
    // A relative rectangle is left, top, width and height, the result left, top, right and bottom:
    // 0.25 + 0.5 = 0.75 of 1280 is 960. The last case shows that the near edge is floored before
    // the extent is added: 0.5 x 3 = 1.5 gives a top of 1 and a bottom of 2, where flooring 1.0 x
    // 3 at once would give 3.
    const Case cases[] = {
        {{0.25f, 0.25f, 0.5f, 0.5f}, 1280, 720, {320, 180, 960, 540}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 1001, 3, {0, 0, 1001, 3}},
        {{0.3f, 0.5f, 0.3f, 0.5f}, 1001, 3, {300, 1, 600, 2}},
    };
    for (const Case &c : cases) {
        const PixelRect r = pixel_rect(c.rect, c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST_F(RenderContextTest, UpdateWritesTheRecordOfTheDescriptionsType) {
    u8 bytes[24] = {};
    ConstantBufferDescription cb{{RenderResource::CONSTANT_BUFFER, 1}, bytes, sizeof(bytes), 0};
    RawBufferDescription raw{};
    raw.resource = {RenderResource::RAW_BUFFER, 2};
    raw.size = 4;
    raw.data = bytes;
    VertexBufferDescription vb{};
    vb.resource = {RenderResource::VERTEX_BUFFER, 3};
    // With this source kind the record holds the caller's pointer and not the data, so the bytes
    // must stay alive until they have been read through it.
    vb.data_source_kind = BUFFER_SOURCE_POINTER;
    vb.data_source = bytes;
    IndexBufferDescription ib{};
    ib.resource = {RenderResource::INDEX_BUFFER, 4};
    VertexDescription vd{};
    vd.resource = {RenderResource::VERTEX_DESCRIPTION, 5};
    TextureDescription tex(allocator);
    tex.surfaces.push_back(bytes);
    // `update` gets an untyped pointer and picks the record by the resource type inside the
    // description. The kinds expected below follow the order of this list.
    const void *descriptions[] = {&cb, &raw, &vb, &ib, &vd, &tex};
    for (const void *d : descriptions)
        context.update(d);
    std::vector<u32> kinds;
    for (const CommandRecord &r : records())
        kinds.push_back(r.kind);
    EXPECT_THAT(kinds, testing::ElementsAre(5u, 4u, 0u, 1u, 2u, 3u));
    ASSERT_EQ(context.entries.size(), 6u);
    for (const CommandEntry &e : context.entries) {
        EXPECT_EQ(e.sort_key, 0u);
        EXPECT_EQ(e.kind, u32(COMMAND_ENTRY_UPDATE));
    }
    const std::vector<CommandRecord> r = records();
    EXPECT_EQ(field<u32>(r[0].payload, 24), 32u); // constant data offset
    EXPECT_EQ(field<u64>(r[2].payload, 48), reinterpret_cast<u64>(bytes));
    EXPECT_EQ(field<u64>(r[5].payload, 56), reinterpret_cast<u64>(bytes));

    // The devices find each record's data where the writer put it: a copy of the bytes, the
    // caller's pointer, the texture's surface list.
    for (u32 i : {0u, 1u}) {
        const u32 size = i == 0 ? cb.size : raw.size;
        const void *data = record_data(r[i].kind, r[i].payload);
        ASSERT_NE(data, nullptr);
        EXPECT_NE(data, static_cast<const void *>(bytes));
        EXPECT_EQ(memcmp(data, bytes, size), 0);
        EXPECT_LE(static_cast<const u8 *>(data) + size,
                  static_cast<const u8 *>(r[i].payload) + r[i].payload_size);
    }
    EXPECT_EQ(record_data(r[2].kind, r[2].payload), bytes);
    EXPECT_EQ(record_data(r[4].kind, r[4].payload), nullptr);
    const TextureRecord t = load_record<TextureRecord>(r[5].payload);
    ASSERT_EQ(t.surface_count, 1u);
    // The texture's list holds the addresses of its surfaces, not their bytes.
    EXPECT_EQ(load_unaligned<const void *>(r[5].payload, t.surface_offset), bytes);
}

TEST_F(RenderContextTest, UpdateOfATypeWithoutRecordIsFatal) {
    // A render target has a resource type but no update record. `EXPECT_DEATH` makes the call in a
    // child process, so the test itself outlives the fatal error.
    RenderTargetDescription target{};
    target.resource = {RenderResource::RENDER_TARGET, 1};
    EXPECT_DEATH(context.update(&target), "Not Implemented for type: '1'");
}

} // namespace
