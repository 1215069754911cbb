/*
 * Answers occlusion queries from script fields that a test fills in, and leaves a trace of the
 * calls in the record fields. Handles are the caller's own memory blocks; only lists and segments
 * have contents written into them. A portal query takes two steps: bind_visibility stores the
 * lists and float arrays under the visibility's address, then query_portal_visibility finds them
 * there and writes its ids through them. One mutex guards the record and the bindings. Script
 * fields are read without it, so set them before job threads start calling.
 */
#pragma once

#include "occl/runtime.h"

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarrowen::test {

// An occlusion kit that answers what the test scripts and records every call, with the size of
// every block it is handed. Calls may come from job threads.
class FakeOcclRuntime : public occl::Runtime {
public:
    // The size is 0 for a call that hands over no block. For "gate_state" it is the size of the
    // gate state, and for "query_segments" the number of segments in the batch.
    struct Call {
        std::string name;
        size_t block_size = 0;
    };
    // The filter ids are copied when the query runs, so later changes to the list don't show here.
    // An empty filter stands both for no filter list and for a list without ids.
    struct PortalCall {
        int slot, slot_count, reserved;
        uint32_t flags;
        float distance, threshold;
        std::vector<uint32_t> filter; // the ids the query could consider
    };
    struct SegmentCall {
        float start[3], end[3];
    };

    // Script.
    occl::Version kit_version = {3, 4, 15};
    // Also the bound for the per-id float arrays: a portal query writes contribution and distance
    // only for ids below this.
    uint32_t objects = 0;
    size_t gate_size = 0;
    std::vector<uint32_t> portal_ids[16];   // what each slot's portal query finds
    int portal_error[16] = {};              // what each slot's portal query returns
    std::map<uint32_t, float> contribution; // per id; 0 when absent
    std::map<uint32_t, float> distance;     // per id; 0 when absent
    // Box test against the merged buffer; default: visible (2).
    std::function<int(const float *min, const float *max, float *coverage)> box =
        [](const float *, const float *, float *) { return 2; };
    std::vector<uint32_t> shadow_ids[16];
    std::function<int(const float *min, const float *max)> shadow_box = [](const float *, const float *) {
        return 0;
    };
    // Result of the i-th segment of a batch; default: clear.
    std::function<uint32_t(const SegmentCall &)> segment = [](const SegmentCall &) { return 1u; };
    // Runs inside the shadow set-up, for tests that look at the culler while its query runs.
    std::function<void()> on_setup_shadows;

    // Record.
    std::mutex lock;
    // In the order in which the calls took the lock, which for job threads may differ from run to
    // run.
    std::vector<Call> calls;
    std::vector<PortalCall> portal_calls;
    std::vector<std::vector<SegmentCall>> segment_batches;
    std::vector<float> shadow_direction;

    // Takes the lock, so it may run while jobs are still calling, but not from code that already
    // holds the lock.
    size_t count(const std::string &name) {
        std::lock_guard<std::mutex> l(lock);
        size_t n = 0;
        for (const Call &c : calls)
            n += c.name == name;
        return n;
    }
    std::vector<size_t> block_sizes(const std::string &name) {
        std::lock_guard<std::mutex> l(lock);
        std::vector<size_t> out;
        for (const Call &c : calls)
            if (c.name == name) out.push_back(c.block_size);
        return out;
    }

    // The comma operator records the call first and then yields the scripted value; the getters
    // below do the same.
    occl::Version version() override { return record("version"), kit_version; }
    uint32_t object_count(const occl::Tome *) override { return record("object_count"), objects; }
    size_t gate_state_size(const occl::Tome *) override { return record("gate_state_size"), gate_size; }

    occl::Query *create_query(void *block, size_t size) override {
        return made<occl::Query>("create_query", block, size);
    }
    void bind_query(occl::Query *, const occl::Tome *) override { record("bind_query"); }
    occl::OcclusionBuffer *create_occlusion_buffer(void *block, size_t size) override {
        return made<occl::OcclusionBuffer>("create_occlusion_buffer", block, size);
    }
    occl::Visibility *create_visibility(void *block, size_t size) override {
        return made<occl::Visibility>("create_visibility", block, size);
    }
    // The list's header is written into the block itself, so the block must be large enough and
    // aligned for a List. The ids stay in the caller's buffer, which has to outlive the list.
    occl::IndexList *create_index_list(void *block, size_t size, uint32_t *buffer,
                                       uint32_t capacity) override {
        List *l = static_cast<List *>(block);
        *l = {buffer, capacity, 0};
        record("create_index_list", size);
        return reinterpret_cast<occl::IndexList *>(l);
    }
    occl::Camera *create_camera(void *block, size_t size, const float *, const float *) override {
        return made<occl::Camera>("create_camera", block, size);
    }
    occl::ShadowState *create_shadow_state(void *block, size_t size) override {
        return made<occl::ShadowState>("create_shadow_state", block, size);
    }
    // Leaves two entries, "gate_state" and then "create_segment_query". A null gate state is
    // recorded as size 0 whatever size came with it.
    occl::SegmentQuery *create_segment_query(void *block, size_t size, const occl::Tome *, void *gate_state,
                                             size_t gate_state_size) override {
        record("gate_state", gate_state ? gate_state_size : 0);
        return made<occl::SegmentQuery>("create_segment_query", block, size);
    }
    occl::Segment *create_segment(void *block, size_t size) override {
        memset(block, 0, size);
        return made<occl::Segment>("create_segment", block, size);
    }

    uint32_t *index_list_data(occl::IndexList *list) override { return as(list)->buffer; }
    uint32_t index_list_count(const occl::IndexList *list) override {
        return reinterpret_cast<const List *>(list)->count;
    }
    void set_index_list_count(occl::IndexList *list, uint32_t count) override { as(list)->count = count; }

    // Keeps pointers only, so the lists and arrays must still exist when the query runs. Binding
    // the same visibility again replaces its earlier targets.
    void bind_visibility(occl::Visibility *v, occl::OcclusionBuffer *, occl::IndexList *output,
                         const occl::IndexList *filter, float *c, float *d) override {
        record("bind_visibility");
        std::lock_guard<std::mutex> l(lock);
        bound[v] = {as(output), reinterpret_cast<const List *>(filter), c, d};
    }
    int query_portal_visibility(occl::Query *, uint32_t flags, occl::Visibility *v, const occl::Camera *,
                                float dist, float threshold, const void *, int slot, int slot_count,
                                int reserved) override {
        Bound b;
        {
            // The binding is copied out under the lock and the results are written after it is
            // released. The visibility must have been bound before, because the output list is
            // used without a null check.
            std::lock_guard<std::mutex> l(lock);
            b = bound[v];
            PortalCall call{slot, slot_count, reserved, flags, dist, threshold, {}};
            if (b.filter) call.filter.assign(b.filter->buffer, b.filter->buffer + b.filter->count);
            portal_calls.push_back(call);
            // Pushed directly rather than through record, which would lock the same non-recursive
            // mutex again.
            calls.push_back({"query_portal_visibility", 0});
        }
        uint32_t n = 0;
        // The filter is recorded but not applied to the scripted ids. With ids 5, 9, 7, a capacity
        // of 2 and 8 objects, the list becomes 5, 9 with count 2; id 5 gets its floats, 9 gets
        // none and 7 is dropped.
        for (uint32_t id : portal_ids[slot]) {
            if (n == b.output->capacity) break;
            b.output->buffer[n++] = id;
            if (id < objects) {
                b.contribution[id] = contribution.count(id) ? contribution[id] : 0.0f;
                b.distance[id] = distance.count(id) ? distance[id] : 0.0f;
            }
        }
        // The list is complete even when the slot is scripted to return an error, so a test can
        // combine both.
        b.output->count = n;
        return portal_error[slot];
    }

    void clear_buffer(occl::OcclusionBuffer *) override { record("clear_buffer"); }
    void merge_buffer(occl::OcclusionBuffer *, const occl::OcclusionBuffer *) override {
        record("merge_buffer");
    }
    // The coverage is written only if the scripted function does so; the default leaves it
    // untouched.
    int test_box(const occl::OcclusionBuffer *, const float *min, const float *max,
                 float *coverage) override {
        record("test_box");
        return box(min, max, coverage);
    }

    void setup_shadows(occl::Query *, occl::ShadowState *, const occl::Visibility *, const float *direction,
                       float) override {
        record("setup_shadows");
        {
            std::lock_guard<std::mutex> l(lock);
            shadow_direction.assign(direction, direction + 3);
        }
        // Called after the lock is released, so the hook may use count or block_sizes without
        // deadlocking.
        if (on_setup_shadows) on_setup_shadows();
    }
    // Starts the list afresh and silently drops ids beyond its capacity.
    void query_shadow_casters(occl::Query *, occl::ShadowState *, occl::IndexList *output, int slot,
                              int) override {
        record("query_shadow_casters");
        List *o = as(output);
        o->count = 0;
        for (uint32_t id : shadow_ids[slot])
            if (o->count < o->capacity) o->buffer[o->count++] = id;
    }
    int test_shadow_box(const occl::ShadowState *, const float *min, const float *max) override {
        record("test_shadow_box");
        return shadow_box(min, max);
    }

    // Copies three floats for each end and resets the result, so a reused segment doesn't keep its
    // previous answer.
    void set_segment(occl::Segment *s, const float *start, const float *end) override {
        Seg *g = reinterpret_cast<Seg *>(s);
        memcpy(g->call.start, start, 12);
        memcpy(g->call.end, end, 12);
        g->result = 0;
    }
    uint32_t segment_result(const occl::Segment *s) override {
        return reinterpret_cast<const Seg *>(s)->result;
    }
    // Each segment is answered before the lock is taken, so the scripted function may read the
    // record. The whole batch is then stored as one entry.
    void query_segments(occl::SegmentQuery *, occl::Segment *const *segments, uint32_t n) override {
        std::vector<SegmentCall> batch;
        for (uint32_t i = 0; i < n; ++i) {
            Seg *g = reinterpret_cast<Seg *>(segments[i]);
            g->result = segment(g->call);
            batch.push_back(g->call);
        }
        std::lock_guard<std::mutex> l(lock);
        segment_batches.push_back(batch);
        calls.push_back({"query_segments", n});
    }

private:
    // What a block behind an occl::IndexList really holds; as() converts between the two views.
    struct List {
        uint32_t *buffer;
        uint32_t capacity;
        uint32_t count;
    };
    struct Bound {
        List *output = nullptr;
        const List *filter = nullptr;
        float *contribution = nullptr, *distance = nullptr;
    };
    struct Seg {
        SegmentCall call;
        uint32_t result;
    };
    // Six floats and the result take 28 bytes.
    static_assert(sizeof(Seg) <= 64);

    static List *as(occl::IndexList *l) { return reinterpret_cast<List *>(l); }
    void record(const char *name, size_t size = 0) {
        std::lock_guard<std::mutex> l(lock);
        calls.push_back({name, size});
    }
    // Constructs nothing: the block's address becomes the handle, and its contents stay as the
    // caller left them.
    template <typename T> T *made(const char *name, void *block, size_t size) {
        record(name, size);
        return static_cast<T *>(block);
    }

    // Guarded by lock, like the record.
    std::map<occl::Visibility *, Bound> bound;
};

} // namespace tarrowen::test
