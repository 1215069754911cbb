/*
 * Answers occlusion queries without computing any occlusion. The create calls zero a block the
 * caller supplies and return it as the object, so there is nothing to destroy, and the block must
 * stay alive as long as the object is used. Results travel through those blocks: a visibility
 * remembers its output list, a query resets that list's count, and the caller reads the count
 * back. A segment likewise carries its own result from query_segments to segment_result.
 */
#include "occl/runtime.h"

#include <cstring>

namespace occl {

// The stand-in keeps what it must remember inside the caller's blocks.
struct IndexList {
    // Borrowed from the caller, who must keep it alive as long as the list.
    uint32_t *buffer;
    uint32_t capacity;
    // Kept at or below capacity by set_index_list_count.
    uint32_t count;
};

struct Visibility {
    OcclusionBuffer *buffer;
    IndexList *output;
};

struct Segment {
    float start[3];
    float end[3];
    uint32_t result;
};

namespace {

// Gives null when the block is missing or too small for T. No constructor runs, which is enough
// because these types hold plain fields; the block must be aligned for T.
template <typename T> T *place(void *block, size_t size) {
    if (!block || size < sizeof(T)) return nullptr;
    memset(block, 0, size);
    return static_cast<T *>(block);
}

// No precomputed occlusion: nothing is hidden, every segment is clear, portal queries find nothing.
class StandIn final : public Runtime {
public:
    Version version() override { return {3, 4, 15}; }
    uint32_t object_count(const Tome *) override { return 0; }
    size_t gate_state_size(const Tome *) override { return 0; }

    Query *create_query(void *block, size_t size) override { return opaque<Query>(block, size); }
    void bind_query(Query *, const Tome *) override {}
    OcclusionBuffer *create_occlusion_buffer(void *block, size_t size) override {
        return opaque<OcclusionBuffer>(block, size);
    }
    Visibility *create_visibility(void *block, size_t size) override {
        return place<Visibility>(block, size);
    }
    IndexList *create_index_list(void *block, size_t size, uint32_t *buffer, uint32_t capacity) override {
        IndexList *list = place<IndexList>(block, size);
        if (list) *list = {buffer, capacity, 0};
        return list;
    }
    Camera *create_camera(void *block, size_t size, const float *, const float *) override {
        return opaque<Camera>(block, size);
    }
    ShadowState *create_shadow_state(void *block, size_t size) override {
        return opaque<ShadowState>(block, size);
    }
    SegmentQuery *create_segment_query(void *block, size_t size, const Tome *, void *, size_t) override {
        return opaque<SegmentQuery>(block, size);
    }
    Segment *create_segment(void *block, size_t size) override { return place<Segment>(block, size); }

    uint32_t *index_list_data(IndexList *list) override { return list->buffer; }
    uint32_t index_list_count(const IndexList *list) override { return list->count; }
    void set_index_list_count(IndexList *list, uint32_t count) override {
        // Clamps to the capacity: 12 on a list made for 8 ids stores 8.
        list->count = count < list->capacity ? count : list->capacity;
    }

    void bind_visibility(Visibility *visibility, OcclusionBuffer *buffer, IndexList *output,
                         const IndexList *, float *, float *) override {
        // The filter and the two float arrays are not kept, so the queries leave those arrays as
        // the caller filled them.
        visibility->buffer = buffer;
        visibility->output = output;
    }
    int query_portal_visibility(Query *, uint32_t, Visibility *visibility, const Camera *, float, float,
                                const void *, int, int, int) override {
        // Without the reset, a count left by an earlier use of the list would read as this query's
        // result.
        if (visibility->output) visibility->output->count = 0;
        return 0;
    }

    void clear_buffer(OcclusionBuffer *) override {}
    void merge_buffer(OcclusionBuffer *, const OcclusionBuffer *) override {}
    // 2 means visible without a coverage value; 1 would promise a coverage that is not written
    // here.
    int test_box(const OcclusionBuffer *, const float *, const float *, float *) override { return 2; }

    void setup_shadows(Query *, ShadowState *, const Visibility *, const float *, float) override {}
    void query_shadow_casters(Query *, ShadowState *, IndexList *output, int, int) override {
        if (output) output->count = 0;
    }
    int test_shadow_box(const ShadowState *, const float *, const float *) override { return 1; }

    void set_segment(Segment *segment, const float start[3], const float end[3]) override {
        memcpy(segment->start, start, sizeof segment->start);
        memcpy(segment->end, end, sizeof segment->end);
        // A reused segment must not show its old answer: it reads 0 until query_segments runs
        // again.
        segment->result = 0;
    }
    uint32_t segment_result(const Segment *segment) override { return segment->result; }
    void query_segments(SegmentQuery *, Segment *const *segments, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i)
            segments[i]->result = 1;
    }

private:
    // For types with no definition here, so their size cannot be checked: a non-null block of at
    // least one byte is accepted, and all of it is zeroed.
    template <typename T> static T *opaque(void *block, size_t size) {
        if (!block || size == 0) return nullptr;
        memset(block, 0, size);
        return static_cast<T *>(block);
    }
};

} // namespace

Runtime &runtime() {
    // Built on the first call, which the language makes thread-safe, and shared by every caller.
    static StandIn stand_in;
    return stand_in;
}

} // namespace occl
