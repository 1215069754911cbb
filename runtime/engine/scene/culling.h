#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

class Allocator;
class CullableObjects;
class RenderCamera;
class ThreadPool;

// One list of candidate objects of one store. Mask, indices and rectangles are sized for the count
// rounded up to a multiple of 4: the kernels work on whole groups of four.
struct CullingList {
    void *pending; // the CullingJobList (or indirection-build record) still running, else null
    u32 *mask;     // per position: nonzero = visible
    u32 *indices;  // per position: the object's index in the store
    float *rect_min_x, *rect_min_y, *rect_max_x, *rect_max_y;
    CullableObjects *objects;
    u32 count;
};

// Head of every culling job record: the range it covers and its done flag.
struct CullingJob {
    u32 done; // written with an atomic exchange
    u32 first;
    u32 count;
    u32 reserved;
};

// The jobs of one request. The records follow each other, `record_size` bytes apart, each headed
// by a CullingJob.
struct CullingJobList {
    Allocator *allocator;
    ThreadPool *pool;
    void *records;
    u32 record_size;
    u32 count;
    float *spheres; // the sphere-sphere test's splatted spheres, else null

    CullingJob &job(u32 i) {
        return *reinterpret_cast<CullingJob *>(static_cast<char *>(records) + i * record_size);
    }
};

struct SphereCullingRequest {
    const RenderCamera *camera;
    const CullableObjects *objects;
    u32 objects_per_job;
    u32 *mask;
    const u32 *indices; // null: every object of the store, in order
    u32 count;          // with indices only
    CullingJobList *jobs;
};

struct ObbCullingRequest {
    Matrix4x4 view_projection;
    const CullableObjects *objects;
    u32 objects_per_job;
    const u32 *indices; // null: store order
    u32 count;
    float min_width, min_height; // fractions of the screen
    float *rect_min_x, *rect_min_y, *rect_max_x, *rect_max_y;
    u32 *mask;
    CullingJobList *jobs;
};

struct SphereSphereCullingRequest {
    const CullableObjects *objects;
    u32 objects_per_job;
    u32 *mask;
    const float *spheres; // (x, y, z, radius) each
    u32 sphere_count;
    CullingJobList *jobs;
};

// The view-projection and minimum screen size of one box-culled list.
struct ObbCullingBox {
    Matrix4x4 view_projection;
    float min_width, min_height;
};

namespace culling {

enum : u32 { SPHERE_OBJECTS_PER_JOB = 1024, OBB_OBJECTS_PER_JOB = 128 };

void sphere_culling(SphereCullingRequest *requests, u32 n, Allocator &allocator, ThreadPool &pool);
void obb_culling_indirection(ObbCullingRequest *requests, u32 n, Allocator &allocator, ThreadPool &pool);
void sphere_sphere_culling(SphereSphereCullingRequest &request, Allocator &allocator, ThreadPool &pool);

// Wait for every job of the list, running queued jobs meanwhile, then free the list.
void wait_for_sphere_culling(CullingJobList *jobs);
void wait_for_obb_culling(CullingJobList *jobs);
void wait_for_sphere_sphere_culling(CullingJobList *jobs);

// The record `build_indirection_async` leaves in the list's pending field; the list's user waits
// for `done` and frees it with `wait_for_indirection`.
struct IndirectionBuild {
    Allocator *allocator;
    ThreadPool *pool;
    CullingList *list;
    u32 use_indices;
    u32 done;
};
void build_indirection_async(CullingList &list, Allocator &allocator, bool use_indices, ThreadPool &pool);
void wait_for_indirection(IndirectionBuild *build);

void sphere_cull_lists(CullingList lists[4], const RenderCamera *const cameras[4], Allocator &allocator,
                       ThreadPool &pool);
void sphere_cull_lists_indirect(CullingList *lists, const RenderCamera *const *cameras, u32 n,
                                Allocator &allocator, ThreadPool &pool);
void obb_cull_list(CullingList &list, Allocator &allocator, const Matrix4x4 &view_projection,
                   ThreadPool &pool, float min_width, float min_height);
void obb_cull_lists(CullingList *lists, const ObbCullingBox *boxes, u32 n, Allocator &allocator,
                    ThreadPool &pool);

// Job ranges: ceil(n / per_job) jobs; job j covers min(j per_job, n) for min(per_job, n - first).
u32 job_count(u32 n, u32 per_job);

// A list of ceil(n / per_job) job records of `record_size` bytes, each headed by its range and a
// clear done flag, the rest zero. Kernels set the flag with set_job_done.
CullingJobList *make_job_list(u32 n, u32 per_job, u32 record_size, Allocator &allocator, ThreadPool &pool);
void push_job_list(CullingJobList *list, void (*kernel)(void *), const char *name, Allocator &allocator,
                   ThreadPool &pool);
// Waits for every job of the list and frees it; null does nothing.
void wait_for_jobs(CullingJobList *list);
void set_job_done(CullingJob &job);

} // namespace culling
} // namespace tarrowen
