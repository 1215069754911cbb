#pragma once

#include "engine/scene/cullable_objects.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/thread/mutex.h"
#include "foundation/utility/math_types.h"

namespace occl {
class Runtime;
struct Camera;
struct IndexList;
struct OcclusionBuffer;
struct Query;
struct Segment;
struct SegmentQuery;
struct ShadowState;
struct Tome;
struct Visibility;
} // namespace occl

namespace tarrowen {

class CullableObjects;
class JobManager;
struct JobKernel;
class ThreadPool;
struct CullingList;

// A world's occlusion culling: its occlusion data (a tome resource) and the portal query settings.
struct CullingSettings {
    const void *occlusion_tome = nullptr;
    float portal_query_distance = 0.0f;
    float portal_query_accurate_occlusion_threshold = 128.0f;
    float portal_query_contribution_threshold_distance = 225.0f;
    float portal_query_contribution_threshold = 0.0f;
};

// What the sun-shadow step reads of the view's shading environment.
class ShadingVariables {
public:
    virtual ~ShadingVariables() = default;
    // False when the environment has no variable of that name and kind.
    virtual bool scalar(const char *name, float &out) const = 0;
    virtual bool vector3(const char *name, Vector3 &out) const = 0;
};

// The fixed tables through which game script extensions ask for line of sight to a few points.
namespace line_of_sight_targets {
enum : u32 { MAX_TARGETS = 5 };
extern Vector3 points[MAX_TARGETS];
extern u32 results[MAX_TARGETS];
} // namespace line_of_sight_targets

// Occlusion culling of a render world over the level's precomputed occlusion data, split over 16
// query slots that each own their kit objects, so that a query allocates nothing on the kit's side.
// Also answers line-of-sight questions, and runs the sun-shadow caster query in the background.
class UmbraCuller {
public:
    enum : u32 {
        SLOT_COUNT = 16,
        QUERY_BLOCK = 102400,
        OCCLUSION_BUFFER_BLOCK = 67584,
        VISIBILITY_BLOCK = 128,
        INDEX_LIST_BLOCK = 32,
        SHADOW_STATE_BLOCK = 16 * 53248,
        CAMERA_BLOCK = 512,
        SEGMENT_BLOCK = 64,
        MAX_SEGMENT_PAIRS = 128,
        MAX_OCCLUSION_TARGETS = 64,
        DYNAMIC_OBJECTS_PER_JOB = 128,
    };

    // The kit defaults to the one this build carries; tests pass their own.
    UmbraCuller(JobManager &job_manager, const CullingSettings &settings, occl::Runtime *runtime = nullptr);
    ~UmbraCuller();
    UmbraCuller(const UmbraCuller &) = delete;
    UmbraCuller &operator=(const UmbraCuller &) = delete;

    void set_tome(const occl::Tome *tome);
    void release_tome();

    // Culls the four frustum-culled lists of one camera view and compacts them.
    void cull(const Matrix4x4 &camera_matrix, const Vector3 &camera_position, CullingList *lists,
              const ShadingVariables *shading_environment, CullableObjects *shadow_casters);
    void start_shadow_query(const Vector3 &direction, CullableObjects &store);
    // Runs queued jobs until no shadow query runs.
    void wait_for_shadow_query();

    void has_line_of_sight_many(const float *from, const float *to, u32 n, u32 *out);
    void occlusion_query(const Vector3 &from, const Vector3 *targets, u32 n, u32 *out);
    void has_line_of_sight_to_targets(const Vector3 &from, u32 n);

    // Configuration by name (the world's "umbra_config"); false and an error for an unknown key.
    bool set_config(const char *key, float value);
    void toggle();
    void toggle_shadow_culling();

    struct Slot {
        occl::Query *query;
        occl::OcclusionBuffer *buffer;
        occl::Visibility *visibility;
        float *contribution;
        float *distance;
        occl::IndexList *output;
        occl::Query *shadow_query;
        occl::IndexList *shadow_output;
    };

    struct ShadowJob {
        UmbraCuller *culler;
        CullableObjects *store;
        Vector3 direction;
        float distance;
    };

    ChildAllocator allocator;              // "umbra_culler", over "umbra_generic_allocator"
    ColumnArrays<u32, SLOT_COUNT> visible; // occlusion ids each slot found
    JobManager *job_manager;
    ThreadPool *pool;
    const occl::Tome *tome;
    Array<void *> blocks; // what set_tome made, for release_tome
    occl::Runtime *runtime;
    u32 object_count;
    Slot slots[SLOT_COUNT];
    u32 *output_ids;        // SLOT_COUNT x object_count
    u32 *shadow_output_ids; // SLOT_COUNT x object_count
    occl::Query *shadow_setup;
    occl::OcclusionBuffer *merged_buffer;
    occl::Visibility *merged_visibility;
    occl::IndexList *merged_list;
    u32 *merged_ids;
    occl::ShadowState *shadow_state;
    occl::SegmentQuery *segment_query;
    void *gate_state;
    occl::Segment *segments[MAX_OCCLUSION_TARGETS * 9];
    Array<u32> shadow_casters;
    u32 shadow_caster_count;
    u32 slot_count;
    u8 toggled_off;
    u8 shadow_culling;
    float portal_query_distance;
    float portal_query_accurate_occlusion_threshold;
    float portal_query_contribution_threshold_distance;
    float portal_query_contribution_threshold;
    Mutex lock; // the shared segment query
    ShadowJob shadow_job;
    u32 shadow_done;
    // Objects of this render class are never occluded (terrain); set by the render world.
    u32 terrain_class;

private:
    void *block(u64 size);
    static void portal_kernel(void *argument);
    static void dynamic_objects_kernel(void *argument);
    static void shadow_query_kernel(void *argument);
    static void shadow_slot_kernel(void *argument);
    static void shadow_box_kernel(JobKernel *job);
};

} // namespace tarrowen
