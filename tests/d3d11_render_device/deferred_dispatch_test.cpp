#include "d3d11_render_device/d3d11_device_fixture.h"
#include "d3d11_render_device/d3d_texture.h"
#include "engine/renderer/device/command_entry.h"
#include "engine/renderer/device/render_context.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/thread/job_manager.h"
#include "foundation/thread/thread_manager.h"
#include "foundation/thread/thread_pool.h"
#include "foundation/utility/id_string.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarrowen::test {
namespace {

TEST(D3D11DeferredSplit, entries_are_cut_into_at_most_twenty_jobs_of_at_least_ten) {
    struct Case {
        u32 n, per, jobs;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {10, 10, 1}, {15, 10, 2}, {25, 10, 3}, {250, 13, 20}, {1000, 50, 20}};
    for (const Case &c : cases) {
        const DeferredSplit s = deferred_split(c.n);
        EXPECT_EQ(s.per, c.per) << c.n;
        EXPECT_EQ(s.jobs, c.jobs) << c.n;
        if (s.jobs) EXPECT_GT(s.per * s.jobs, c.n - 1) << c.n; // every entry has a job
    }
}

TEST(D3D11DeferredSplit, a_job_starts_from_the_last_raw_range_before_its_slice) {
    // 30 entries, per 10: jobs [0,10), [10,20), [20,30). Raw ranges at the listed indices.
    struct Case {
        const char *what;
        std::vector<u32> raw;
        i32 job1, job2; // the prologue's entry index, -1 for an empty one
    } cases[] = {
        {"none", {}, -1, -1},
        {"the first entry of a slice counts", {0}, 0, 0},
        {"the last of the slice wins", {3, 7}, 7, 7},
        {"a job's own first entry is no prologue of it", {10}, -1, 10},
        {"a later slice replaces the inherited one", {2, 15}, 2, 15},
        {"only the slice before", {2, 20, 25}, 2, 2},
    };
    for (const Case &c : cases) {
        CommandEntry entries[30] = {};
        for (u32 i = 0; i < 30; ++i) {
            entries[i].offset = i;
            entries[i].size = 4;
        }
        for (u32 r : c.raw)
            entries[r].kind = 1;
        CommandEntry prologues[3];
        deferred_prologues(entries, deferred_split(30), prologues);
        EXPECT_EQ(prologues[0].size, 0u) << c.what;
        const i32 want[2] = {c.job1, c.job2};
        for (u32 j = 0; j < 2; ++j) {
            if (want[j] < 0)
                EXPECT_EQ(prologues[j + 1].size, 0u) << c.what << " job " << j + 1;
            else
                EXPECT_EQ(prologues[j + 1].offset, u32(want[j])) << c.what << " job " << j + 1;
        }
    }
}

// Entries recorded by hand, dispatched with "use_deferred_contexts" on or off.
class D3D11DeferredDispatch : public D3D11DeviceFixture {
public:
    D3D11DeferredDispatch() : recording(memory_globals::default_allocator(), nullptr) {}
    void SetUp() override {
        D3D11DeviceFixture::SetUp();
        render_globals::init(memory_globals::default_allocator());
    }
    void TearDown() override {
        render_globals::shutdown();
        D3D11DeviceFixture::TearDown();
    }
    ~D3D11DeferredDispatch() override {
        for (RenderTargetDescription &t : made)
            device->dealloc(&t.resource);
    }

    static void use_deferred(bool on) {
        render_settings &s = render_globals::settings();
        s.clear();
        render_settings::Entry e = {};
        e.name = IdString32("use_deferred_contexts").id();
        e.value.kind = render_settings::BOOL;
        e.value.b = on;
        s.entries.push_back(e);
    }
    RenderTargetDescription &target(u32 index, float r, float g, float b) {
        made.push_back(target_description(500 + index, 0, 2, 2));
        RenderTargetDescription &t = made.back();
        t.clear_color[0] = r;
        t.clear_color[1] = g;
        t.clear_color[2] = b;
        t.clear_color[3] = 1.0f;
        device->alloc(&t.resource);
        return t;
    }
    u32 texel(const RenderTargetDescription &t) {
        return read_texels(device->resources->render_target(t.resource.handle)->resource->resource)[0];
    }

    // One entry of sort key `key` over the records written by `write`.
    template <typename F> void entry(u64 key, u32 kind, F &&write) {
        const u32 start = recording.stream.size;
        write();
        recording.entries.push_back({key, &recording.stream, start, recording.stream.size - start, kind});
    }
    void set_target(u32 handle) {
        const u32 p[5] = {0, handle, 0, 0, 0};
        memcpy(recording.stream.write(RENDER_COMMAND_SET_RENDER_TARGET, sizeof p, 4), p, sizeof p);
    }
    void clear() {
        const u32 colour = 1;
        memcpy(recording.stream.write(RENDER_COMMAND_CLEAR, 4, 4), &colour, 4);
    }
    // n entries: a raw range binding `a` and clearing it first, one binding `b` at `b_at`, a
    // clear last; the rest hold nothing.
    void record_frame(u32 n, u32 b_at, const RenderTargetDescription &a, const RenderTargetDescription &b) {
        recording.reset();
        for (u32 i = 0; i < n; ++i) {
            if (i == 0)
                entry(i, 1, [&] { set_target(a.resource.handle), clear(); });
            else if (i == b_at)
                entry(i, 1, [&] { set_target(b.resource.handle); });
            else if (i == n - 1)
                entry(i, 0, [&] { clear(); });
            else
                entry(i, 0, [] {});
        }
    }
    void dispatch() {
        RenderContext *list[] = {&recording};
        device->dispatch_render_contexts(1, list);
    }

    // A callback record that runs `step` on whichever thread executes its entry.
    using Step = std::function<void(ID3D11DeviceContext *)>;
    static void run_step(void *native, void *, void *, void *data) {
        Step *step;
        memcpy(&step, data, sizeof step);
        (*step)(static_cast<ID3D11DeviceContext *>(native));
    }
    void step(u64 key, Step &s) {
        u8 data[128] = {};
        Step *p = &s;
        memcpy(data, &p, sizeof p);
        recording.callback(key, run_step, data);
    }
    // Empty entries up to key `end`, so that the frame splits into jobs of ten.
    void pad(u64 end) {
        for (u64 key = recording.entries.empty() ? 0 : recording.entries.back().sort_key + 1; key < end;
             ++key)
            entry(key, 0, [] {});
    }

    RenderContext recording;
    std::deque<RenderTargetDescription> made;
};

// A target bound in one job's slice is what a clear two jobs later reaches, as in serial order;
// a job restores the state of the range before its slice but does not clear again what it cleared.
TEST_F(D3D11DeferredDispatch, a_target_bound_early_reaches_every_later_job_as_in_serial_order) {
    const u32 red = 0xFF0000FF, blue = 0xFFFF0000; // read back as B, G, R, A
    for (bool deferred : {false, true}) {
        use_deferred(deferred);
        const u32 base = deferred ? 10 : 0;
        RenderTargetDescription &a = target(base + 1, 1, 0, 0), &b = target(base + 2, 0, 0, 1);
        d3d11::reset_call_counts(device->immediate);
        record_frame(25, 10, a, b); // per 10: b is bound by job 1's first entry, cleared in job 2
        dispatch();
        EXPECT_EQ(texel(a), red) << deferred;
        EXPECT_EQ(texel(b), blue) << deferred;
        EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::ExecuteCommandList),
                  deferred ? 3u : 0u);
        EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::ClearRenderTargetView), 2u)
            << deferred;
    }
    recording.reset();
}

// One thread waits at a step until another has passed one: how a test forces the order in which
// two jobs on workers reach their records.
struct Gate {
    std::mutex lock;
    std::condition_variable opened_changed;
    bool opened = false;
    void open() {
        std::lock_guard<std::mutex> l(lock);
        opened = true;
        opened_changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(lock);
        opened_changed.wait(l, [&] { return opened; });
    }
};

// Four workers the jobs run on, for as long as the value lives.
struct Workers {
    explicit Workers(D3DRenderDevice &d) : device(d), previous(d.job_manager) { d.job_manager = &jobs; }
    ~Workers() { device.job_manager = previous; }
    D3DRenderDevice &device;
    void *previous;
    ThreadManager threads{memory_globals::default_allocator(), "main"};
    ThreadPool pool{4, threads};
    JobManager jobs{pool};
};

// A buffer update in the first job's slice and a job after it that reads the buffer's record (as
// binding it does), the reader made to run first or last: it sees the frame's update either way.
TEST_F(D3D11DeferredDispatch, every_job_sees_the_frames_buffer_updates_whichever_thread_runs_first) {
    auto workers = std::make_unique<Workers>(*device);
    use_deferred(true);
    D3DResourceManager &m = *device->resources;
    const float old_data[3 * 4] = {};
    for (bool reader_first : {false, true}) {
        VertexBufferDescription d = {};
        d.resource = {RenderResource::VERTEX_BUFFER,
                      handle(RenderResource::VERTEX_BUFFER, 60 + reader_first)};
        d.update_mode = BUFFER_UPDATE_DYNAMIC;
        d.vertex_count = 4;
        d.stride = 12;
        m.alloc(d.resource, old_data);
        const D3DVertexBuffer &record = *m.vertex_buffer(d.resource.handle);
        Gate updated, read;
        u32 seen_count = 0;
        const ID3D11Resource *seen = nullptr;
        Step before_update = [&](ID3D11DeviceContext *) {
            if (reader_first) read.wait();
        };
        Step after_update = [&](ID3D11DeviceContext *) { updated.open(); };
        Step reader = [&](ID3D11DeviceContext *) {
            if (!reader_first) updated.wait();
            seen_count = record.count;
            seen = record.resource->resource;
            read.open();
        };
        recording.reset();
        step(0, before_update);
        d.vertex_count = 64; // a larger buffer replaces the old one
        memset(recording.update_vertex_buffer(d, 4, 1, nullptr, 0), 0, 64 * 12);
        step(2, after_update);
        pad(10);
        step(10, reader); // the second job's first entry
        pad(30);
        dispatch();
        EXPECT_EQ(seen_count, 64u) << reader_first;
        EXPECT_EQ(seen, record.resource->resource) << reader_first;
        m.dealloc(d.resource);
    }
    recording.reset();
}

// A layer's start (its resolve count) makes the copies made before it stale: the next layer's
// copy of a source is made again, in serial order and whichever of two jobs' threads reaches the
// start or the earlier layer's copy first.
TEST_F(D3D11DeferredDispatch,
       a_layers_start_makes_the_copies_before_it_stale_whichever_thread_gets_there_first) {
    auto workers = std::make_unique<Workers>(*device);
    RenderTargetDescription &source = target(40, 0, 1, 0);
    D3DResourceManager &m = *device->resources;
    D3DRenderTarget &t = *m.render_target(source.resource.handle);
    const auto layer_start = [&](u64 key) {
        entry(key, 1, [&] {
            const u32 count = 2;
            memcpy(recording.stream.write(RENDER_COMMAND_MAX_RESOLVE_COUNT, 4, 4), &count, 4);
        });
    };
    enum Order { SERIAL, COPY_FIRST, START_FIRST };
    for (Order order : {SERIAL, COPY_FIRST, START_FIRST}) {
        use_deferred(order != SERIAL);
        // The job contexts the dispatch takes from its pool, known by their device contexts.
        std::vector<std::pair<ID3D11DeviceContext *, D3DRenderContext *>> contexts = {
            {device->immediate, device->render_context}};
        recording.reset();
        pad(30);
        dispatch();
        for (D3DRenderContext *rc : device->deferred_pool)
            contexts.push_back({rc->context, rc});
        const auto copy = [&](ID3D11DeviceContext *native) {
            for (auto &[c, rc] : contexts)
                if (c == native) return m.copy_cache->copy(*rc, rc->copy_scope, source, t);
            ADD_FAILURE() << "an unknown context";
            return static_cast<D3DRenderTarget *>(nullptr);
        };
        Gate copied, started;
        u32 later_copies = ~0u;
        Step early_copy = [&](ID3D11DeviceContext *c) {
            if (order == START_FIRST) started.wait();
            copy(c);
            copied.open();
        };
        Step before_start = [&](ID3D11DeviceContext *) {
            if (order == COPY_FIRST) copied.wait();
        };
        Step later_copy = [&](ID3D11DeviceContext *c) {
            started.open();
            if (order != SERIAL) copied.wait();
            const u32 before = d3d11::call_count(c, d3d11::ContextCall::CopyResource);
            copy(c);
            later_copies = d3d11::call_count(c, d3d11::ContextCall::CopyResource) - before;
        };
        recording.reset();
        layer_start(0);
        step(1, early_copy);
        pad(10);
        step(10, before_start); // the second job's first entry
        layer_start(11);
        step(12, later_copy);
        pad(30);
        dispatch();
        device->end_frame();
        EXPECT_EQ(later_copies, 1u) << order;
    }
    recording.reset();
}

// A job's list runs after the earlier jobs' only: it reuses a copy that it or an earlier job made,
// and copies again when only a later job made one; the serial context always reuses.
TEST_F(D3D11DeferredDispatch, a_job_reuses_a_targets_copy_only_when_it_or_an_earlier_job_made_it) {
    RenderTargetDescription &source = target(30, 1, 0, 0);
    D3DResourceManager &m = *device->resources;
    D3DRenderTarget &t = *m.render_target(source.resource.handle);
    D3DRenderContext &rc = *device->render_context;
    struct Case {
        const char *what;
        std::vector<u32> orders; // the job order of each copy request, in call order
        u32 copies;
    } cases[] = {
        {"serial", {0, 0, 0}, 1},
        {"in job order", {1, 2, 3}, 1},
        {"a later job first", {3, 1, 2, 3}, 2},
        {"a later job, then the earliest, then one between", {2, 1, 2, 1}, 2},
    };
    for (const Case &c : cases) {
        d3d11::reset_call_counts(device->immediate);
        D3DRenderTarget *first = nullptr;
        for (u32 order : c.orders) {
            rc.job_order = order;
            D3DRenderTarget *copy = m.copy_cache->copy(rc, 7, source, t);
            if (!first) first = copy;
            EXPECT_EQ(copy, first) << c.what << ": one entry per source and scope";
        }
        EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::CopyResource), c.copies) << c.what;
        m.copy_cache->end_frame();
    }
    rc.job_order = 0;
}

TEST_F(D3D11DeferredDispatch, an_empty_list_records_and_executes_nothing) {
    use_deferred(true);
    const u32 pooled = device->deferred_pool.size();
    d3d11::reset_call_counts(device->immediate);
    recording.reset();
    dispatch();
    EXPECT_EQ(device->deferred_pool.size(), pooled);
    EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::ExecuteCommandList), 0u);
}

// Twenty jobs on four workers; the pool keeps its deferred contexts for the next frame.
TEST_F(D3D11DeferredDispatch, jobs_on_workers_record_lists_the_immediate_context_runs_in_order) {
    auto workers = std::make_unique<Workers>(*device);
    use_deferred(true);
    const u32 blue = 0xFFFF0000;
    for (u32 frame = 0; frame < 2; ++frame) {
        RenderTargetDescription &a = target(20 + 2 * frame, 1, 0, 0), &b = target(21 + 2 * frame, 0, 0, 1);
        d3d11::reset_call_counts(device->immediate);
        record_frame(1000, 130, a, b);
        dispatch();
        EXPECT_EQ(texel(b), blue) << frame;
        EXPECT_EQ(d3d11::call_count(device->immediate, d3d11::ContextCall::ExecuteCommandList), 20u);
        EXPECT_GE(device->deferred_pool.size(), 20u);
    }
    const u32 pooled = device->deferred_pool.size();
    record_frame(1000, 130, made[0], made[1]);
    dispatch();
    EXPECT_EQ(device->deferred_pool.size(), pooled);
    recording.reset();
}

} // namespace
} // namespace tarrowen::test
