#pragma once

#include "occl/occl.h"

#include <cstddef>
#include <cstdint>

// The occlusion kit's query side. Every object lives in a block the caller supplies (the caller
// owns the memory; the kit keeps nothing of its own), and every call goes through `Runtime`, so
// that a test can stand in for the kit.
namespace occl {

struct Query;           // portal, shadow set-up and shadow-caster queries
struct OcclusionBuffer; // a depth-like picture of what the portals let through
struct Visibility;      // where a portal query writes its results
struct IndexList;       // a caller buffer of object ids with a capacity and a count
struct Camera;          // a camera transform
struct ShadowState;     // the sun-shadow query's working state
struct SegmentQuery;    // the shared line-segment query of a tome
struct Segment;         // one line segment: start, end and its result

struct Version {
    int major, minor, revision;
};

class Runtime {
public:
    virtual ~Runtime() = default;

    virtual Version version() = 0;
    virtual uint32_t object_count(const Tome *tome) = 0;
    // Bytes of the gate-state buffer the tome's segment query needs; 0 for none.
    virtual size_t gate_state_size(const Tome *tome) = 0;

    virtual Query *create_query(void *block, size_t size) = 0;
    virtual void bind_query(Query *query, const Tome *tome) = 0;
    virtual OcclusionBuffer *create_occlusion_buffer(void *block, size_t size) = 0;
    virtual Visibility *create_visibility(void *block, size_t size) = 0;
    virtual IndexList *create_index_list(void *block, size_t size, uint32_t *buffer, uint32_t capacity) = 0;
    virtual Camera *create_camera(void *block, size_t size, const float matrix[16],
                                  const float position[3]) = 0;
    virtual ShadowState *create_shadow_state(void *block, size_t size) = 0;
    virtual SegmentQuery *create_segment_query(void *block, size_t size, const Tome *tome, void *gate_state,
                                               size_t gate_state_size) = 0;
    virtual Segment *create_segment(void *block, size_t size) = 0;

    // Index lists: the buffer the list was made over, and how many ids it holds.
    virtual uint32_t *index_list_data(IndexList *list) = 0;
    virtual uint32_t index_list_count(const IndexList *list) = 0;
    virtual void set_index_list_count(IndexList *list, uint32_t count) = 0;

    // Where a portal query writes: the buffer it draws into, the ids it finds, the ids it may
    // consider (null: all), and per tome object its contribution and its distance.
    virtual void bind_visibility(Visibility *visibility, OcclusionBuffer *buffer, IndexList *output,
                                 const IndexList *filter, float *contribution, float *distance) = 0;
    // 0 on success, else an error code; the output holds whatever was found.
    virtual int query_portal_visibility(Query *query, uint32_t flags, Visibility *visibility,
                                        const Camera *camera, float distance,
                                        float accurate_occlusion_threshold, const void *extra, int slot,
                                        int slot_count, int reserved) = 0;

    virtual void clear_buffer(OcclusionBuffer *buffer) = 0;
    virtual void merge_buffer(OcclusionBuffer *into, const OcclusionBuffer *from) = 0;
    // 0: the box is hidden; 1: visible, with its coverage written; anything else: visible.
    virtual int test_box(const OcclusionBuffer *buffer, const float min[3], const float max[3],
                         float *coverage) = 0;

    virtual void setup_shadows(Query *setup, ShadowState *state, const Visibility *visible,
                               const float direction[3], float distance) = 0;
    virtual void query_shadow_casters(Query *query, ShadowState *state, IndexList *output, int slot,
                                      int slot_count) = 0;
    // Nonzero when the box casts a shadow that can be seen.
    virtual int test_shadow_box(const ShadowState *state, const float min[3], const float max[3]) = 0;

    virtual void set_segment(Segment *segment, const float start[3], const float end[3]) = 0;
    // 1 when nothing blocks the segment.
    virtual uint32_t segment_result(const Segment *segment) = 0;
    virtual void query_segments(SegmentQuery *query, Segment *const *segments, uint32_t count) = 0;
};

// The kit this build carries: version 3.4.15, no precomputed occlusion (README.md).
Runtime &runtime();

} // namespace occl
