/*
 * Tests the objects of a CullableObjects store against camera planes, a view-projection or a set
 * of spheres, four at a time with SSE2 on thread pool jobs. A request is cut into ranges, its
 * parameters are written into one record per range, and the records are pushed to the pool, where
 * a kernel fills its part of the mask and raises its done flag. The resulting CullingJobList goes
 * to the request's jobs field or the list's pending field, and the matching wait function must run
 * before the results are read, which also frees it.
 */
#include "engine/scene/culling.h"

#include "engine/scene/cullable_objects.h"
#include "engine/scene/render_camera.h"
#include "foundation/memory/allocator.h"
#include "foundation/thread/thread_pool.h"

#include <atomic>
#include <cstring>
#include <emmintrin.h>

namespace tarrowen {
namespace culling {

namespace {

using Column = CullableObjects::Column;

// The head has to stay the first member, because CullingJobList::job reads the start of a record
// as a CullingJob. The alignment makes the size a multiple of 16, so records laid end to end keep
// their __m128 members aligned.
struct alignas(16) SphereJob {
    CullingJob head;
    __m128 planes[24]; // nx, ny, nz, d of the six planes, each splatted
    const CullableObjects *objects;
    u32 *mask;
    const u32 *indices;
};

struct alignas(16) ObbJob {
    CullingJob head;
    __m128 matrix[16];
    __m128 min_width, min_height;
    const CullableObjects *objects;
    const u32 *indices;
    // In the order min x, min y, max x, max y; written per position, like the mask.
    float *rect[4];
    u32 *mask;
};

struct alignas(16) SphereSphereJob {
    CullingJob head;
    const CullableObjects *objects;
    u32 *mask;
    const __m128 *spheres; // x, y, z, radius of each sphere, splatted
    u32 sphere_count;
};

// Four values of a column: the group's own four, or gathered through the indices.
inline __m128 load(const float *column, const u32 *indices, u32 p) {
    if (!indices) return _mm_load_ps(column + p);
    // _mm_set_ps takes the highest lane first, so indices[p] lands in lane 0. All four indices are
    // read even where the range ends inside the group, so the padding entries must hold valid
    // object indices.
    return _mm_set_ps(column[indices[p + 3]], column[indices[p + 2]], column[indices[p + 1]],
                      column[indices[p]]);
}

// The mask is written by position in the list, not by the object's index in the store.
void sphere_kernel(void *argument) {
    SphereJob &job = *static_cast<SphereJob *>(argument);
    const CullableObjects &o = *job.objects;
    const float *x = o.column(Column::SPHERE_X), *y = o.column(Column::SPHERE_X + 1),
                *z = o.column(Column::SPHERE_X + 2), *r = o.column(Column::SPHERE_RADIUS);
    const u32 end = job.head.first + job.head.count;
    // Steps in whole groups: a range of 6 starting at 1024 handles 1024 to 1031 and writes two
    // mask entries past its count. Job sizes must be multiples of 4, or neighbouring jobs would
    // write the same entries.
    for (u32 p = job.head.first; p < end; p += 4) {
        const __m128 cx = load(x, job.indices, p), cy = load(y, job.indices, p), cz = load(z, job.indices, p),
                     cr = load(r, job.indices, p);
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        for (u32 k = 0; k < 6; ++k) {
            const __m128 *pl = job.planes + 4 * k;
            const __m128 dot = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(pl[0], cx), _mm_mul_ps(pl[1], cy)), _mm_mul_ps(pl[2], cz)),
                cr);
            // Inside means dot(n, c) + r >= d. With normal (1, 0, 0) and d = 10, a sphere at x = 8
            // passes with radius 3 (11 >= 10) and fails with radius 1 (9 < 10). A sphere failing
            // any one plane is culled.
            inside = _mm_and_ps(inside, _mm_cmpge_ps(dot, pl[3]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(job.mask + p), _mm_castps_si128(inside));
    }
    set_job_done(job.head);
}

// Projects the eight corners of each local box to find whether it is outside the view, its screen
// rectangle, and whether that rectangle is large enough. Rectangles are stored for culled boxes
// too, unclamped, so readers have to check the mask.
void obb_kernel(void *argument) {
    ObbJob &job = *static_cast<ObbJob *>(argument);
    const CullableObjects &o = *job.objects;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f),
                 tiny = _mm_set1_ps(0.0001f), all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const u32 end = job.head.first + job.head.count;
    for (u32 p = job.head.first; p < end; p += 4) {
        __m128 world[16];
        for (u32 k = 0; k < 16; ++k)
            world[k] = load(o.column(Column::MATRIX + k), job.indices, p);
        // World times view-projection, combined once per group so that each corner needs a single
        // transform. Points are row vectors, so row 3 of the product holds the translation.
        __m128 clip[16];
        for (u32 row = 0; row < 4; ++row)
            for (u32 col = 0; col < 4; ++col) {
                __m128 s = _mm_mul_ps(world[4 * row], job.matrix[col]);
                for (u32 k = 1; k < 4; ++k)
                    s = _mm_add_ps(s, _mm_mul_ps(world[4 * row + k], job.matrix[4 * k + col]));
                clip[4 * row + col] = s;
            }
        __m128 lo[3], hi[3];
        for (u32 a = 0; a < 3; ++a) {
            lo[a] = load(o.column(Column::LOCAL_MIN_X + a), job.indices, p);
            hi[a] = load(o.column(Column::LOCAL_MAX_X + a), job.indices, p);
        }
        // The six plane masks start full and are ANDed, so a box is rejected only if all eight
        // corners lie beyond the same plane. crosses starts empty and is ORed, so a single corner
        // behind the near plane sets it.
        __m128 left = all, right = all, bottom = all, top = all, far = all, near = all, crosses = zero;
        __m128 min_x = _mm_set1_ps(3.4e38f), min_y = min_x, max_x = _mm_set1_ps(-3.4e38f), max_y = max_x;
        for (u32 corner = 0; corner < 8; ++corner) {
            const __m128 cx = corner & 1 ? hi[0] : lo[0], cy = corner & 2 ? hi[1] : lo[1],
                         cz = corner & 4 ? hi[2] : lo[2];
            __m128 out[4];
            for (u32 col = 0; col < 4; ++col)
                out[col] = _mm_add_ps(
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, clip[col]), _mm_mul_ps(cy, clip[4 + col])),
                               _mm_mul_ps(cz, clip[8 + col])),
                    clip[12 + col]);
            const __m128 w = out[3], minus_w = _mm_sub_ps(zero, w);
            left = _mm_and_ps(left, _mm_cmple_ps(out[0], minus_w));
            right = _mm_and_ps(right, _mm_cmpge_ps(out[0], w));
            bottom = _mm_and_ps(bottom, _mm_cmple_ps(out[1], minus_w));
            top = _mm_and_ps(top, _mm_cmpge_ps(out[1], w));
            far = _mm_and_ps(far, _mm_cmpge_ps(out[2], w));
            // Clip depth runs from 0 at the near plane to w at the far plane, hence zero here
            // instead of minus_w.
            const __m128 behind = _mm_cmple_ps(out[2], zero);
            near = _mm_and_ps(near, behind);
            crosses = _mm_or_ps(crosses, behind);
            // Keeps the division away from zero and negative w. The quotients of corners behind
            // the near plane are meaningless and get replaced by pick.
            const __m128 d = _mm_max_ps(w, tiny);
            const __m128 sx = _mm_div_ps(out[0], d), sy = _mm_div_ps(out[1], d);
            min_x = _mm_min_ps(min_x, sx);
            max_x = _mm_max_ps(max_x, sx);
            min_y = _mm_min_ps(min_y, sy);
            max_y = _mm_max_ps(max_y, sy);
        }
        const __m128 culled =
            _mm_or_ps(_mm_or_ps(_mm_or_ps(left, right), _mm_or_ps(bottom, top)), _mm_or_ps(far, near));
        const __m128 minus_one = _mm_set1_ps(-1.0f);
        // Selects per lane: a box crossing the near plane has no usable projected rectangle, so it
        // gets the full -1 to 1 range, which passes any size limit up to 1.
        auto pick = [&](__m128 whole, __m128 own) {
            return _mm_or_ps(_mm_and_ps(crosses, whole), _mm_andnot_ps(crosses, own));
        };
        min_x = pick(minus_one, min_x);
        min_y = pick(minus_one, min_y);
        max_x = pick(one, max_x);
        max_y = pick(one, max_y);
        _mm_storeu_ps(job.rect[0] + p, min_x);
        _mm_storeu_ps(job.rect[1] + p, min_y);
        _mm_storeu_ps(job.rect[2] + p, max_x);
        _mm_storeu_ps(job.rect[3] + p, max_y);
        // Maps -1..1 to 0..1 and clamps, so that only the on-screen part counts towards the size.
        // A box from x = -3 to 0 becomes 0 to 0.5, half the screen width.
        auto screen = [&](__m128 v) {
            return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(v, half), half), zero), one);
        };
        const __m128 width = _mm_sub_ps(screen(max_x), screen(min_x));
        const __m128 height = _mm_sub_ps(screen(max_y), screen(min_y));
        // Both dimensions must reach their minimum and equality passes, so limits of 0 keep
        // whatever the planes did not reject.
        const __m128 big =
            _mm_and_ps(_mm_cmple_ps(job.min_width, width), _mm_cmple_ps(job.min_height, height));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(job.mask + p),
                         _mm_castps_si128(_mm_andnot_ps(culled, big)));
    }
    set_job_done(job.head);
}

void sphere_sphere_kernel(void *argument) {
    SphereSphereJob &job = *static_cast<SphereSphereJob *>(argument);
    const CullableObjects &o = *job.objects;
    const float *x = o.column(Column::SPHERE_X), *y = o.column(Column::SPHERE_X + 1),
                *z = o.column(Column::SPHERE_X + 2), *r = o.column(Column::SPHERE_RADIUS);
    const u32 end = job.head.first + job.head.count;
    for (u32 p = job.head.first; p < end; p += 4) {
        const __m128 cx = _mm_load_ps(x + p), cy = _mm_load_ps(y + p), cz = _mm_load_ps(z + p),
                     cr = _mm_load_ps(r + p);
        __m128 hit = _mm_setzero_ps();
        for (u32 s = 0; s < job.sphere_count; ++s) {
            const __m128 *sp = job.spheres + 4 * s;
            const __m128 dx = _mm_sub_ps(cx, sp[0]), dy = _mm_sub_ps(cy, sp[1]), dz = _mm_sub_ps(cz, sp[2]);
            const __m128 d2 =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 rr = _mm_add_ps(cr, sp[3]);
            // Compares squares to avoid a square root. Radii 2 and 3 at distance 5 give 25 < 25,
            // so spheres that merely touch are no hit.
            hit = _mm_or_ps(hit, _mm_cmplt_ps(d2, _mm_mul_ps(rr, rr)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(job.mask + p), _mm_castps_si128(hit));
    }
    set_job_done(job.head);
}

void splat(__m128 *out, const float *values, u32 n) {
    for (u32 i = 0; i < n; ++i)
        out[i] = _mm_set1_ps(values[i]);
}

// Pushes every job of the lists in one call.
void push_all(CullingJobList *const *lists, u32 n, void (*kernel)(void *), const char *name,
              Allocator &allocator, ThreadPool &pool) {
    u32 total = 0;
    for (u32 i = 0; i < n; ++i)
        total += lists[i] ? lists[i]->count : 0;
    if (total == 0) return;
    JobEntry *entries = static_cast<JobEntry *>(allocator.allocate(u64(total) * sizeof(JobEntry), 8).pointer);
    u32 e = 0;
    for (u32 i = 0; i < n; ++i)
        for (u32 j = 0; lists[i] && j < lists[i]->count; ++j)
            entries[e++] = {kernel, &lists[i]->job(j), name};
    // The entries point at the records, which must stay allocated until their flags are raised;
    // the entry array itself lives only for this call.
    pool.push_jobs(entries, total, JOB_QUEUE_CALLER);
    allocator.deallocate(entries);
}

} // namespace

// The caller fills in the kernel's own fields before pushing. With n = 2500 and per_job = 1024 the
// ranges are (0, 1024), (1024, 1024) and (2048, 452), as first and count. n = 0 gives a list
// without jobs, which still has to be freed.
CullingJobList *make_job_list(u32 n, u32 per_job, u32 record_size, Allocator &allocator, ThreadPool &pool) {
    CullingJobList *list = make_new<CullingJobList>(allocator);
    const u32 jobs = job_count(n, per_job);
    list->allocator = &allocator;
    list->pool = &pool;
    list->record_size = record_size;
    list->count = jobs;
    list->spheres = nullptr;
    const u32 capacity = jobs > 10 ? jobs : 10;
    list->records = allocator.allocate(u64(capacity) * record_size, 16).pointer;
    memset(list->records, 0, u64(capacity) * record_size);
    for (u32 j = 0; j < jobs; ++j) {
        CullingJob &job = list->job(j);
        job.first = j * per_job < n ? j * per_job : n;
        job.count = per_job < n - job.first ? per_job : n - job.first;
        std::atomic_ref<u32>(job.done).exchange(0);
    }
    return list;
}

void push_job_list(CullingJobList *list, void (*kernel)(void *), const char *name, Allocator &allocator,
                   ThreadPool &pool) {
    push_all(&list, 1, kernel, name, allocator, pool);
}

void wait_for_jobs(CullingJobList *list) {
    if (!list) return;
    for (u32 j = 0; j < list->count; ++j)
        list->pool->wait_for_flag(&list->job(j).done);
    Allocator &a = *list->allocator;
    a.deallocate(list->records);
    a.deallocate(list);
}

// Release order publishes the kernel's result writes to a waiter that reads the flag with acquire
// order. A kernel must call this last, since the waiter may free the record from then on.
void set_job_done(CullingJob &job) {
    std::atomic_ref<u32>(job.done).exchange(1, std::memory_order_release);
}

u32 job_count(u32 n, u32 per_job) {
    return per_job ? (n + per_job - 1) / per_job : 0;
}

// Returns without waiting. Up to 64 requests share one push, which bounds the stack array: 130
// requests go out as 64, 64 and 2. Without indices, a request's count is ignored.
void sphere_culling(SphereCullingRequest *requests, u32 n, Allocator &allocator, ThreadPool &pool) {
    CullingJobList *lists[64];
    for (u32 first = 0; first < n; first += 64) {
        const u32 batch = n - first < 64 ? n - first : 64;
        for (u32 i = 0; i < batch; ++i) {
            SphereCullingRequest &r = requests[first + i];
            const u32 positions = r.indices ? r.count : r.objects->count;
            CullingJobList *list =
                make_job_list(positions, r.objects_per_job, sizeof(SphereJob), allocator, pool);
            for (u32 j = 0; j < list->count; ++j) {
                SphereJob &job = static_cast<SphereJob *>(list->records)[j];
                // Each record carries its own splatted planes, so the kernel never touches the
                // camera. Store, mask and indices are held as pointers and must stay valid until
                // the wait.
                for (u32 k = 0; k < 6; ++k) {
                    const CameraPlane &pl = r.camera->planes[k];
                    const float v[4] = {pl.a, pl.b, pl.c, pl.d};
                    splat(job.planes + 4 * k, v, 4);
                }
                job.objects = r.objects;
                job.mask = r.mask;
                job.indices = r.indices;
            }
            r.jobs = lists[i] = list;
        }
        push_all(lists, batch, sphere_kernel, "simd_vfc_sphere_culling", allocator, pool);
    }
}

void obb_culling_indirection(ObbCullingRequest *requests, u32 n, Allocator &allocator, ThreadPool &pool) {
    CullingJobList *lists[64];
    for (u32 first = 0; first < n; first += 64) {
        const u32 batch = n - first < 64 ? n - first : 64;
        for (u32 i = 0; i < batch; ++i) {
            ObbCullingRequest &r = requests[first + i];
            CullingJobList *list = make_job_list(r.count, r.objects_per_job, sizeof(ObbJob), allocator, pool);
            for (u32 j = 0; j < list->count; ++j) {
                ObbJob &job = static_cast<ObbJob *>(list->records)[j];
                splat(job.matrix, &r.view_projection.m[0][0], 16);
                job.min_width = _mm_set1_ps(r.min_width);
                job.min_height = _mm_set1_ps(r.min_height);
                job.objects = r.objects;
                job.indices = r.indices;
                job.rect[0] = r.rect_min_x;
                job.rect[1] = r.rect_min_y;
                job.rect[2] = r.rect_max_x;
                job.rect[3] = r.rect_max_y;
                job.mask = r.mask;
            }
            r.jobs = lists[i] = list;
        }
        push_all(lists, batch, obb_kernel, "simd_vfc_obb_indirection", allocator, pool);
    }
}

void sphere_sphere_culling(SphereSphereCullingRequest &r, Allocator &allocator, ThreadPool &pool) {
    CullingJobList *list =
        make_job_list(r.objects->count, r.objects_per_job, sizeof(SphereSphereJob), allocator, pool);
    const u32 values = 4 * r.sphere_count;
    __m128 *spheres = nullptr;
    // Four vectors per sphere, so two spheres take 8 vectors or 128 bytes. All jobs share this
    // copy, the list owns it, and the caller's array is not needed after the call.
    if (values) {
        spheres = static_cast<__m128 *>(allocator.allocate(u64(values) * sizeof(__m128), 16).pointer);
        splat(spheres, r.spheres, values);
    }
    list->spheres = reinterpret_cast<float *>(spheres);
    for (u32 j = 0; j < list->count; ++j) {
        SphereSphereJob &job = static_cast<SphereSphereJob *>(list->records)[j];
        job.objects = r.objects;
        job.mask = r.mask;
        job.spheres = spheres;
        job.sphere_count = r.sphere_count;
    }
    r.jobs = list;
    push_all(&list, 1, sphere_sphere_kernel, "simd_sphere_sphere_culling", allocator, pool);
}

void wait_for_sphere_culling(CullingJobList *jobs) {
    wait_for_jobs(jobs);
}

void wait_for_obb_culling(CullingJobList *jobs) {
    wait_for_jobs(jobs);
}

// Waits first because the kernels read the shared sphere buffer. wait_for_jobs then passes over
// the raised flags and frees the rest; on its own it would not free the spheres.
void wait_for_sphere_sphere_culling(CullingJobList *jobs) {
    if (!jobs) return;
    for (u32 j = 0; j < jobs->count; ++j)
        jobs->pool->wait_for_flag(&jobs->job(j).done);
    if (jobs->spheres) jobs->allocator->deallocate(jobs->spheres);
    wait_for_jobs(jobs);
}

namespace {
void indirection_kernel(void *argument) {
    IndirectionBuild &b = *static_cast<IndirectionBuild *>(argument);
    CullableObjects::compact_visible(*b.list, b.use_indices != 0);
    // wait_for_indirection may free the record as soon as done is set, so nothing may touch b
    // after this.
    std::atomic_ref<u32>(b.done).exchange(1, std::memory_order_release);
}
} // namespace

// The job keeps the address of list, which must stay in place until wait_for_indirection returns.
// pending is overwritten, so culling jobs stored there must have been waited for already, or their
// list is lost.
void build_indirection_async(CullingList &list, Allocator &allocator, bool use_indices, ThreadPool &pool) {
    IndirectionBuild *b = make_new<IndirectionBuild>(allocator);
    *b = {&allocator, &pool, &list, use_indices ? 1u : 0u, 0};
    list.pending = b;
    const JobEntry entry = {indirection_kernel, b, "build_indirection_async"};
    pool.push_jobs(&entry, 1, JOB_QUEUE_CALLER);
}

void wait_for_indirection(IndirectionBuild *b) {
    if (!b) return;
    b->pool->wait_for_flag(&b->done);
    b->allocator->deallocate(b);
}

void sphere_cull_lists(CullingList lists[4], const RenderCamera *const cameras[4], Allocator &allocator,
                       ThreadPool &pool) {
    SphereCullingRequest requests[4];
    u32 n = 0;
    u32 owner[4];
    for (u32 i = 0; i < 4; ++i) {
        lists[i].pending = nullptr;
        if (!lists[i].objects || lists[i].objects->count == 0) continue;
        requests[n] = {cameras[i], lists[i].objects, SPHERE_OBJECTS_PER_JOB, lists[i].mask, nullptr,
                       0,          nullptr};
        // Empty lists make no request, so owner maps requests back to lists: with lists 0 and 2
        // filled, requests[1].jobs goes to lists[2].
        owner[n++] = i;
    }
    sphere_culling(requests, n, allocator, pool);
    for (u32 r = 0; r < n; ++r)
        lists[owner[r]].pending = requests[r].jobs;
}

void sphere_cull_lists_indirect(CullingList *lists, const RenderCamera *const *cameras, u32 n,
                                Allocator &allocator, ThreadPool &pool) {
    for (u32 first = 0; first < n; first += 16) {
        SphereCullingRequest requests[16];
        u32 owner[16];
        u32 m = 0;
        for (u32 i = first; i < n && i < first + 16; ++i) {
            lists[i].pending = nullptr;
            if (!lists[i].objects || lists[i].count == 0) continue;
            requests[m] = {cameras[i],    lists[i].objects, SPHERE_OBJECTS_PER_JOB,
                           lists[i].mask, lists[i].indices, lists[i].count,
                           nullptr};
            owner[m++] = i;
        }
        sphere_culling(requests, m, allocator, pool);
        for (u32 r = 0; r < m; ++r)
            lists[owner[r]].pending = requests[r].jobs;
    }
}

void obb_cull_list(CullingList &list, Allocator &allocator, const Matrix4x4 &view_projection,
                   ThreadPool &pool, float min_width, float min_height) {
    const ObbCullingBox box = {view_projection, min_width, min_height};
    obb_cull_lists(&list, &box, 1, allocator, pool);
}

void obb_cull_lists(CullingList *lists, const ObbCullingBox *boxes, u32 n, Allocator &allocator,
                    ThreadPool &pool) {
    for (u32 first = 0; first < n; first += 16) {
        ObbCullingRequest requests[16];
        u32 owner[16];
        u32 m = 0;
        for (u32 i = first; i < n && i < first + 16; ++i) {
            // Cleared for skipped lists too, so that waiting on them does nothing.
            lists[i].pending = nullptr;
            if (!lists[i].objects || lists[i].count == 0) continue;
            ObbCullingRequest &r = requests[m];
            r.view_projection = boxes[i].view_projection;
            r.objects = lists[i].objects;
            r.objects_per_job = OBB_OBJECTS_PER_JOB;
            r.indices = lists[i].indices;
            // Rounds up to whole groups, 5 becoming 8. The extra positions are tested and written
            // too, so mask, rectangles and indices need valid entries up to the rounded count.
            r.count = (lists[i].count + 3) & ~3u;
            r.min_width = boxes[i].min_width;
            r.min_height = boxes[i].min_height;
            r.rect_min_x = lists[i].rect_min_x;
            r.rect_min_y = lists[i].rect_min_y;
            r.rect_max_x = lists[i].rect_max_x;
            r.rect_max_y = lists[i].rect_max_y;
            r.mask = lists[i].mask;
            r.jobs = nullptr;
            owner[m++] = i;
        }
        obb_culling_indirection(requests, m, allocator, pool);
        for (u32 r = 0; r < m; ++r)
            lists[owner[r]].pending = requests[r].jobs;
    }
}

} // namespace culling
} // namespace tarrowen
