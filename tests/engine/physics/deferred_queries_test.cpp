/*
 * Checks that physics queries are answered late: raycast, raycast_all and overlap only queue a
 * record, and process_queries runs it, calls its callback and draws it when the matching sdk
 * switch is on. The plain callback functions write to the fixture's Delivered through one global
 * pointer, so a test queues, processes, then reads what arrived. Raycast lines go to line object 2
 * and overlap lines to object 3, green for a hit and red for a miss.
 */
#include "physics_test_world.h"

#include "engine/physics/physics_queries.h"
#include "engine/physics/physx/pending_query.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

const PhysicsQueryFilter ALL = {PhysicsQueryFilter::BOTH, 1, 1};

struct Delivered {
    std::vector<RaycastResult *> raycasts;
    std::vector<u8> overlap_hits;
    bool queue_another = false;
};
// The callbacks take no user argument, so this global is their only way to the running test; it is
// null outside a fixture's lifetime.
Delivered *delivered = nullptr;

void on_raycast(PhysicsWorld &world, RaycastResult &r) {
    delivered->raycasts.push_back(&r);
    if (delivered->queue_another) {
        // Cleared before the new raycast is queued: its answer comes back to this same function,
        // and a flag still set would queue another query on every processing without end.
        delivered->queue_another = false;
        RaycastResult again(world.allocator());
        again.callback = on_raycast;
        world.raycast({{0, 0, 0}, {1, 0, 0}, 10}, ALL, nullptr, again);
    }
}
void on_overlap(PhysicsWorld &, OverlapResult &r) {
    delivered->overlap_hits.push_back(r.hit);
}

class DeferredQueryTest : public ActorTest {
protected:
    DeferredQueryTest() { delivered = &seen; }
    ~DeferredQueryTest() override { delivered = nullptr; }

    void raycast_later(const PhysicsRay &ray, u32 type) {
        // This record dies when the helper returns, before process_queries runs, so a later answer
        // has to arrive through another record; hit staying 0 shows that queueing answers nothing.
        RaycastResult r(backing);
        r.callback = on_raycast;
        r.type = type;
        if (type == RAYCAST_ALL)
            world->raycast_all(ray, ALL, nullptr, r, 4);
        else
            world->raycast(ray, ALL, nullptr, r);
        EXPECT_EQ(r.hit, 0) << "the caller's record is left alone";
    }
    size_t resets(const char *object) {
        return size_t(std::count(lines.calls.begin(), lines.calls.end(), std::string("reset ") + object));
    }

    Delivered seen;
};

TEST_F(DeferredQueryTest, AnswersWaitForTheNextProcessing) {
    create(desc_of({box(1, 1, 1)}), translated(5, 0, 0));
    seen.queue_another = true;
    raycast_later({{0, 0, 0}, {1, 0, 0}, 10}, RAYCAST_CLOSEST);
    EXPECT_TRUE(seen.raycasts.empty());

    world->process_queries();
    ASSERT_EQ(seen.raycasts.size(), 1u) << "the query its callback made waits";
    world->process_queries();
    ASSERT_EQ(seen.raycasts.size(), 2u);
    world->process_queries();
    EXPECT_EQ(seen.raycasts.size(), 2u);
    EXPECT_TRUE(world->pending_queries.empty());

    OverlapResult o(backing);
    o.callback = on_overlap;
    OverlapShape sphere_at_box = {OverlapShape::SPHERE, translated(5, 0, 0), {0.5f, 0, 0}};
    world->overlap(sphere_at_box, ALL, o);
    world->process_queries();
    EXPECT_EQ(seen.overlap_hits, std::vector<u8>{1});
}

TEST_F(DeferredQueryTest, SwitchedOffDrawingEmptiesTheQueryLines) {
    lines.calls.clear();
    world->process_queries();
    EXPECT_EQ(resets("2"), 1u);
    EXPECT_EQ(resets("3"), 1u);

    // The log is not cleared between the two processings, so a count still at 1 after the second
    // shows that it reset nothing.
    sdk.draw_raycasts = sdk.draw_overlaps = 1;
    world->process_queries();
    EXPECT_EQ(resets("2"), 1u) << "drawn lines stay until rendering takes them";
    EXPECT_EQ(resets("3"), 1u);
}

TEST_F(DeferredQueryTest, RaycastsAreDrawnGreenWhereTheyHitAndRedWhenTheyMiss) {
    create(desc_of({box(1, 1, 1)}), translated(5, 0, 0));
    sdk.draw_raycasts = 1;
    LineObject &rays = lines.object(2);
    raycast_later({{0, 0, 0}, {0, 1, 0}, 5000}, RAYCAST_CLOSEST);
    world->process_queries();
    ASSERT_EQ(rays.lines.size(), 1u);
    const DebugLine &miss = rays.lines[0];
    EXPECT_EQ(miss.colour, 0xFFFF0000u);
    EXPECT_EQ(miss.to[1], 1000.0f) << "long rays are drawn 1000 long";

    // A closest hit: the ray to the hit and a circle of 12 segments, radius 0.1, facing the normal.
    rays.reset();
    raycast_later({{0, 0, 0}, {1, 0, 0}, 10}, RAYCAST_CLOSEST);
    world->process_queries();
    ASSERT_EQ(rays.lines.size(), 13u);
    EXPECT_NEAR(rays.lines[0].to[0], 4.0f, 1e-4f);
    for (const DebugLine &l : rays.lines) {
        EXPECT_EQ(l.colour, 0xFF00FF00u);
        if (&l == &rays.lines[0]) continue;
        EXPECT_NEAR(l.from[0], 4.0f, 1e-4f) << "in the plane of the hit normal";
        EXPECT_NEAR(sqrtf(l.from[1] * l.from[1] + l.from[2] * l.from[2]), 0.1f, 1e-5f);
    }

    // An all-hits raycast through two boxes: a line and a circle per hit.
    create(desc_of({box(1, 1, 1)}), translated(8, 0, 0));
    rays.reset();
    raycast_later({{0, 0, 0}, {1, 0, 0}, 20}, RAYCAST_ALL);
    world->process_queries();
    // Two hits at 1 + 12 lines make 26, so index 13 is the second hit's ray, ending at 8 - 1 = 7.
    ASSERT_EQ(rays.lines.size(), 26u);
    EXPECT_NEAR(rays.lines[13].to[0], 7.0f, 1e-4f);
}

float distance(const float *a, const Vector3 &b) {
    return sqrtf((a[0] - b.x) * (a[0] - b.x) + (a[1] - b.y) * (a[1] - b.y) + (a[2] - b.z) * (a[2] - b.z));
}

TEST_F(DeferredQueryTest, OverlapsAreDrawnAsTheirShape) {
    create(desc_of({box(1, 1, 1)}), translated(5, 0, 0));
    // A second actor at the same pose: the line count below still holds one sphere and one
    // capsule, so drawing goes by query and not by touched actor.
    create(desc_of({box(1, 1, 1)}), translated(5, 0, 0));
    sdk.draw_overlaps = 1;
    OverlapResult o(backing);
    o.callback = on_overlap;
    const Matrix4x4 pose = translated(5, 0, 0);
    world->overlap({OverlapShape::SPHERE, pose, {0.5f, 2, 1}}, ALL, o);
    world->overlap({OverlapShape::ORIENTED_BOX, translated(50, 0, 0), {1, 2, 3}}, ALL, o);
    // Size y is half the whole length with its caps: 2 - 0.5 leaves the bars 1.5 each way from the
    // centre.
    world->overlap({OverlapShape::CAPSULE, pose, {0.5f, 2, 0.25f}}, ALL, o);
    world->process_queries();
    // A sphere of radius 2 and 2 parts (3 circles of 20 segments, 6 of 17), the box's 12 edges, and
    // a capsule's 10 bars and two half spheres of 2 parts.
    const Array<DebugLine> &drawn = lines.object(3).lines;
    // 60 + 102 = 162 lines for the sphere, 12 for the box and 10 + 2 * 145 = 300 for the capsule,
    // 474 in all; they come in queue order, so the box starts at 162 and the capsule at 174.
    const u32 sphere = 3 * 20 + 6 * 17, box = 12, capsule = 10 + 2 * (20 + 2 * 20 + 17 + 4 * 17);
    ASSERT_EQ(drawn.size(), sphere + box + capsule);
    EXPECT_EQ(drawn[0].colour, 0xFF00FF00u);
    EXPECT_NEAR(distance(drawn[0].from, {5, 0, 0}), 2.0f, 1e-5f);
    const DebugLine &edge = drawn[sphere];
    EXPECT_EQ(edge.colour, 0xFFFF0000u) << "nothing there";
    EXPECT_NEAR(distance(edge.from, {49, -2, -3}), 0.0f, 1e-5f) << "the box's first corner";
    const DebugLine &bar = drawn[sphere + box];
    EXPECT_NEAR(bar.to[1] - bar.from[1], 3.0f, 1e-5f) << "from y -1.5 to 1.5";
    EXPECT_NEAR(distance(bar.from, {5, -1.5f, 0}), 0.5f, 1e-5f);
}

// A record of a kind nobody makes is a broken record: fatal, naming where.
TEST_F(DeferredQueryTest, AnUnknownRecordKindIsFatal) {
    CrashCapture crash;
    RaycastResult r(backing);
    r.callback = on_raycast;
    // Built and queued by hand, because the kind has to be changed before processing sees it.
    PendingQuery *broken = make_new<PendingQuery>(world->allocator(), world->allocator(), PhysicsRay{}, r);
    broken->kind = 7;
    world->pending_queries.push_back(broken);
    crash.exit_code_of([&] { world->process_queries(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].details, testing::HasSubstr("process_queries"));
    EXPECT_TRUE(seen.raycasts.empty());
    make_delete(world->allocator(), broken);
}

} // namespace
