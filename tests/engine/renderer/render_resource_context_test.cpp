/*
 * Checks how resource handles are issued and reused, and how a resource context turns alloc,
 * dealloc and realloc calls into records in its stream. The tests compare record kinds and read
 * payload fields at fixed byte offsets, so a change to a description's layout shows up here. A
 * released index passes through the context and returns to the shared handle allocator at reset.
 * The context's event guards recording: while it is unset, a recording call waits.
 */
#include "engine/renderer/resources/render_resource_context.h"

#include "foundation/config/global_allocators.h"
#include "support/crash_capture.h"
#include "support/resource_records.h"
#include "support/test_allocator.h"

#include <atomic>
#include <cstring>
#include <gmock/gmock.h>
#include <thread>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace tarrowen::render_resource_handle;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// A handle taken apart, so that a failed comparison names the field that differs.
struct Handle {
    u32 index, generation, type;
    bool operator==(const Handle &o) const = default;
};
Handle split(u32 h) {
    return {index(h), generation(h), type(h)};
}
// Found by googletest through the argument's namespace, and used to print a Handle in failure
// messages.
std::ostream &operator<<(std::ostream &os, const Handle &h) {
    return os << "{index " << h.index << ", generation " << h.generation << ", type " << h.type << "}";
}

TEST(RenderResourceHandleAllocatorTest, IndicesComeBackLastInFirstOutOneGenerationLater) {
    TestAllocator a;
    RenderResourceHandleAllocator handles(a);
    const u32 h0 = handles.allocate(RenderResource::VERTEX_BUFFER);
    const u32 h1 = handles.allocate(RenderResource::VERTEX_BUFFER);
    const u32 h2 = handles.allocate(RenderResource::VERTEX_BUFFER);
    EXPECT_EQ(split(h0), (Handle{0, 0, 5}));
    EXPECT_EQ(split(h1), (Handle{1, 0, 5}));
    EXPECT_EQ(split(h2), (Handle{2, 0, 5}));
    // The index sits in the low bits and the type starts at bit 26, which makes this handle
    // 0x14000002.
    EXPECT_EQ(h2, 2u | 5u << 26);

    handles.free(h1);
    // Index 1 returns with generation 1, so it differs from the freed handle; the type is that of
    // the new request, 6 and not the old 5.
    EXPECT_EQ(split(handles.allocate(RenderResource::INDEX_BUFFER)), (Handle{1, 1, 6}));

    handles.free(h0);
    handles.free(h2);
    // The free list works as a stack: 0 and then 2 were freed, so 2 and then 0 come back. With the
    // list empty, the next index is the unused 3.
    EXPECT_EQ(index(handles.allocate(RenderResource::SHADER)), 2u) << "last freed first";
    EXPECT_EQ(index(handles.allocate(RenderResource::SHADER)), 0u);
    EXPECT_EQ(index(handles.allocate(RenderResource::SHADER)), 3u);
}

TEST(RenderResourceHandleAllocatorTest, GenerationWrapsAfterSixteenReuses) {
    // An even type code shows a generation carry into the type field, which type 7 would hide.
    for (const u32 type :
         {u32(RenderResource::RAW_BUFFER), u32(RenderResource::INDEX_BUFFER), u32(RenderResource::TEXTURE)}) {
        TestAllocator a;
        RenderResourceHandleAllocator handles(a);
        // The streaming bit is set on the first handle to show that free still recovers index 0
        // from it.
        u32 h = handles.allocate(RenderResource::TEXTURE) | STREAMING_BIT;
        for (u32 i = 1; i <= 16; ++i) {
            handles.free(h);
            h = handles.allocate(type);
            // The generation has four bits: reuse 15 gives 15 and reuse 16 gives 16 % 16 = 0, with
            // index and type unchanged.
            EXPECT_EQ(split(h), (Handle{0, i % 16, type})) << "type " << type << ", reuse " << i;
        }
    }
}

using Record = ResourceRecord;

class RenderResourceContextTest : public WithGlobalAllocators {
protected:
    RenderResourceContextTest() : handles(allocator), context({&allocator, &allocator}, handles, nullptr) {}

    // The order of these members counts: the context is built from the allocator and the handles,
    // and is destroyed before them. The null last constructor argument means that it has no data
    // pool.
    TestAllocator allocator;
    RenderResourceHandleAllocator handles;
    RenderResourceContext context;
};

TEST_F(RenderResourceContextTest, ReleasedIndicesAreReusedOnlyAfterReset) {
    VertexBufferDescription vb = {};
    IndexBufferDescription ib = {};
    VertexDescription vd = {};
    ConstantBufferDescription cb = {};
    RawBufferDescription raw = {};
    RenderTargetDescription rt = {};
    DependentRenderTargetDescription drt = {};
    TextureDescription tex(allocator);
    RenderResource shader = {RenderResource::SHADER, NONE}, fence = {RenderResource::DEVICE_FENCE, NONE};
    vb.resource.type = RenderResource::VERTEX_BUFFER;
    ib.resource.type = RenderResource::INDEX_BUFFER;
    vd.resource.type = RenderResource::VERTEX_DESCRIPTION;
    cb.resource.type = RenderResource::CONSTANT_BUFFER;
    raw.resource.type = RenderResource::RAW_BUFFER;
    rt.resource.type = RenderResource::RENDER_TARGET;
    drt.target.resource.type = RenderResource::DEPENDENT_RENDER_TARGET;
    RenderResource *all[] = {&vb.resource, &vd.resource,  &ib.resource,         &shader,       &fence,
                             &rt.resource, &tex.resource, &drt.target.resource, &raw.resource, &cb.resource};
    for (RenderResource *r : all)
        context.alloc(r);
    // Ten resources took indices 0 to 9, one each.
    ASSERT_EQ(handles.next_index, 10u);
    for (RenderResource *r : all)
        context.dealloc(r);
    // dealloc clears the handle in the caller's description, so a released resource no longer
    // names an index.
    for (RenderResource *r : all)
        EXPECT_EQ(r->handle, NONE);
    // Allocations come first and releases second, in the order of the array. Kinds 10 and 11
    // appear twice because render targets and dependent render targets share them.
    EXPECT_THAT(kinds_of(context), ElementsAre(0, 2, 4, 6, 8, 10, 12, 10, 15, 17, //
                                               1, 3, 5, 7, 9, 11, 13, 11, 16, 18));

    // Indices 0 to 9 are released but still named by records in the stream, so a new index, 10, is
    // taken. Its release brings the number waiting to eleven.
    context.alloc(&vb.resource);
    EXPECT_EQ(index(vb.resource.handle), 10u) << "a released index must wait for the reset";
    context.dealloc(&vb.resource);

    // Reset empties the stream and hands the waiting indices to the allocator's free list.
    context.reset();
    EXPECT_EQ(context.stream.size, 0u);
    EXPECT_EQ(handles.free_list.size(), 11u);
    std::vector<u32> reused;
    for (int i = 0; i < 11; ++i)
        reused.push_back(index(handles.allocate(RenderResource::RAW_BUFFER)));
    EXPECT_THAT(reused, testing::UnorderedElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    // Eleven allocations were served from the free list, so the counter for new indices has not
    // moved.
    EXPECT_EQ(handles.next_index, 11u);
}

TEST_F(RenderResourceContextTest, ReleaseRecordsCarryTheHeadOrTheWholeRenderTarget) {
    DependentRenderTargetDescription d = {};
    d.target.resource.type = RenderResource::DEPENDENT_RENDER_TARGET;
    d.target.width = 640;
    // The bytes all differ, so a read at a wrong offset or a truncated copy cannot match by
    // accident.
    d.target.name = 0x1122334455667788ull;
    d.scale_x = 0.5f;
    d.requested_mip_levels = 3;
    context.alloc(&d.target.resource);
    const u32 handle = d.target.resource.handle;
    EXPECT_EQ(type(handle), 2u);
    context.dealloc(&d.target.resource);
    EXPECT_EQ(d.target.resource.handle, NONE);

    RawBufferDescription raw = {};
    // The handle is written by hand: type 7 shifted by 26 is 0x1C000000, plus index 5.
    raw.resource = {RenderResource::RAW_BUFFER, 0x1C000005};
    context.dealloc(&raw.resource);

    std::vector<Record> r = records_of(context);
    ASSERT_EQ(r.size(), 3u);
    // Allocation and release both store the whole 120-byte dependent description. The release
    // record still holds the handle, although the description now reads NONE, so the copy is taken
    // before the handle is cleared.
    for (const Record &alloc_or_release : {r[0], r[1]}) {
        ASSERT_EQ(alloc_or_release.payload.size(), 120u);
        EXPECT_EQ(alloc_or_release.at<u32>(4), handle);
        EXPECT_EQ(alloc_or_release.at<u32>(20), 640u);
        EXPECT_EQ(alloc_or_release.at<u64>(40), 0x1122334455667788ull);
        EXPECT_EQ(alloc_or_release.at<float>(104), 0.5f);
        EXPECT_EQ(alloc_or_release.at<u32>(116), 3u);
    }
    EXPECT_EQ(r[1].kind, RESOURCE_DEALLOC_RENDER_TARGET);
    EXPECT_EQ(r[2].kind, RESOURCE_DEALLOC_RAW_BUFFER);
    // A raw buffer's release needs just the 8-byte head, with the type at offset 0 and the handle
    // at offset 4.
    ASSERT_EQ(r[2].payload.size(), 8u);
    EXPECT_EQ(r[2].at<u32>(0), u32(RenderResource::RAW_BUFFER));
    EXPECT_EQ(r[2].at<u32>(4), 0x1C000005u);
}

TEST_F(RenderResourceContextTest, BufferRecordsResolveTheirDataPointer) {
    Array<u32> vertices(allocator);
    // One element gives the array a real data pointer, which sets this case apart from the null
    // container.
    vertices.push_back(7);
    u8 indices[6] = {};
    struct Case {
        u32 type, source_kind;
        const void *source;
        u64 resolved;
    };
    // A container source is resolved to the address of its elements, a pointer source is used as
    // it is, and a null container becomes 0. The expected addresses are taken here, so vertices
    // must not grow afterwards.
    const Case cases[] = {
        {RenderResource::VERTEX_BUFFER, BUFFER_SOURCE_CONTAINER, nullptr, 0},
        {RenderResource::VERTEX_BUFFER, BUFFER_SOURCE_CONTAINER, &vertices, u64(vertices.data())},
        {RenderResource::VERTEX_BUFFER, BUFFER_SOURCE_POINTER, indices, u64(indices)},
        {RenderResource::INDEX_BUFFER, BUFFER_SOURCE_CONTAINER, nullptr, 0},
        {RenderResource::INDEX_BUFFER, BUFFER_SOURCE_POINTER, indices, u64(indices)},
    };
    for (const Case &c : cases) {
        VertexBufferDescription vb = {};
        vb.resource.type = RenderResource::VERTEX_BUFFER;
        vb.vertex_count = 3;
        vb.stride = 12;
        vb.data_source_kind = c.source_kind;
        vb.data_source = c.source;
        vb.bind_flags = 9;
        IndexBufferDescription ib = {};
        ib.resource.type = RenderResource::INDEX_BUFFER;
        ib.index_count = 6;
        ib.data_source_kind = c.source_kind;
        ib.data_source = c.source;
        const bool vertex = c.type == RenderResource::VERTEX_BUFFER;
        RenderResource *d = vertex ? &vb.resource : &ib.resource;
        context.alloc(d);
        // free and &vertices are just recognizable values for the record; the test reads them back
        // and never makes the call.
        context.alloc_with_callback(d, {reinterpret_cast<void (*)(void *)>(&free), &vertices});
    }
    std::vector<Record> r = records_of(context);
    ASSERT_EQ(r.size(), 10u);
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        const bool vertex = cases[i].type == RenderResource::VERTEX_BUFFER;
        // The description comes first, 48 bytes for a vertex buffer and 40 for an index buffer,
        // and the resolved pointer follows it. The callback variant adds a function and an
        // argument of 8 bytes each, so a vertex record grows from 56 to 72 bytes.
        const u32 head = vertex ? 48 : 40;
        // Each case recorded two entries in a row, so case 2 owns records 4 and 5.
        const Record &plain = r[2 * i], &with_callback = r[2 * i + 1];
        EXPECT_EQ(plain.kind, vertex ? 0u : 4u);
        EXPECT_EQ(with_callback.kind, vertex ? 19u : 20u);
        ASSERT_EQ(plain.payload.size(), head + 8);
        ASSERT_EQ(with_callback.payload.size(), head + 24);
        EXPECT_EQ(plain.at<u64>(head), cases[i].resolved);
        EXPECT_EQ(with_callback.at<u64>(head), cases[i].resolved);
        EXPECT_EQ(with_callback.at<u64>(head + 8), u64(&free));
        EXPECT_EQ(with_callback.at<u64>(head + 16), u64(&vertices));
        EXPECT_EQ(plain.at<u32>(16), vertex ? 3u : 6u);
        if (vertex) {
            EXPECT_EQ(plain.at<u32>(20), 12u);
            EXPECT_EQ(plain.at<u32>(40), 9u);
        }
    }
}

TEST_F(RenderResourceContextTest, TextureRecordsListTheirSurfacesAfterTheHead) {
    u8 s0[4], s1[4], s2[4];
    TextureDescription t(allocator);
    t.format = 21;
    t.width = 64;
    t.height = 32;
    t.mip_levels = 3;
    t.name = 0xABCDEF0123456789ull;
    for (u8 *s : {s0, s1, s2})
        t.surfaces.push_back(s);
    // The flag makes alloc put the streaming bit into the handle, without disturbing the type and
    // index checked below.
    t.streaming = 1;
    context.alloc(&t.resource);
    EXPECT_EQ(t.resource.handle & STREAMING_BIT, STREAMING_BIT);
    EXPECT_EQ(type(t.resource.handle), 16u);
    EXPECT_EQ(index(t.resource.handle), 0u);

    TextureReallocRequest request = {};
    request.type = RenderResource::TEXTURE;
    request.streamer_data[0] = 0x5A;
    // Changed after the first record was made: that record must keep its three surfaces, while the
    // realloc record shows the new width and two surfaces.
    t.width = 128;
    t.surfaces.pop_back();
    context.realloc(request, &t.resource);

    std::vector<Record> r = records_of(context);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, RESOURCE_ALLOC_TEXTURE);
    // The 56-byte head is followed by one 8-byte address per surface, 80 bytes in total. Just the
    // addresses are stored, so the surface memory must stay valid until the record has been
    // executed.
    ASSERT_EQ(r[0].payload.size(), 56u + 3 * 8);
    EXPECT_EQ(r[0].at<u32>(4), t.resource.handle);
    EXPECT_EQ(r[0].at<u32>(8), 21u);
    EXPECT_EQ(r[0].at<u32>(24), 32u);
    EXPECT_EQ(r[0].at<u64>(40), 0xABCDEF0123456789ull);
    EXPECT_EQ(r[0].at<u32>(48), 3u);
    // Offset 52 says where the surface list begins, counted from the start of the payload.
    EXPECT_EQ(r[0].at<u32>(52), 56u);
    EXPECT_EQ(r[0].at<u64>(56), u64(s0));
    EXPECT_EQ(r[0].at<u64>(72), u64(s2));

    EXPECT_EQ(r[1].kind, RESOURCE_REALLOC_TEXTURE);
    // The 48-byte request precedes the texture head, which moves the head's fields by 48: the
    // count from 48 to 96, the list offset from 52 to 100. The list itself starts at 48 + 56 =
    // 104.
    ASSERT_EQ(r[1].payload.size(), 104u + 2 * 8);
    EXPECT_EQ(r[1].at<u8>(4), 0x5A);
    EXPECT_EQ(r[1].at<u32>(48 + 4), t.resource.handle) << "the handle stays";
    EXPECT_EQ(r[1].at<u32>(48 + 20), 128u);
    EXPECT_EQ(r[1].at<u32>(96), 2u);
    EXPECT_EQ(r[1].at<u32>(100), 104u);
    EXPECT_EQ(r[1].at<u64>(104), u64(s0));
    EXPECT_EQ(r[1].at<u64>(112), u64(s1));
}

TEST_F(RenderResourceContextTest, UnsupportedTypesEndTheProcessNamingTheFunction) {
    struct Case {
        const char *function;
        u32 type;
    };
    std::vector<Case> cases = {{"alloc", 8},    {"alloc", 12},  {"alloc", 63},  {"dealloc", 8},
                               {"dealloc", 12}, {"realloc", 1}, {"realloc", 10}};
    // Callbacks are supported for vertex and index buffers alone, so the other eleven types from 0
    // to 12 join the list.
    for (u32 type = 0; type <= 12; ++type)
        if (type != RenderResource::VERTEX_BUFFER && type != RenderResource::INDEX_BUFFER)
            cases.push_back({"alloc_with_callback", type});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.function << " of type " << c.type);
        // A fresh capture for each case keeps the count of reports at one.
        CrashCapture crash;
        DependentRenderTargetDescription d = {}; // large enough for every type's head
        d.target.resource.type = c.type;
        TextureReallocRequest request = {};
        request.type = c.type;
        // The name selects the call below and is also searched for in the report, so it must match
        // the method's real name.
        const std::string function = c.function;
        crash.exit_code_of([&] {
            if (function == "alloc") context.alloc(&d.target.resource);
            if (function == "dealloc") context.dealloc(&d.target.resource);
            if (function == "realloc") context.realloc(request, &d.target.resource);
            if (function == "alloc_with_callback") context.alloc_with_callback(&d.target.resource, {});
        });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_EQ(crash.reports[0].kind, u32(CRASH_KIND_ASSERTION));
        EXPECT_EQ(crash.reports[0].message, "Not Implemented for type: '" + std::to_string(c.type) + "'");
        EXPECT_THAT(crash.reports[0].details,
                    HasSubstr("At `runtime/engine/renderer/resources/render_resource_context:"));
        EXPECT_THAT(crash.reports[0].details,
                    HasSubstr("` in function `tarrowen::RenderResourceContext::" + function + "`\n"));
    }
    // The type is rejected before anything is written or a handle is taken, so a refused request
    // leaves no trace in either.
    EXPECT_EQ(context.stream.size, 0u);
    EXPECT_EQ(handles.next_index, 0u) << "no handle for a request that cannot be made";
}

TEST_F(RenderResourceContextTest, RecordingWaitsWhileTheRenderThreadHoldsTheContext) {
    context.event.reset(); // submitted
    std::atomic<bool> recorded{false};
    ConstantBufferDescription cb = {};
    cb.resource.type = RenderResource::CONSTANT_BUFFER;
    // The thread uses cb and context by reference, so it must be joined before the test ends.
    std::thread recorder([&] {
        context.alloc(&cb.resource);
        recorded = true;
    });
    // Gives the recorder time to reach the wait; a late start would leave both checks below true
    // as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(recorded.load());
    EXPECT_EQ(context.stream.size, 0u);
    context.event.set(); // executed
    recorder.join();
    EXPECT_TRUE(recorded.load());
    // Exactly one record: the blocked call resumes and completes once, without being lost or
    // repeated.
    EXPECT_THAT(kinds_of(context), ElementsAre(u32(RESOURCE_ALLOC_CONSTANT_BUFFER)));
}

TEST_F(RenderResourceContextTest, ScratchMemoryLivesUntilReset) {
    ResourceContextAllocator &scratch = context.scratch();
    const u64 empty_total = scratch.total_size();
    void *a = scratch.allocate(100, 16).pointer;
    void *b = scratch.allocate(200, 8).pointer;
    void *c = scratch.allocate(50, 8).pointer;
    // The total counts the list of blocks too, at 8 bytes per reserved slot. It is computed after
    // the allocations because they may have enlarged the list.
    const u64 list_room = 8 * u64(scratch.blocks.capacity());
    // 100 + 200 + 50 = 350 bytes of blocks; giving back b returns its 200 and leaves 150, with a
    // and c still in order.
    EXPECT_EQ(scratch.total_size(), 350 + list_room);
    EXPECT_EQ(scratch.deallocate(b), 200u);
    EXPECT_THAT(std::vector<void *>(scratch.blocks.begin(), scratch.blocks.end()), ElementsAre(a, c));
    EXPECT_EQ(scratch.total_size(), 150 + list_room);

    context.reset();
    EXPECT_TRUE(scratch.blocks.empty());
    // Reset returned the remaining blocks to the backing allocator, so pointers into scratch
    // memory are dead from here on.
    EXPECT_EQ(allocator.blocks.count(a) + allocator.blocks.count(c), 0u);
    // The emptied list keeps its reserved slots, which are all that is still counted.
    EXPECT_EQ(scratch.total_size(), list_room) << "a reused context reports only what it holds";
    EXPECT_GE(scratch.total_size(), empty_total);
}

TEST_F(RenderResourceContextTest, PooledContextGivesItsBlockBackAtReset) {
    RpsDataPool pool(allocator);
    // Declared after the pool and therefore destroyed before it, as the context draws its stream
    // block from there.
    RenderResourceContext pooled({&allocator, &allocator}, handles, &pool);
    EXPECT_EQ(pooled.stream.capacity, 10240u);
    // Kept for comparing addresses later; it is not read through once the block has gone back.
    void *block = pooled.stream.data;
    ConstantBufferDescription cb = {};
    cb.resource.type = RenderResource::CONSTANT_BUFFER;
    pooled.alloc(&cb.resource);
    pooled.dealloc(&cb.resource);
    pooled.reset();
    // A pooled context holds no block after reset and fetches one again with its next record.
    EXPECT_EQ(pooled.stream.capacity, 0u);
    EXPECT_EQ(handles.free_list.size(), 1u);
    pooled.alloc(&cb.resource);
    // The pool hands out the block it just got back instead of allocating another.
    EXPECT_EQ(pooled.stream.data, block);
    // The handle follows the same path: index 0 went to the free list at reset and returns as
    // generation 1, with type 4 for a constant buffer.
    EXPECT_EQ(split(cb.resource.handle), (Handle{0, 1, 4}));
}

} // namespace
