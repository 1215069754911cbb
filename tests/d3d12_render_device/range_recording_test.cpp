#include "d3d12_render_device/device/d3d12_command_list_factory.h"
#include "d3d12_render_device/device/d3d12_command_list_set.h"
#include "d3d12_render_device/device/d3d12_modifier_types.h"
#include "d3d12_render_device/device/d3d12_parallel_dispatcher.h"
#include "d3d12_render_device/device/d3d12_state_tracker.h"
#include "d3d12_render_device/fake_command_list.h"
#include "d3d12_render_device/range_recording_fixture.h"
#include "d3d12_render_device/recording_queue.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_names.h"
#include "support/crash_capture.h"

#include <algorithm>
#include <string>

namespace tarrowen {
namespace {

using test::FakeCommandList;

// A recording state over a fake list, its tracker and dynamic table as a range would set them.
class RangeRecordingTest : public test::RangeRecordingFixture {
protected:
    void SetUp() override {
        RangeRecordingFixture::SetUp();
        if (HasFatalFailure()) return;
        Allocator &a = memory_globals::default_allocator();
        state = std::make_unique<RecordingState>(a, *device);
        set = std::make_unique<CommandListSet>(a);
        table = std::make_unique<DynamicResourceTable>(a);
        // The table is sized from the device's slots, so this comes after the base SetUp has
        // allocated the resources.
        table->reset(device->resources->virtual_slots);
        // The state gets plain pointers to the set, its tracker, the table and the list; the
        // fixture owns them and must keep them alive as long as the state.
        state->lists = set.get();
        state->tracker = &set->tracker;
        state->dynamic_table = table.get();
        state->list = &list;
        // Neither this nor the viewport reaches the list yet: both wait in the state until a draw
        // needs them. The tests that expect an empty call list after a refused draw rely on that.
        state->set_render_target(0, target.resource.handle, 0, 0);
        const RecordingViewport whole = {0, 0, 1, 1, 0, 1};
        state->set_viewports(nullptr, 1, &whole);
    }
    void TearDown() override {
        // The state goes first because it points into the other two.
        state.reset();
        set.reset();
        table.reset();
        RangeRecordingFixture::TearDown();
    }
    u32 count(const std::string &call) const {
        // Matches the whole name, so "DrawInstanced" does not count "DrawIndexedInstanced".
        return u32(std::count(list.calls.begin(), list.calls.end(), call));
    }

    FakeCommandList list;
    std::unique_ptr<RecordingState> state;
    std::unique_ptr<CommandListSet> set;
    std::unique_ptr<DynamicResourceTable> table;
};

TEST_F(RangeRecordingTest, a_draw_without_primitives_makes_no_call) {
    // The vertex count is still 6, so it is the primitive count of 0 alone that makes the draw
    // fall away.
    const std::vector<u8> b =
        batch(0, 0, 0, 6, {{5, vertex_buffer.resource.handle}, {9, declaration.handle}});
    EXPECT_FALSE(state->draw(&list, b.data(), 0));
    EXPECT_TRUE(list.calls.empty());
    EXPECT_TRUE(list.root_arguments.empty());
}

TEST_F(RangeRecordingTest, two_equal_draws_set_the_pipeline_and_the_targets_once) {
    const std::vector<u8> b = quad(1, {1, 0, 0, 1});
    ASSERT_TRUE(state->draw(&list, b.data(), 0));
    // The same bytes again: state that already stands on the list is not set a second time, but
    // the draw itself still goes out, hence 1 for the setters and 2 for the draws.
    ASSERT_TRUE(state->draw(&list, b.data(), 0));
    EXPECT_EQ(count("SetPipelineState"), 1u);
    EXPECT_EQ(count("OMSetRenderTargets"), 1u);
    EXPECT_EQ(count("SetGraphicsRootSignature"), 1u);
    EXPECT_EQ(count("IASetVertexBuffers"), 1u);
    EXPECT_EQ(count("IASetPrimitiveTopology"), 1u);
    EXPECT_EQ(count("DrawInstanced"), 2u);
    // The targets reach the list before the pipeline that is made for their formats.
    const auto at = [&](const char *c) { return std::find(list.calls.begin(), list.calls.end(), c); };
    EXPECT_LT(at("OMSetRenderTargets"), at("SetPipelineState"));
    EXPECT_LT(at("SetPipelineState"), at("DrawInstanced"));
}

TEST_F(RangeRecordingTest, indexed_draws_count_their_indices_by_primitive_type) {
    // Ten primitives of type 2 share their vertices as a strip, 10 + 2 = 12 indices; type 0 takes
    // three each, 30; type 1 takes two each, 20. The record's vertex count is 0, so the numbers
    // can come from the primitives only.
    struct Case {
        u32 type, primitives, indices;
    } cases[] = {{2, 10, 12}, {0, 10, 30}, {1, 10, 20}};
    for (const Case &c : cases) {
        // Clears the draw counts but not the calls: each comparison sees one draw, while the call
        // counts after the loop cover all three.
        list.draws.clear();
        const std::vector<u8> b = batch(
            c.type, 0, c.primitives, 0,
            {{5, vertex_buffer.resource.handle}, {6, index_buffer.resource.handle}, {9, declaration.handle}});
        ASSERT_TRUE(state->draw(&list, b.data(), 0)) << c.type;
        EXPECT_EQ(list.draws, (std::vector<UINT>{c.indices})) << c.type;
    }
    // The index buffer is set once: its address did not change.
    EXPECT_EQ(count("IASetIndexBuffer"), 1u);
    // The draws add up over the three cases, one each.
    EXPECT_EQ(count("DrawIndexedInstanced"), 3u);
}

TEST_F(RangeRecordingTest, draws_the_shader_cannot_make_are_skipped_with_an_error) {
    // The key selects the pass. The fixture's shader has passes 0 and 1, so key 5 asks for one
    // that does not exist, and key 1 reaches the pass marked unusable below.
    struct Case {
        const char *what;
        std::vector<Stream> streams;
        u64 key;
        const char *message;
    } cases[] = {
        {"no declaration", {{5, vertex_buffer.resource.handle}}, 0, "names no vertex declaration"},
        {"no such pass", {{5, vertex_buffer.resource.handle}, {9, declaration.handle}}, 5, "has no pass 5"},
        {"unusable pass",
         {{5, vertex_buffer.resource.handle}, {9, declaration.handle}},
         1,
         "no root signature"},
    };
    // Touches the last case alone, since the others do not draw with pass 1.
    pass(1).usable = 0;
    for (const Case &c : cases) {
        const std::vector<u8> b = batch(0, 0, 2, 6, c.streams);
        EXPECT_FALSE(state->draw(&list, b.data(), c.key)) << c.what;
        EXPECT_TRUE(log->contains(c.message)) << c.what;
    }
    pass(1).usable = 1;
    // Checked after the three cases together: a refused draw leaves no half-set state behind on
    // the list.
    EXPECT_TRUE(list.calls.empty());
}

// A damaged shader the readers let through is refused by the driver only when its pipeline is made,
// which ends the process: the report names the material, mesh, unit, shader and pass of that draw.
TEST_F(RangeRecordingTest, a_pipeline_the_driver_refuses_ends_the_process_naming_the_draw) {
    const std::string material = "materials/cracked", mesh = "crate_mesh", unit = "units/crate",
                      shader_name = "shaders/cracked";
    // The record and the shader object carry hashes only. Remembering the names is what lets the
    // report print them as text.
    for (const std::string *n : {&material, &mesh, &unit, &shader_name})
        id_names::remember(n->c_str(), u32(n->size()));
    shader_object().word = IdString32(shader_name.c_str()).id();
    // A pixel program cut short: its container no longer holds the sizes it states.
    D3D12ShaderPass &p = pass(1);
    // Kept so that the pass can be put back after the crash; the bytes themselves are not changed,
    // just the stated size.
    const D3D12ShaderPass::Bytecode pixel = p.bytecode[D3D12ShaderPass::PIXEL];
    p.bytecode[D3D12ShaderPass::PIXEL].size = pixel.size / 2;
    // Recomputed whenever the bytecode changes, here and again after the restore, so the hashes
    // belong to the program the pass holds.
    p.compute_hashes();
    std::vector<u8> b = quad(1, {1, 0, 0, 1});
    const u64 unit_id = IdString64(unit.c_str()).id();
    const u32 mesh_id = IdString32(mesh.c_str()).id(), material_id = IdString32(material.c_str()).id();
    // Writes the tags straight into the finished record: 8 bytes for the unit, 4 each for mesh and
    // material. quad() leaves them without a name.
    memcpy(b.data() + DRAW_RESOURCE_TAG, &unit_id, 8);
    memcpy(b.data() + DRAW_OBJECT_TAG, &mesh_id, 4);
    memcpy(b.data() + DRAW_BATCH_TAG, &material_id, 4);

    Allocator &a = memory_globals::default_allocator();
    // A context is made only if the thread has none, and only then shut down again below, so one
    // that was there before stays.
    const bool own_context = !error_context::has_thread_error_context();
    if (own_context) error_context::make_thread_error_context(a);
    logging::add_error_decorator(error_context::print_error_context, nullptr);
    test::CrashCapture crash;
    // As the crash report does: the message with the error decorators' sections.
    error_handler::crash_services().write_report = [](u32, const char *message, const char *, void **, u32,
                                                      void *) { logging::log_error("Crash", message); };
    // Key 1 picks the damaged pass. The capture turns the end of the process into an exit code, so
    // the test carries on and can undo its changes.
    const u32 code = crash.exit_code_of([&] { state->draw(&list, b.data(), 1); });
    // Decorator, context and bytecode are put back before the first ASSERT, which would otherwise
    // leave the function with them still changed.
    logging::remove_error_decorator(error_context::print_error_context);
    if (own_context) error_context::shutdown_thread(a);
    p.bytecode[D3D12ShaderPass::PIXEL] = pixel;
    p.compute_hashes();

    EXPECT_NE(code, 0u);
    // 2147942487 is 0x80070057 written in decimal.
    ASSERT_TRUE(log->contains("HRESULT: 2147942487 = E_INVALIDARG")) << log->text;
    // The message alone (what the terminal shows) names the draw too.
    const std::string message = "The pipeline of shader " + shader_name + " pass 1 drawing material " +
                                material + " of mesh " + mesh + " in " + unit +
                                " was refused. HRESULT: 2147942487 = E_INVALIDARG";
    EXPECT_TRUE(log->contains(message)) << message << "\n" << log->text;
    for (const std::string &entry : {"Material:\t" + material, "Mesh:\t" + mesh, "Resource:\t" + unit,
                                     "Shader:\t" + shader_name, std::string("Shader pass:\t1")})
        EXPECT_TRUE(log->contains(entry.c_str())) << entry << "\n" << log->text;
    // The refusal comes while the pipeline is being made, so there is none to set on the list.
    EXPECT_EQ(count("SetPipelineState"), 0u);
}

// A shader library's template may come without programs: its pass must never reach the driver as
// a pipeline without a vertex stage, and the shader is named once, not at every draw.
TEST_F(RangeRecordingTest, a_pass_without_a_vertex_program_is_reported_once_and_never_drawn) {
    d3d12_resource_context &c = *device->resources;
    // Hides the fixture's member of the same name, so the fixture's own shader keeps its two
    // complete passes.
    test::PassRecords records;
    records.pass();                                                // nothing at all
    records.stage(records.pass(), ShaderPassProgram::STAGE_PIXEL); // a pixel program alone
    const RenderResource programless = {RenderResource::SHADER, (10u << 26) | 3950};
    const std::string message = "Shader #ID[00000bad] has a pass without a vertex program";
    // Emptied before the shader is allocated, so the search below counts the message whether it is
    // logged at allocation or at the first draw.
    log->text.clear();
    c.alloc_shader(programless, records.list(), 0xbad);
    const RenderResource kept = shader;
    // batch() reads the handle from this member, so swapping it is enough to aim the draws at the
    // other shader.
    shader = programless;
    // Draws with both passes twice, so a report made per draw or per pass would show up more than
    // once.
    for (u64 key : {0, 1, 0, 1}) {
        const std::vector<u8> b =
            batch(0, 0, 2, 6, {{5, vertex_buffer.resource.handle}, {9, declaration.handle}});
        EXPECT_FALSE(state->draw(&list, b.data(), key)) << key;
    }
    // Restored before the other shader is released, as TearDown deallocates whatever the member
    // names.
    shader = kept;
    c.dealloc(programless);
    EXPECT_TRUE(list.calls.empty());
    // One hit, and no second one when the search goes on a character later, means the message was
    // logged exactly once.
    const size_t first = log->text.find(message);
    EXPECT_NE(first, std::string::npos) << log->text;
    EXPECT_EQ(log->text.find(message, first + 1), std::string::npos) << log->text;
    // The general error for a skipped draw must stay away as well, or the log would still grow
    // with every draw.
    EXPECT_EQ(log->text.find("skipped"), std::string::npos) << log->text;
}

TEST_F(RangeRecordingTest, markers_make_no_call_unless_markers_are_on) {
    Commands commands;
    const char *name = "shadow pass";
    // Begin and end are each put in an entry of their own, so neither kind may reach the list.
    for (u32 flag : {u32(MARKER_BEGIN), u32(MARKER_END)}) {
        const u32 start = commands.context.stream.size;
        commands.context.marker(name, flag);
        commands.entry(0, start, COMMAND_ENTRY_SINGLE);
    }
    state->record_range(commands.context.entries.size(), commands.context.entries.data());
    EXPECT_TRUE(list.calls.empty());
}

TEST_F(RangeRecordingTest, a_pre_pass_update_the_ring_cannot_hold_goes_through_an_intermediate_or_is_logged) {
    // An update of a buffer larger than the upload ring goes through an intermediate buffer;
    // without any, the lost update is logged.
    D3D12UploadRingBuffer &ring = *thread_upload_ring();
    VertexBufferDescription big = vertex_buffer;
    big.resource.handle = (5u << 26) | 3907;
    // One vertex more than the ring can hold: with a ring of 1200 bytes this gives 101 vertices,
    // 1212 bytes.
    big.vertex_count = ring.size / 12 + 1;
    device->resources->alloc(big.resource);
    std::vector<float> data(3 * big.vertex_count, 0.5f);
    Commands c;
    // The record holds a pointer to the data, not the data, so the vector must outlive both rounds
    // of the loop.
    const VertexBufferUpdateRecord update = {big, data.data()};
    std::vector<u8> p(sizeof update);
    memcpy(p.data(), &update, sizeof update);
    c.single(0, RENDER_COMMAND_UPDATE_VERTEX_BUFFER, p, COMMAND_ENTRY_UPDATE);
    RangeSummary summary(memory_globals::default_allocator());
    // The round with intermediates has to come first. The log keeps its text, so after the other
    // round the message would be found in both.
    for (bool with_intermediates : {true, false}) {
        D3D12UploadBatch batch(memory_globals::default_allocator(), &ring,
                               with_intermediates ? memory_services()->intermediates : nullptr, false);
        pre_parallel_dispatch_record(summary, *state, c.context.entries[0], batch);
        EXPECT_EQ(batch.buffer_copies.size(), with_intermediates ? 1u : 0u);
        EXPECT_EQ(log->contains("lost: the upload buffers had no room"), !with_intermediates);
        // The round without intermediates has gathered no copy, so there is nothing to submit.
        if (with_intermediates) device->resources->submit(batch, "pre-pass test");
    }
    // The copy may still be running on the GPU, so the buffer is released only after the wait.
    device->wait_for_gpu_idle();
    device->resources->dealloc(big.resource);
}

// The size of a range is a tenth of the entries rounded up, but at least 64, or the whole number
// where there are fewer. 1000 entries give 100 a range; 1001 give 101, and the tenth range is then
// the short one. No entries give no ranges.
TEST(ParallelDispatcherSplit, ranges_hold_at_least_64_entries_and_number_at_most_ten) {
    struct Case {
        u32 entries, per, ranges;
    } cases[] = {{0, 0, 0},    {1, 1, 1},     {63, 63, 1},     {64, 64, 1},
                 {100, 64, 2}, {640, 64, 10}, {1000, 100, 10}, {1001, 101, 10}};
    for (const Case &c : cases) {
        EXPECT_EQ(ParallelDispatcher::entries_per_range(c.entries), c.per) << c.entries;
        EXPECT_EQ(ParallelDispatcher::range_count(c.entries), c.ranges) << c.entries;
    }
}

// Dispatches through the device with the three queues replaced by recording ones.
class DispatchTest : public test::RangeRecordingFixture {
protected:
    // Called after a test's uploads, so that the log starts with the dispatch. Each wrapper keeps
    // the queue it replaces, and the slot is the device's own pointer, so what the device submits
    // from here on passes through the wrapper.
    void install_queues() {
        for (u32 q = 0; q < 3; ++q) {
            ID3D12CommandQueue **slot = queue_slots()[q];
            queues.push_back(std::make_unique<test::RecordingQueue>(*slot, NAMES[q], queue_log));
            *slot = queues.back().get();
        }
    }
    // The device gets its own queues back before the wrappers are destroyed, or it would be left
    // pointing at freed objects. Without installed queues the loop does nothing, so TearDown may
    // call this again. It also empties the log, which must therefore be compared first.
    void restore_queues() {
        for (u32 q = 0; q < queues.size(); ++q)
            *queue_slots()[q] = queues[q]->real;
        queues.clear();
        queue_log.clear();
    }
    void TearDown() override {
        // Comes before the base TearDown so that the resources are released with the real queues
        // in place.
        restore_queues();
        RangeRecordingFixture::TearDown();
    }
    static std::vector<ID3D12CommandQueue **> queue_slots() {
        // The order matches NAMES, and the fence test's payload numbers the queues the same way: 0
        // is graphics, 1 is compute.
        return {&device->direct_queue, &device->compute_queue, &device->copy_queue};
    }
    // The order of the contexts matters: where two entries have the same key, the one of the
    // earlier context is drawn first.
    void dispatch(std::vector<Commands *> contexts) {
        std::vector<RenderContext *> list;
        for (Commands *c : contexts)
            list.push_back(&c->context);
        device->dispatch_render_contexts(u32(list.size()), list.data());
    }
    static inline const char *const NAMES[3] = {"graphics", "compute", "copy"};
    std::vector<std::string> queue_log;
    std::vector<std::unique_ptr<test::RecordingQueue>> queues;
};

// Colour i goes with quad i. The components are just 0 or 1, so they come back as exactly 0 or 255
// and the pixels can be compared without a tolerance.
const std::vector<float> COLOURS[8] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1},
                                       {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};

TEST_F(DispatchTest, contexts_without_entries_record_and_submit_nothing) {
    install_queues();
    Commands a, b;
    // Compared as a difference, since the dispatcher counts over its whole life.
    const u32 before = device->dispatcher->dispatches;
    dispatch({});
    dispatch({&a, &b});
    EXPECT_EQ(device->dispatcher->dispatches, before);
    EXPECT_TRUE(queue_log.empty());
}

TEST_F(DispatchTest, two_contexts_of_four_draws_reach_the_pixels_in_key_order) {
    // Keys interleave the contexts; key 50 is in both, and the first context's draw goes first.
    Commands a, b;
    a.target(0, target.resource.handle, true);
    // In key order the quads come as 0, 1, 2, 3, 4, 5, 7, 6: key 60 of the second context holds
    // quad 7, and key 70 of the first holds quad 6.
    const u64 keys_a[4] = {10, 30, 50, 70}, keys_b[4] = {20, 40, 50, 60};
    for (u32 i = 0; i < 4; ++i) {
        a.draw(keys_a[i], quad(2 * i, COLOURS[2 * i]));
        b.draw(keys_b[i], quad(2 * i + 1, COLOURS[2 * i + 1]));
    }
    install_queues();
    dispatch({&a, &b});
    // No updates, no fences: the target's transition list and the recorded list go to the graphics
    // queue in one call.
    EXPECT_EQ(queue_log, (std::vector<std::string>{"graphics execute 2"}));

    // The same draws by hand, in key order: the last quad covering a pixel gives its colour.
    struct Draw {
        u64 key;
        u32 quad;
    };
    std::vector<Draw> order;
    for (u32 i = 0; i < 4; ++i)
        order.push_back({keys_a[i], 2 * i});
    for (u32 i = 0; i < 4; ++i)
        order.push_back({keys_b[i], 2 * i + 1});
    // The sort must be stable. The first context's draws were pushed first, so for key 50 its quad
    // 4 stays ahead of quad 5.
    std::stable_sort(order.begin(), order.end(), [](const Draw &x, const Draw &y) { return x.key < y.key; });
    const std::vector<std::vector<int>> pixels = read_target();
    ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
    // Samples the centre of each 8 x 8 cell. The quads' edges are multiples of 8, so no sample
    // lies near one and the rules for edge pixels do not matter.
    for (u32 y = 4; y < SIZE; y += 8)
        for (u32 x = 4; x < SIZE; x += 8) {
            std::vector<int> expected = {0, 0, 0, 0};
            // No break at the first hit, as later draws cover earlier ones. Pixel (12, 44) lies in
            // quads 0, 4 and 5, so it must be {0, 255, 255, 255} from quad 5, which holds only if
            // the tie at key 50 went the right way.
            for (const Draw &d : order) {
                const Rect &r = quads[d.quad];
                if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
                const std::vector<float> &c = COLOURS[d.quad];
                expected = {int(c[0] * 255), int(c[1] * 255), int(c[2] * 255), int(c[3] * 255)};
            }
            EXPECT_EQ(pixels[y * SIZE + x], expected) << x << ", " << y;
        }
}

TEST_F(DispatchTest, draws_a_render_context_records_for_a_shader_reach_the_pixels) {
    // As a mesh batch records itself: the shader's pass keys the entry, the constants ride along.
    ShaderPassRecord pass_record = {};
    pass_record.draw_sort_key[0] = u64(5) << 40; // pass 0
    pass_record.layer_sort[0] = 2;
    // The shader record and the constants refer to the locals around them by pointer, so those
    // stay in scope until the dispatch is done.
    const ShaderRecord record = {shader, 1, 0, &pass_record};
    const std::vector<u8> colour = block({0, 0, 1, 1});
    const ShaderConstantLayout layout = {u32(colour.size())};
    const ShaderConstantData constants = {&layout, colour.data()};
    BatchDescription b = {};
    b.resources[0] = vertex_buffer.resource;
    b.resources[1] = declaration;
    b.resource_count = 2;
    // Vertex 12 is the start of quad 2, which covers 16 to 48 in both directions.
    b.first_vertex = 6 * 2;
    b.primitive_count = 2;
    b.vertex_count = 6;
    b.instance_count = 1;
    Commands c;
    c.target(0, target.resource.handle, true);
    ASSERT_NE(c.context.render(b, {&record, &constants}, 0, 0, 0.0f), nullptr);
    dispatch({&c});
    const std::vector<std::vector<int>> pixels = read_target();
    ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
    EXPECT_EQ(pixels[32 * SIZE + 32], (std::vector<int>{0, 0, 255, 255})); // inside quad 2
    // Lies outside quad 2, so it still shows the clear.
    EXPECT_EQ(pixels[4 * SIZE + 4], (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(DispatchTest, a_later_range_starts_with_the_targets_viewports_and_dynamic_data_of_the_earlier) {
    // 100 entries make ranges of 64 and 36. The target, viewport, scissor and a per-frame vertex
    // buffer's data are given in range 0 only; range 1's last draw uses all of them. Recorded on
    // the calling thread, then by jobs on three workers.
    for (u32 workers : {0u, 3u}) {
        // The manager, the pool and the jobs are declared in the order in which each needs the one
        // before, so they are destroyed in the reverse order.
        ThreadManager threads(memory_globals::default_allocator(), "main");
        std::unique_ptr<ThreadPool> pool;
        std::unique_ptr<JobManager> jobs;
        if (workers) {
            pool = std::make_unique<ThreadPool>(workers, threads);
            jobs = std::make_unique<JobManager>(*pool);
        }
        // Null without workers, which makes the dispatcher record on the calling thread.
        device->dispatcher->jobs = jobs.get();
        Commands c;
        c.target(0, target.resource.handle, true);
        std::vector<float> left_half;
        append_quad(left_half, {0, 0, 32, 64});
        // The update's key 1 puts it before the draws, in range 0, while the draw that reads the
        // data is entry 99.
        c.frame_vertices(1, frame_vertices, left_half);
        c.draw(2, quad(0, COLOURS[0]));
        // These 96 draws have no primitives and so change no pixel; they just fill up the entries.
        // With the target, the update and the two real draws that makes 100.
        for (u32 i = 3; i < 99; ++i)
            c.draw(i, batch(0, 0, 0, 6, {{5, vertex_buffer.resource.handle}, {9, declaration.handle}}));
        c.draw(99,
               batch(0, 0, 2, 6, {{5, frame_vertices.resource.handle}, {9, declaration.handle}}, COLOURS[1]));
        ASSERT_EQ(c.context.entries.size(), 100u);
        dispatch({&c});
        // Taken back before the job manager goes out of scope at the end of this round.
        device->dispatcher->jobs = nullptr;
        const std::vector<std::vector<int>> pixels = read_target();
        ASSERT_EQ(pixels.size(), size_t(SIZE * SIZE));
        // x = 8 lies in the left half drawn by range 1 and is green; x = 56 keeps the red of range
        // 0. A lost target, viewport or buffer would leave the first pixel red, and a wrong
        // rectangle could spoil the second.
        EXPECT_EQ(pixels[32 * SIZE + 8], (std::vector<int>{0, 255, 0, 255})) << workers;
        EXPECT_EQ(pixels[32 * SIZE + 56], (std::vector<int>{255, 0, 0, 255})) << workers;
    }
}

TEST_F(DispatchTest, a_fence_command_ends_a_segment_and_each_list_follows_its_own_transitions) {
    RenderResource fence = {RenderResource::DEVICE_FENCE, (11u << 26) | 3906};
    device->resources->alloc(fence);
    const u32 base = device->device_command_base;
    struct Case {
        const char *what;
        u32 kind, queue;
        std::vector<std::string> log;
    } cases[] = {
        // Each list's transitions (each list draws to a target first used there) run right before
        // it: the second transition list follows the signal.
        {"graphics signal",
         base + RecordingState::FENCE_SIGNAL,
         0,
         {"graphics execute 2", "graphics signal", "graphics execute 2"}},
        // No compute lists: the compute queue only signals or waits, graphics lists keep collecting.
        {"compute signal", base + RecordingState::FENCE_SIGNAL, 1, {"compute signal", "graphics execute 4"}},
        {"compute wait", base + RecordingState::FENCE_WAIT, 1, {"compute wait", "graphics execute 4"}},
    };
    // Counts on through the cases, so each gets two targets that no earlier dispatch has used.
    // That keeps the expected transition lists the same from case to case.
    u32 index = 3910;
    for (const Case &k : cases) {
        RenderTargetDescription first = target_description(index++, 0, SIZE, SIZE, 1),
                                second = target_description(index++, 0, SIZE, SIZE, 1);
        Allocator &a = memory_globals::default_allocator();
        {
            device->resources->alloc(first.resource);
            device->resources->alloc(second.resource);
            D3D12UploadBatch batch(a, thread_upload_ring(), memory_services()->intermediates, false);
            ASSERT_TRUE(device->resources->write_initial_data(first.resource, nullptr, batch));
            ASSERT_TRUE(device->resources->write_initial_data(second.resource, nullptr, batch));
            // Submitted and finished before the queues are replaced, so the uploads do not appear
            // in the log.
            device->resources->submit(batch, "fence test");
            device->wait_for_gpu_idle();
        }
        Commands c;
        c.target(0, first.resource.handle, true);
        c.draw(1, quad(0, COLOURS[0]));
        d3d12_modifier_types::FencePayload f = {};
        f.handles[0] = fence.handle;
        f.queue = k.queue;
        std::vector<u8> p(sizeof f);
        memcpy(p.data(), &f, sizeof f);
        // Key 2 places the fence command between the two draws, at the point where the segment
        // ends.
        c.single(2, k.kind, p, COMMAND_ENTRY_SINGLE);
        c.target(3, second.resource.handle, true);
        c.draw(4, quad(1, COLOURS[1]));
        install_queues();
        dispatch({&c});
        // Four lists are two recorded ones with one transition list for each. A graphics signal
        // splits them two and two; a compute command leaves them in a single call.
        EXPECT_EQ(queue_log, k.log) << k.what;
        // The read-backs that follow then run on the real queues, without wrappers in between.
        restore_queues();
        EXPECT_EQ(read_target(first.resource.handle)[8 * SIZE + 8], (std::vector<int>{255, 0, 0, 255}))
            << k.what;
        const std::vector<std::vector<int>> pixels = read_target(second.resource.handle);
        // Quad 1 covers 0 to 32, so (8, 8) is green and (56, 56) shows the clear. The second
        // target is thus cleared and drawn correctly after the fence command too.
        EXPECT_EQ(pixels[8 * SIZE + 8], (std::vector<int>{0, 255, 0, 255})) << k.what;
        EXPECT_EQ(pixels[56 * SIZE + 56], (std::vector<int>{0, 0, 0, 0})) << k.what;
        // read_target has waited for the GPU, so the lists that drew to these targets are
        // finished.
        device->resources->dealloc(first.resource);
        device->resources->dealloc(second.resource);
    }
    device->resources->dealloc(fence);
}

} // namespace
} // namespace tarrowen
