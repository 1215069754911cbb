/*
 * Runs the sphere, box and sphere-against-sphere culling passes on a job pool and compares their
 * masks with scalar versions of the same arithmetic, padding lanes included. A test fills the
 * store, points a request or list at its own mask and index vectors, starts a pass and waits for
 * its jobs before it reads a result. The fixture owns the store, while the vectors belong to the
 * test and must outlive the jobs. Further tests pin the touching and near-plane cases, how objects
 * are split into jobs, and how a mask is compacted into a list of visible indices.
 */
#include "engine/scene/cullable_objects.h"
#include "engine/scene/cullable_test_support.h"
#include "engine/scene/culling.h"
#include "engine/scene/culling_test_support.h"
#include "engine/scene/render_camera.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tarrowen::test {
namespace {

using C = CullableObjects;

// The kernels' arithmetic, one lane at a time, in the same order of operations.
float max_ps(float a, float b) {
    // A NaN in either operand makes the comparison false and returns b, as the SSE instruction
    // does, so argument order matters.
    return a > b ? a : b;
}
float min_ps(float a, float b) {
    return a < b ? a : b;
}

// Gives a full mask when the sphere reaches the inner side of six planes. Touching is enough: a
// sum equal to d stays visible.
u32 sphere_reference(const C &o, const CameraPlane *planes, u32 i) {
    const float x = o.column(C::SPHERE_X)[i], y = o.column(C::SPHERE_X + 1)[i],
                z = o.column(C::SPHERE_X + 2)[i], r = o.column(C::SPHERE_RADIUS)[i];
    for (u32 k = 0; k < 6; ++k) {
        const CameraPlane &p = planes[k];
        // Written as a negated >= so that a NaN distance culls the object; a plain < would let it
        // pass.
        if (!(p.a * x + p.b * y + p.c * z + r >= p.d)) return 0;
    }
    return 0xFFFFFFFF;
}

struct ObbLane {
    u32 mask;
    float rect[4];
};

// Projects the eight corners of a local box and culls it when one clip plane has them all on its
// outer side. The rectangle is returned for culled boxes too, because the test compares it on
// every lane.
ObbLane obb_reference(const C &o, const Matrix4x4 &vp, u32 i, float min_width, float min_height) {
    float w[16], clip[16];
    for (u32 k = 0; k < 16; ++k)
        w[k] = o.column(C::MATRIX + k)[i];
    for (u32 row = 0; row < 4; ++row)
        for (u32 col = 0; col < 4; ++col) {
            // The sum starts from the first product and adds the others in order. Float addition
            // is not associative, so another order could change the last bits and fail the bitwise
            // comparison.
            float s = w[4 * row] * vp.m[0][col];
            for (u32 k = 1; k < 4; ++k)
                s = s + w[4 * row + k] * vp.m[k][col];
            clip[4 * row + col] = s;
        }
    bool left = true, right = true, bottom = true, top = true, far = true, near = true, crosses = false;
    float lo_x = 3.4e38f, lo_y = 3.4e38f, hi_x = -3.4e38f, hi_y = -3.4e38f;
    for (u32 corner = 0; corner < 8; ++corner) {
        // The bits of the corner number choose max or min per axis: corner 5 is binary 101, so x
        // and z come from the maximum and y from the minimum.
        float c[3];
        for (u32 a = 0; a < 3; ++a)
            c[a] = o.column((corner >> a) & 1 ? C::LOCAL_MAX_X + a : C::LOCAL_MIN_X + a)[i];
        float out[4];
        for (u32 col = 0; col < 4; ++col)
            out[col] = c[0] * clip[col] + c[1] * clip[4 + col] + c[2] * clip[8 + col] + clip[12 + col];
        const float cw = out[3], minus_w = 0.0f - cw;
        // A flag survives only if all eight corners are on or beyond its plane. A box whose
        // corners lie outside different planes is therefore kept, even if it is off screen.
        left = left && out[0] <= minus_w;
        right = right && out[0] >= cw;
        bottom = bottom && out[1] <= minus_w;
        top = top && out[1] >= cw;
        // Depth runs from 0 at the near plane to w at the far plane, so near compares with zero
        // and not with minus w.
        far = far && out[2] >= cw;
        near = near && out[2] <= 0.0f;
        crosses = crosses || out[2] <= 0.0f;
        const float d = max_ps(cw, 0.0001f);
        lo_x = min_ps(lo_x, out[0] / d);
        hi_x = max_ps(hi_x, out[0] / d);
        lo_y = min_ps(lo_y, out[1] / d);
        hi_y = max_ps(hi_y, out[1] / d);
    }
    if (crosses) lo_x = lo_y = -1.0f, hi_x = hi_y = 1.0f;
    // Maps -1..1 to 0..1 and clamps, so that only the part on screen counts towards the size: a
    // rectangle from -3 to 0 has width 0.5, not 1.5.
    auto screen = [](float v) { return min_ps(max_ps(v * 0.5f + 0.5f, 0.0f), 1.0f); };
    const bool culled = left || right || bottom || top || far || near;
    const bool big = min_width <= screen(hi_x) - screen(lo_x) && min_height <= screen(hi_y) - screen(lo_y);
    return {big && !culled ? 0xFFFFFFFFu : 0u, {lo_x, lo_y, hi_x, hi_y}};
}

Matrix4x4 view_projection() {
    // Looking down +y from (0, -20, 0): near 1, far 60, 90 degrees.
    const CameraProjection p = {
        1, 60, 1.5707964f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV};
    Matrix4x4 proj = camera::perspective_matrix(p, 1.0f);
    // The view is the inverse of the camera placement: a camera at y = -20 moves the world by +20,
    // so the point (0, -20, 0) lands at the origin.
    Matrix4x4 view = translation(0, 20, 0);
    Matrix4x4 out = {};
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            for (u32 k = 0; k < 4; ++k)
                out.m[r][c] += view.m[r][k] * proj.m[k][c];
    return out;
}

class CullingTest : public WithJobPool {
protected:
    // Randomly turned, scaled and placed boxes, some in view, some not, some across the near plane.
    void fill(u32 n) {
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> pos(-40, 40), axis(-2, 2), size(0.1f, 4);
        for (u32 h = 0; h < n; ++h) {
            Matrix4x4 m = translation(pos(random), pos(random), pos(random));
            for (u32 r = 0; r < 3; ++r)
                for (u32 c = 0; c < 3; ++c)
                    m.m[r][c] = axis(random);
            CullableRecord rec = cullable(h, m);
            rec.local_min = {-size(random), -size(random), -size(random), 1};
            rec.local_max = {size(random), size(random), size(random), 1};
            store.add(rec, 0, 0);
        }
    }
    // Leaves count at the number of real objects. The list keeps raw pointers, so the vectors must
    // not be resized afterwards.
    CullingList list_of(std::vector<u32> &indices, std::vector<u32> &mask, std::vector<float> &rects) {
        // Kernels work on groups of four lanes, so the arrays are rounded up: 37 indices give 40
        // places, and the three extra ones name object 0.
        const u32 rounded = (u32(indices.size()) + 3) & ~3u;
        const u32 count = u32(indices.size());
        indices.resize(rounded, 0);
        mask.assign(rounded, 0xABABABAB);
        rects.assign(4 * rounded, -7.0f);
        return {nullptr,
                mask.data(),
                indices.data(),
                rects.data(),
                rects.data() + rounded,
                rects.data() + 2 * rounded,
                rects.data() + 3 * rounded,
                &store,
                count};
    }

    C store{allocator()};
};

TEST_F(CullingTest, SphereKernelMatchesTheScalarTestOnEveryLane) {
    fill(37);
    RenderCamera camera(CameraProjection{}, translation(0, 0, 0));
    camera::frustum_planes(view_projection(), camera.planes);

    // Store order, then through a shuffled subset of indices.
    std::vector<u32> mask(40, 0xABABABAB);
    SphereCullingRequest all = {&camera, &store, 8, mask.data(), nullptr, 0, nullptr};
    std::vector<u32> indices = {36, 2, 5, 17, 0, 9, 33, 21, 8, 14, 30};
    std::vector<u32> indexed_mask(12, 0xABABABAB);
    indices.push_back(0); // padding position
    SphereCullingRequest some = {&camera, &store, 4, indexed_mask.data(), indices.data(), 11, nullptr};
    // The requests are copied here, so the jobs pointers appear in this array and not in all or
    // some.
    SphereCullingRequest requests[2] = {all, some};
    culling::sphere_culling(requests, 2, allocator(), *pool);
    // 37 objects in ranges of 8 need 5 jobs, and 11 indices in ranges of 4 need 3.
    EXPECT_EQ(requests[0].jobs->count, 5u);
    EXPECT_EQ(requests[1].jobs->count, 3u);
    culling::wait_for_sphere_culling(requests[0].jobs);
    culling::wait_for_sphere_culling(requests[1].jobs);

    u32 visible = 0;
    for (u32 i = 0; i < 40; ++i) {
        EXPECT_EQ(mask[i], sphere_reference(store, camera.planes, i)) << "object " << i;
        visible += mask[i] != 0;
    }
    // Guards against a comparison that passes trivially because everything, or nothing, was
    // culled.
    EXPECT_GT(visible, 3u);
    EXPECT_LT(visible, 30u);
    for (u32 p = 0; p < 12; ++p)
        EXPECT_EQ(indexed_mask[p], sphere_reference(store, camera.planes, indices[p])) << "position " << p;
}

TEST_F(CullingTest, BoxKernelMatchesTheScalarTestOnEveryLane) {
    fill(37);
    const Matrix4x4 vp = view_projection();
    std::vector<u32> indices(37), mask;
    // 7 and 37 share no factor, so the 37 steps visit each object once in a scattered order: 0, 7,
    // 14, 21, 28, 35, 5 and so on.
    for (u32 i = 0; i < 37; ++i)
        indices[i] = (i * 7) % 37;
    std::vector<float> rects;
    CullingList list = list_of(indices, mask, rects);
    culling::obb_cull_list(list, allocator(), vp, *pool, 0.02f, 0.01f);
    ASSERT_NE(list.pending, nullptr);
    culling::wait_for_obb_culling(static_cast<CullingJobList *>(list.pending));

    u32 visible = 0, whole_screen = 0;
    for (u32 p = 0; p < 40; ++p) {
        const ObbLane lane = obb_reference(store, vp, indices[p], 0.02f, 0.01f);
        EXPECT_EQ(mask[p], lane.mask) << "position " << p;
        const float got[4] = {list.rect_min_x[p], list.rect_min_y[p], list.rect_max_x[p], list.rect_max_y[p]};
        // Compares bits, not values, so that 0 and -0 count as different and a NaN would match an
        // identical NaN.
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(memcmp(&got[k], &lane.rect[k], 4), 0) << "position " << p << " rect " << k;
        visible += mask[p] != 0;
        whole_screen += lane.rect[0] == -1.0f && lane.rect[3] == 1.0f;
    }
    EXPECT_GT(visible, 3u);
    EXPECT_LT(visible, 30u);
    EXPECT_GT(whole_screen, 0u);
}

TEST_F(CullingTest, SphereSphereKernelMatchesTheScalarTestOnEveryLane) {
    fill(37);
    const float spheres[] = {0, 0, 0, 20, 30, -30, 10, 5, -25, 25, 25, 8};
    std::vector<u32> mask(40, 0xABABABAB);
    SphereSphereCullingRequest r = {&store, 16, mask.data(), spheres, 3, nullptr};
    culling::sphere_sphere_culling(r, allocator(), *pool);
    culling::wait_for_sphere_sphere_culling(r.jobs);
    u32 hits = 0;
    for (u32 i = 0; i < 40; ++i) {
        bool hit = false;
        const float x = store.column(C::SPHERE_X)[i], y = store.column(C::SPHERE_X + 1)[i],
                    z = store.column(C::SPHERE_X + 2)[i], rad = store.column(C::SPHERE_RADIUS)[i];
        for (u32 s = 0; s < 3; ++s) {
            const float *sp = spheres + 4 * s;
            const float dx = x - sp[0], dy = y - sp[1], dz = z - sp[2], rr = rad + sp[3];
            hit = hit || dx * dx + dy * dy + dz * dz < rr * rr;
        }
        EXPECT_EQ(mask[i], hit ? 0xFFFFFFFFu : 0u) << "object " << i;
        hits += hit;
    }
    EXPECT_GT(hits, 0u);
    EXPECT_LT(hits, 37u);
}

// A sphere of radius 2 at x: a segment-shaped local box keeps the radius exact.
CullableRecord sphere_at(u32 handle, float x) {
    CullableRecord r = cullable(handle, translation(x, 0, 0));
    r.local_min = {-2, 0, 0, 1};
    r.local_max = {2, 0, 0, 1};
    return r;
}

TEST_F(CullingTest, SphereTestEdges) {
    store.add(sphere_at(0, 3.0f), 0, 0);  // touches plane x = 5 from outside
    store.add(sphere_at(1, 2.5f), 0, 0);  // half a unit short
    store.add(sphere_at(2, 40.0f), 0, 0); // inside
    RenderCamera camera(CameraProjection{}, translation(0, 0, 0));
    // Zero normals with d = -1 reduce the test to r >= -1, which passes, so plane 3 alone decides.
    for (CameraPlane &p : camera.planes)
        p = {0, 0, 0, -1};
    // The test is x + 2 >= 5: 3 gives exactly 5 and passes, 2.5 gives 4.5 and fails.
    camera.planes[3] = {1, 0, 0, 5};
    std::vector<u32> mask(4, 0xABABABAB);
    SphereCullingRequest r = {&camera, &store, 1024, mask.data(), nullptr, 0, nullptr};
    culling::sphere_culling(&r, 1, allocator(), *pool);
    culling::wait_for_sphere_culling(r.jobs);
    EXPECT_EQ(mask[0], 0xFFFFFFFFu);
    EXPECT_EQ(mask[1], 0u);
    EXPECT_EQ(mask[2], 0xFFFFFFFFu);

    // The same objects against spheres: touching is no hit; no spheres cull everything.
    const float touching[] = {-1.0f, 0, 0, 2.0f}; // 4 away from the first, radii 2 + 2
    SphereSphereCullingRequest s = {&store, 1024, mask.data(), touching, 1, nullptr};
    culling::sphere_sphere_culling(s, allocator(), *pool);
    culling::wait_for_sphere_sphere_culling(s.jobs);
    // Squared distance 16 against 16 is no hit; the second object is 3.5 away, and 12.25 is below
    // 16.
    EXPECT_EQ(mask[0], 0u);
    EXPECT_EQ(mask[1], 0xFFFFFFFFu);
    // The mask still holds a hit from the pass before, so the zeros must be written and not just
    // left over.
    s.sphere_count = 0;
    culling::sphere_sphere_culling(s, allocator(), *pool);
    culling::wait_for_sphere_sphere_culling(s.jobs);
    EXPECT_EQ(mask[0] | mask[1] | mask[2], 0u);
}

TEST_F(CullingTest, BoxTestEdges) {
    const CameraProjection p = {
        1, 100, 1.5707964f, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, CameraProjection::FROM_FOV};
    const Matrix4x4 vp = camera::perspective_matrix(p, 1.0f); // looking down +y from the origin
    store.add(cullable(0, translation(0, 1, 0)), 0, 0);       // from y = 0 to 2: across the near plane
    Matrix4x4 wide = translation(0, 200, 0);
    // At a depth near 200 the corners at x = -1000 and 1000 project to about -5 and 5.
    wide.m[0][0] = 1000;
    store.add(cullable(1, wide), 0, 0); // beyond far, wider than the screen
    store.add(cullable(2, translation(0, 10, 0)), 0, 0);
    std::vector<u32> indices = {0, 1, 2}, mask;
    std::vector<float> rects;
    CullingList list = list_of(indices, mask, rects);
    culling::obb_cull_list(list, allocator(), vp, *pool, 1.0f, 1.0f);
    culling::wait_for_obb_culling(static_cast<CullingJobList *>(list.pending));
    EXPECT_EQ(mask[0], 0xFFFFFFFFu) << "the whole screen passes any minimum size up to 1";
    EXPECT_EQ(list.rect_min_x[0], -1.0f);
    EXPECT_EQ(list.rect_min_y[0], -1.0f);
    EXPECT_EQ(list.rect_max_x[0], 1.0f);
    EXPECT_EQ(list.rect_max_y[0], 1.0f);
    EXPECT_EQ(mask[1], 0u);
    EXPECT_LT(list.rect_min_x[1], -1.0f) << "its rectangle is larger than the screen";
    EXPECT_EQ(mask[2], 0u) << "a fifth of the screen is below the minimum";
}

TEST_F(CullingTest, JobsSplitIntoWholeRangesAndTheWaiterRunsThem) {
    EXPECT_EQ(culling::job_count(0, 1024), 0u);
    EXPECT_EQ(culling::job_count(1000, 1024), 1u);
    EXPECT_EQ(culling::job_count(1025, 1024), 2u);

    // Every worker is held, so only the waiting thread can run the culling jobs.
    std::atomic<u32> held{0}, release{0};
    struct Hold {
        std::atomic<u32> *held, *release;
        // Occupies a worker until release is set, and counts itself in and out through held so
        // that the test can follow it.
        static void run(void *a) {
            Hold &h = *static_cast<Hold *>(a);
            h.held->fetch_add(1);
            while (h.release->load() == 0) {
            }
            h.held->fetch_sub(1); // the last touch of the test's stack
        }
    } hold{&held, &release};
    std::vector<JobEntry> holds(pool->worker_count(), JobEntry{Hold::run, &hold, "hold"});
    pool->push_jobs(holds.data(), u32(holds.size()), JOB_QUEUE_WORKER);
    // Culling must not start until the last worker is stuck, or a free one could take a job.
    while (held.load() < pool->worker_count()) {
    }

    fill(1025);
    RenderCamera camera(CameraProjection{}, translation(0, 0, 0));
    std::vector<u32> mask(1028, 0xABABABAB);
    SphereCullingRequest r = {&camera, &store, 1024, mask.data(), nullptr, 0, nullptr};
    culling::sphere_culling(&r, 1, allocator(), *pool);
    ASSERT_EQ(r.jobs->count, 2u);
    EXPECT_EQ(r.jobs->job(1).first, 1024u);
    EXPECT_EQ(r.jobs->job(1).count, 1u);
    // With the workers held, this returns only if the waiting thread runs both jobs itself.
    culling::wait_for_sphere_culling(r.jobs);
    release.store(1);
    // hold and the atomics live on this stack frame, so the test may not return while a worker
    // still uses them.
    while (held.load() != 0) {
    }
    for (u32 i = 0; i < 1028; ++i)
        ASSERT_EQ(mask[i], 0xFFFFFFFFu) << "zero planes pass every lane, padding included; " << i;
}

TEST_F(CullingTest, CompactionKeepsVisibleAndAlwaysVisibleObjects) {
    for (u32 h = 0; h < 6; ++h)
        store.add(cullable(h, translation(0, 0, 0), 1.0f, h == 5 ? CULLABLE_ALWAYS_VISIBLE : 1u), 0, 0);
    // Positions 1 and 3 visible; the list names objects 4, 3, 2, 1, 0.
    std::vector<u32> indices = {4, 3, 2, 1, 0}, mask;
    std::vector<float> rects;
    CullingList list = list_of(indices, mask, rects);
    // Any nonzero mask counts as visible, not just all ones. Only five entries are copied, so
    // padding positions 5 to 7 keep their nonzero fill; a count of 2 shows that compaction stops
    // at the list's count.
    const u32 m[] = {0, 1, 0, 0xFFFFFFFF, 0};
    memcpy(mask.data(), m, sizeof m);
    for (u32 p = 0; p < 5; ++p)
        list.rect_min_x[p] = float(p);
    // compact_visible overwrites the indices, so the second list gets its own, taken before the
    // first compaction. Mask and rectangles stay shared.
    CullingList copy = list;
    std::vector<u32> copy_indices(indices);
    copy.indices = copy_indices.data();

    CullableObjects::compact_visible(list, true);
    EXPECT_EQ(list.count, 2u);
    // Places 2 and 3 held objects 2 and 1 before, so the zeros show that the tail of the group of
    // four is cleared.
    EXPECT_EQ(std::vector<u32>(indices.begin(), indices.begin() + 4), (std::vector<u32>{3, 1, 0, 0}));

    CullableObjects::compact_visible_with_rects(copy);
    EXPECT_EQ(copy.count, 2u);
    EXPECT_EQ(copy.rect_min_x[0], 1.0f);
    EXPECT_EQ(copy.rect_min_x[1], 3.0f);

    // Without indices the position is the object; object 5 carries bit 2 and stays with mask 0.
    std::vector<u32> all(8, 0), none(8, 0);
    CullingList direct = {nullptr, none.data(), all.data(), nullptr, nullptr, nullptr, nullptr, &store, 6};
    culling::build_indirection_async(direct, allocator(), false, *pool);
    culling::wait_for_indirection(static_cast<culling::IndirectionBuild *>(direct.pending));
    EXPECT_EQ(direct.count, 1u);
    EXPECT_EQ(all[0], 5u);
}

} // namespace
} // namespace tarrowen::test
