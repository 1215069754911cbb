/*
 * Drives a World through its updates and reads what they leave behind: records in the proxy's
 * command streams, entries in the Flow log, lines in the line objects and the world's own unit
 * lists. A test first spawns, links and lists units, or puts events and requests straight into the
 * streams the world reads. It then runs update_animations and update_scene, in that order where it
 * needs both. The parameterised tests pass their number to start_jobs before they make the world,
 * so the same expectations are checked with different job setups.
 */
#include "world_test_support.h"

#include "application/particle/particle_system.h"
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_implementation.h"
#include "application/particle/particle_world_records.h"
#include "application/world/particle_physics.h"
#include "engine/physics/mover.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/vector_field_table.h"
#include "engine/scene/render_scene_graph.h"
#include "support/particle_record_reader.h"
#include "support/vector_field_block.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <map>
#include <set>

namespace tarrowen::test {
using namespace game_data;
namespace {

// For updates that nothing needs to observe; the thread lock test passes a real probe in its
// place.
const UpdateCallback NO_CALLBACK = {nullptr, nullptr};

// The nodes each render id's records named, over every change stream.
std::map<u32, std::vector<std::vector<u32>>> reflected(const std::vector<CommandStream *> &streams) {
    std::map<u32, std::vector<std::vector<u32>>> out;
    for (CommandStream *s : streams) {
        // Reading moves the stream's position, so a stream that a test has already counted through
        // must be rewound or it would yield no records here.
        s->read_position = 0;
        CommandRecord r;
        while (s->next_record(r)) {
            // The payload opens with four u32 words, of which word 1 is the render id and word 2
            // the number of entries; the entries follow at byte 16.
            const u32 *h = static_cast<const u32 *>(r.payload);
            const auto *e = reinterpret_cast<const SceneGraphTransformEntry *>(h + 4);
            std::vector<u32> nodes;
            for (u32 i = 0; i < h[2]; ++i)
                nodes.push_back(e[i].node);
            // Each record adds its own node list, so a unit reflected twice shows up as two lists
            // under its id instead of one merged list.
            out[h[1]].push_back(nodes);
        }
    }
    return out;
}

// The parameter is the number handed to start_jobs. Tests whose result could depend on how work is
// spread over jobs use this fixture, the others use WorldTest directly.
class WorldUpdateTest : public WorldTest, public testing::WithParamInterface<u32> {
protected:
    // One whole frame: animations first, then the scene with the same time step, by default a
    // thirtieth of a second.
    void update(float dt = 1.0f / 30) {
        world->update_animations(dt, NO_CALLBACK);
        world->update_scene(dt, 0.0f, NO_CALLBACK);
    }
};

// The expected values fit jobs of at least ten items, or of n if that is less, and at most twenty
// jobs. For 201 units, 201 / 20 rounds up to 11 items, and 201 / 11 rounds up to 19 jobs; 45 units
// stay at 10 items and need 5 jobs.
TEST(WorldReflectionSplit, ItemsPerJobAndJobs) {
    const struct {
        u32 n, items, jobs;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {9, 9, 1}, {45, 10, 5}, {200, 10, 20}, {201, 11, 19}, {1000, 50, 20}};
    for (const auto &c : cases) {
        u32 items, jobs;
        World::reflection_split(c.n, items, jobs);
        EXPECT_EQ(items, c.items) << c.n;
        EXPECT_EQ(jobs, c.jobs) << c.n;
    }
}

TEST_P(WorldUpdateTest, EachReflectionJobWritesItsOwnChangeStream) {
    start_jobs(GetParam());
    make_world(false);
    update(); // nothing listed: no stream
    EXPECT_TRUE(written_streams().empty());

    const UnitResource &r = unit_resource("crate", 2);
    // 45 units split into five jobs, the last with five units, so a short final job is covered
    // too.
    for (u32 i = 0; i < 45; ++i) {
        Unit *unit = spawn(r);
        unit->scene_graph.render_id = i;
        unit->scene_graph.local[1].pos = {float(i), 0, 0};
        // Only node 1 is marked, so node 0 must not turn up in the unit's record even though the
        // unit has two nodes.
        unit->scene_graph.mark_changed(1);
        world->set_moving(unit, 5);
    }
    update();
    ASSERT_EQ(written_streams().size(), 5u);
    std::vector<u32> per_stream;
    for (CommandStream *stream : written_streams()) {
        u32 n = 0;
        CommandRecord r;
        // The loop leaves the stream read to its end, which is why reflected() rewinds it below.
        for (stream->read_position = 0; stream->next_record(r);)
            ++n;
        per_stream.push_back(n);
    }
    EXPECT_THAT(per_stream, testing::ElementsAre(10u, 10u, 10u, 10u, 5u)); // one stream per job
    const auto records = reflected(written_streams());
    // 45 distinct ids, each with a single record naming node 1, show that no unit was skipped or
    // written by two jobs.
    ASSERT_EQ(records.size(), 45u);
    for (const auto &entry : records)
        EXPECT_THAT(entry.second, testing::ElementsAre(testing::ElementsAre(1u))) << entry.first;
}

// The three nodes change for three different reasons: node 0 is marked by hand, node 1 follows a
// linked parent and node 2 follows a simulated actor. The unit is therefore in the moving, linked
// and awake lists at once, and the update has to merge them into one record.
TEST_P(WorldUpdateTest, AUnitInAllThreeListsIsReflectedOnceWithEveryChangedNode) {
    start_jobs(GetParam());
    make_world();
    Unit *parent = spawn(unit_resource("parent", 1), at(0, 0, 4));
    Unit *unit = spawn(unit_resource("unit", 3));
    unit->scene_graph.render_id = 77;
    Actor *actor = make_actor(unit, 1, at(9, 9, 9)); // simulated
    ASSERT_NE(actor, nullptr);
    physics().remove_script_actor(actor); // the unit's now: it goes with the unit
    actor->scene_graph = &unit->scene_graph;
    actor->node = 2;
    unit->actors.push_back(actor);
    // Called after the actor is in the unit's list and has its scene graph and node, since it
    // works from what the unit holds.
    unit->update_simulated_actors();
    world->link_unit(unit, 1, parent, 0); // node 1 follows the parent
    unit->scene_graph.mark_changed(0);
    world->set_moving(unit, 5);
    world->add_awake_unit(unit);
    update();

    const auto records = reflected(written_streams());
    ASSERT_EQ(records.count(77), 1u);
    // One record for the id: being in three lists must not send the unit three times.
    ASSERT_EQ(records.at(77).size(), 1u);
    EXPECT_THAT(records.at(77)[0], testing::ElementsAre(0u, 1u, 2u));
    // Row 3 of a world matrix holds the translation, so this is the parent's z of 4 arriving
    // through the link.
    EXPECT_EQ(unit->scene_graph.world[1].m[3][2], 4.0f);
    EXPECT_EQ(unit->scene_graph.world[2].m[3][0], 9.0f); // the actor's pose
    EXPECT_LT(unit->scene_graph.world[2].m[3][2], 9.0f) << "after a step of its fall";
}

TEST_P(WorldUpdateTest, AChildWhoseParentWasDestroyedIsUnlinked) {
    start_jobs(GetParam());
    make_world();
    const UnitResource &r = unit_resource("crate", 2);
    Unit *parent = spawn(r, at(1, 2, 3)), *child = spawn(r);
    // The child's node 0 follows the parent's node 1. After one update it has the parent's y of 2,
    // which gives the last check a value to compare with.
    world->link_unit(child, 0, parent, 1);
    update();
    EXPECT_EQ(child->scene_graph.world[0].m[3][1], 2.0f);
    world->destroy_unit(parent); // its poses are freed; the child must not read them again
    update();
    // The update after the parent's destruction takes the child out of the linked list, clears the
    // pointer to the parent's poses and makes node 0 a root again. The node stays where it last
    // was, at y = 2, and does not jump back to the origin.
    EXPECT_EQ(child->linked_index, UNIT_NOT_LISTED);
    EXPECT_EQ(child->scene_graph.external_parent_poses, nullptr);
    EXPECT_EQ(child->scene_graph.link_kind(0), u32(SCENE_GRAPH_ROOT));
    EXPECT_EQ(child->scene_graph.world[0].m[3][1], 2.0f);
}

// Jobs may list units; a unit several of them list at once is listed once.
TEST_P(WorldUpdateTest, UnitsListedFromManyJobsAreListedOnce) {
    start_jobs(GetParam());
    make_world();
    const UnitResource &r = unit_resource("crate");
    // Static, because the kernel's lambda captures nothing and can reach these only by name. They
    // outlive the test, so the list is cleared for the next parameter's run.
    static std::vector<Unit *> units;
    static World *w;
    units.clear();
    for (int i = 0; i < 8; ++i)
        units.push_back(spawn(r));
    w = world.get();
    JobKernel kernel;
    kernel.item_count = 4000;
    kernel.function = [](JobKernel *job) {
        // Each of the 8 units is set moving 500 times over the 4000 items. Dividing by 3 makes
        // three neighbouring items wake the same unit, so repeats also fall close together.
        for (u32 i = job->first_item; i < job->first_item + job->item_count; ++i) {
            w->set_moving(units[i % units.size()], 2);
            w->add_awake_unit(units[(i / 3) % units.size()]);
        }
    };
    jobs->wait(jobs->run_kernel(kernel, {64, 1, 1}));
    EXPECT_EQ(world->moving_units.size(), 8u);
    EXPECT_EQ(world->awake_units.size(), 8u);
    // A unit stores its own position in each list. The right sizes alone would not show that two
    // jobs adding at once had mixed up those positions.
    for (Unit *unit : units) {
        EXPECT_EQ(world->moving_units[unit->moving_index], unit);
        EXPECT_EQ(world->awake_units[unit->awake_index], unit);
    }
}

TEST_F(WorldTest, LinkDepthCountsParentLinksAndOrdersParentsFirst) {
    make_world();
    const UnitResource &r = unit_resource("crate");
    Unit *u[4];
    for (Unit *&unit : u)
        unit = spawn(r);
    // Each unit hangs from the one before it, so u[i] has i links above it.
    for (int i = 1; i < 4; ++i)
        world->link_unit(u[i], 0, u[i - 1], 0);
    EXPECT_EQ(u[0]->link_depth(), 0u);
    EXPECT_EQ(u[1]->link_depth(), 1u);
    EXPECT_EQ(u[3]->link_depth(), 3u);

    // Starts in reverse, with children ahead of their parents. The depths 1, 2 and 3 all differ,
    // so the result does not depend on how std::sort orders equal elements.
    std::vector<Unit *> list = {u[3], u[2], u[1]};
    std::sort(list.begin(), list.end(), [](Unit *a, Unit *b) { return a->link_depth() < b->link_depth(); });
    EXPECT_THAT(list, testing::ElementsAre(u[1], u[2], u[3]));
}

// A linked pose is only right if the parent's pose was computed first. Moving the head of the
// chain and updating once shows whether five levels are handled in order; a child done too early
// would still hold the old pose.
TEST_P(WorldUpdateTest, EveryLinkOfAChainEndsAtItsParentsNewPose) {
    start_jobs(GetParam());
    make_world();
    const UnitResource &r = unit_resource("crate", 2);
    std::vector<Unit *> chain;
    for (int i = 0; i < 6; ++i)
        chain.push_back(spawn(r));
    // Linked out of order, so that the sort has work to do; several children share depths 1 and 2.
    for (int i = 5; i >= 1; --i)
        world->link_unit(chain[i], 0, chain[i - 1], i == 1 ? 1 : 0);
    Unit *sibling = spawn(r);
    world->link_unit(sibling, 1, chain[0], 1);
    // Settles the links at their starting poses, so that the second update has only the head's
    // move to carry down.
    update();

    // Only node 1 of the head moves. chain[1] and the sibling are linked to that node, and the
    // rest of the chain follows node 0 of the unit before it, so 5, 6, 7 must pass through
    // chain[1] to reach chain[5].
    chain[0]->scene_graph.local[1].pos = {5, 6, 7};
    chain[0]->scene_graph.mark_changed(1);
    world->set_moving(chain[0], 1);
    update();
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(chain[i]->scene_graph.world[0].m[3][0], 5.0f) << i;
        EXPECT_EQ(chain[i]->scene_graph.world[0].m[3][2], 7.0f) << i;
    }
    EXPECT_EQ(sibling->scene_graph.world[1].m[3][1], 6.0f);
}

// Units whose frames have run out are not all taken off in one update; the work is spread out. For
// 45 units at one update per twenty, 45 / 20 rounds up to 3 updates.
TEST_F(WorldTest, UnitsThatStopMovingLeaveWithinOneUpdatePerTwentyUnits) {
    make_world(false);
    const UnitResource &r = unit_resource("crate");
    for (int i = 0; i < 45; ++i)
        world->set_moving(spawn(r), 1);
    world->update_animations(0.1f, NO_CALLBACK);
    world->update_scene(0.1f, 0.0f, NO_CALLBACK); // still inside their frame
    EXPECT_EQ(world->moving_units.size(), 45u);
    u32 updates = 0;
    // The limit of 10 ends the loop with a failed count, not a hang, if the list never empties.
    while (!world->moving_units.empty() && updates < 10) {
        world->update_animations(0.1f, NO_CALLBACK);
        world->update_scene(0.1f, 0.0f, NO_CALLBACK);
        ++updates;
    }
    EXPECT_EQ(updates, 3u);
    // Leaving the list must also reset the index stored in the unit, or the unit would still pass
    // for a listed one.
    for (Unit *unit : world->units)
        EXPECT_EQ(unit->moving_index, UNIT_NOT_LISTED);
}

TEST_F(WorldTest, PendingChangeStreamsAreDroppedWhenNothingRenders) {
    // There are two switches, one in the world's config and one in the proxy. The stream survives
    // only if neither turns rendering off.
    const struct {
        bool rendering_disabled, renderer_enabled;
        u32 kept;
    } cases[] = {{false, true, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto &c : cases) {
        WorldConfig config = {};
        config.physics_disabled = 1;
        config.rendering_disabled = c.rendering_disabled;
        proxy.rendering_enabled = c.renderer_enabled;
        // The new World is constructed before the assignment destroys the previous one, so from
        // the second case on both exist for a moment.
        world = std::make_unique<World>(&resources, nullptr, &proxy, nullptr, nullptr, input, nullptr, config,
                                        entities, nullptr, nullptr, false);
        // A record written by hand gives each case something pending, whatever the world itself
        // would have sent.
        proxy.current->update_stream(0).write(0, 4, 4);
        world->update_scene(0.1f, 0.0f, NO_CALLBACK);
        EXPECT_EQ(written_streams().size(), c.kept) << c.rendering_disabled << c.renderer_enabled;
        // The first case keeps its stream, which would otherwise be counted again in the next one.
        drop_pending_records();
    }
}

TEST_F(WorldTest, OnlyThePermanentLineObjectKeepsItsLines) {
    make_world(false);
    // Every line object gets one line, so after the update an empty list means that it was reset.
    for (LineObject *o : world->line_objects)
        o->add_line(0xFFFFFFFF, {0, 0, 0}, {1, 1, 1});
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    EXPECT_TRUE(world->line_objects[0]->lines.empty());
    EXPECT_EQ(world->line_objects[1]->lines.size(), 1u);
    EXPECT_TRUE(world->line_objects[2]->lines.empty());
    EXPECT_TRUE(world->line_objects[3]->lines.empty());
    // The three that were emptied must still have sent their line first; a reset ahead of the
    // dispatch would give a count of 0 here.
    for (LineObject *o : world->line_objects)
        EXPECT_EQ(line_counts_sent(*proxy.current, *world->line_object_owners[o], o->id), std::vector<u32>{1})
            << "sent before the reset";
}

// A contact goes to each actor's unit if the actor reference still holds, the actor has a unit and
// it has a Flow index for that kind of contact. The posted events each break one of these
// conditions on some side, so just one call is expected from the first update.
TEST_F(WorldTest, PhysicsEventsReachTheirUnitsFromTheirOwnSide) {
    make_world();
    const FlowWriter flow = recording_flow();
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *a_unit = spawn(r), *b_unit = spawn(r);
    // Static actors: the steps of the updates below post nothing of their own.
    Actor *a = make_actor(a_unit, 0, at(0, 0, 0)), *b = make_actor(b_unit, 0, at(5, 0, 0));
    Actor *loose = make_actor(nullptr, 0, at(10, 0, 0)); // no unit
    b->event_ids[1] = 0x00040001;                        // contact stay
    a->event_ids[3] = 0x00090000;                        // trigger enter
    loose->event_ids[1] = 0x00070001;
    PhysxPhysicsWorld &pw = physics();
    const ActorReference ra = pw.actors.reference(a), rb = pw.actors.reference(b);
    const ActorReference rl = pw.actors.reference(loose);
    // The same pointer with a later sequence number stands for a record that has been reused. The
    // pointer alone would match, so it is the sequence that has to be compared.
    const ActorReference stale_b = {b, rb.sequence + 1};

    const PhysicsContactEvent contact = {{ra, rb}, {1, 2, 3}, {0, 0, 1}, -0.01f, {4, 5, 6}, 1};
    pw.post_event(&contact, IdString32(PHYSICS_CONTACT_EVENT), sizeof contact);
    PhysicsContactEvent stale = contact;
    stale.actors[1] = stale_b;
    pw.post_event(&stale, IdString32(PHYSICS_CONTACT_EVENT), sizeof stale);
    PhysicsContactEvent with_loose = contact;
    // The loose actor has an index for this contact but no unit to send it to, and the other actor
    // has a unit but no index for it.
    with_loose.actors[1] = rl;
    pw.post_event(&with_loose, IdString32(PHYSICS_CONTACT_EVENT),
                  sizeof with_loose); // the loose end has no unit
    pw.post_event(&ra, IdString32(PHYSICS_ACTOR_AWAKE_EVENT), sizeof ra);
    // Posted twice, to check that waking a unit again does not list it again.
    pw.post_event(&ra, IdString32(PHYSICS_ACTOR_AWAKE_EVENT), sizeof ra);
    pw.post_event(&stale_b, IdString32(PHYSICS_ACTOR_AWAKE_EVENT), sizeof stale_b);
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);

    ASSERT_EQ(flow_log.physics.size(), 1u);
    EXPECT_EQ(flow_log.physics[0].unit, b_unit);
    EXPECT_EQ(flow_log.physics[0].index, 0x00040001u);
    // The receiver sees itself as actors[0]. The event was posted as a then b, so for b the
    // references are swapped and the normal and force change sign: z of 1 becomes -1, y of 5
    // becomes -5. The position is the same from both sides and stays at 2.
    PhysicsContactEvent seen;
    memcpy(&seen, flow_log.physics[0].record.data(), sizeof seen);
    EXPECT_EQ(seen.actors[0].actor, b);
    EXPECT_EQ(seen.actors[0].sequence, rb.sequence);
    EXPECT_EQ(seen.actors[1].actor, a);
    EXPECT_EQ(seen.normal[2], -1.0f);
    EXPECT_EQ(seen.force[1], -5.0f);
    EXPECT_EQ(seen.position[1], 2.0f);
    EXPECT_THAT(std::vector<Unit *>(world->awake_units.begin(), world->awake_units.end()),
                testing::ElementsAre(a_unit));
    // The update uses up the whole stream, including the events it delivered to nobody, so none
    // comes back in the next update.
    EXPECT_TRUE(pw.event_stream().empty());

    // Triggers reach the trigger's unit, for the kinds it has a Flow index for.
    flow_log.physics.clear();
    // Set before the update, because the events now coming are trigger records and not contacts.
    flow_log.record_size = sizeof(PhysicsTriggerEvent);
    // The trigger comes first, the actor touching it second. Actor a has an index for entering
    // only, so leaving and the unlisted kind 2 must produce no call.
    const PhysicsTriggerEvent enter = {ra, rb, 0}, leave = {ra, rb, 1}, odd = {ra, rb, 2};
    for (const PhysicsTriggerEvent &t : {enter, leave, odd})
        pw.post_event(&t, IdString32(PHYSICS_TRIGGER_EVENT), sizeof t);
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    ASSERT_EQ(flow_log.physics.size(), 1u);
    EXPECT_EQ(flow_log.physics[0].unit, a_unit);
    EXPECT_EQ(flow_log.physics[0].index, 0x00090000u);

    // A destroyed actor's record no longer reaches its unit, whoever takes the record next.
    flow_log.physics.clear();
    pw.remove_script_actor(b);
    pw.destroy_actor(b);
    // The contact still carries the references taken before the destruction. Only b had an index
    // for it, so with b's reference stale nothing is left to call.
    pw.post_event(&contact, IdString32(PHYSICS_CONTACT_EVENT), sizeof contact);
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    EXPECT_TRUE(flow_log.physics.empty());
}

TEST_F(WorldTest, MoverEventsReachTheOwnerWhileBothReferencesHold) {
    make_world();
    const FlowWriter flow = recording_flow();
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *unit = spawn(r);
    Actor *wall = make_actor(nullptr, 0, at(5, 0, 0));
    PhysxPhysicsWorld &pw = physics();
    // The last two values are the Flow indices for hitting an actor and for hitting another mover,
    // the ones expected in the log below.
    MoverDesc d = {0, 2, 0.5f, 0, 0.7f, 0x00050001, 0x00060002};
    Mover *mover = pw.create_mover(d, {0, 0, 0}, unit), *other = pw.create_mover(d, {1, 0, 0}, nullptr);
    // With both indices set to NONE, a mover that does have an owner still reports nothing.
    d.actor_collision_event = d.mover_collision_event = Mover::NONE;
    Mover *silent = pw.create_mover(d, {2, 0, 0}, unit);
    const MoverReference rm = mover->reference(), ro = other->reference(), rs = silent->reference();
    const ActorReference rw = pw.actors.reference(wall);
    const MoverHitActorEvent hit = {rm, rw, {1, 2, 3}, {0, 0, 1}, {1, 0, 0}, 0.5f};
    // Each copy of the valid hit changes one thing: the actor's sequence, the mover's sequence, or
    // the mover itself, which becomes the one without indices. Only the unchanged hit may reach
    // the unit.
    MoverHitActorEvent reused = hit, stale_mover = hit, quiet = hit;
    reused.actor.sequence = rw.sequence + 1;
    stale_mover.mover.sequence = rm.sequence + 1;
    quiet.mover = rs;
    for (const MoverHitActorEvent &e : {hit, reused, stale_mover, quiet})
        pw.post_event(&e, IdString32(MOVER_HIT_ACTOR_EVENT), sizeof e);
    const MoverHitMoverEvent meet = {rm, ro}, stale_other = {rm, {other, ro.sequence + 1}};
    for (const MoverHitMoverEvent &e : {meet, stale_other})
        pw.post_event(&e, IdString32(MOVER_HIT_MOVER_EVENT), sizeof e);
    // Both kinds of event arrive in the same update under one record size, so it has to be the
    // smaller of the two to stay inside either record.
    flow_log.record_size = sizeof(MoverHitMoverEvent); // the shorter record
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);

    ASSERT_EQ(flow_log.physics.size(), 2u);
    EXPECT_EQ(flow_log.physics[0].unit, unit);
    EXPECT_EQ(flow_log.physics[0].index, 0x00050001u);
    ActorReference seen;
    // The hit record starts with the mover's reference, and the actor's reference follows directly
    // after it.
    memcpy(&seen, flow_log.physics[0].record.data() + sizeof(MoverReference), sizeof seen);
    EXPECT_EQ(seen.actor, wall);
    EXPECT_EQ(flow_log.physics[1].index, 0x00060002u);
    for (Mover *m : {mover, other, silent})
        pw.destroy_mover(m);
}

TEST_F(WorldTest, ThePhysicsWorldDrawsWithTheWorldsLinesAndFollowsUnitNodes) {
    make_world();
    PhysxPhysicsWorld &pw = physics();
    LineObject *rays = pw.lines[1];
    EXPECT_EQ(world->line_object_owners[rays], world->line_drawers[0]);

    // A deferred raycast that misses, drawn while the switch is on, dispatched with the world's lines.
    physics_system.draw_raycasts = 1;
    RaycastResult r(allocator);
    // The result itself is of no interest here, so the callback does nothing.
    r.callback = [](PhysicsWorld &, RaycastResult &) {};
    pw.raycast({{0, 0, 100}, {0, 0, 1}, 10}, {PhysicsQueryFilter::BOTH, 1, 1}, nullptr, r);
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    ASSERT_EQ(rays->lines.size(), 1u);
    EXPECT_EQ(rays->lines[0].colour, 0xFFFF0000u);
    // A miss is drawn at full length: it starts at z = 100 and goes 10 upwards, to 110.
    EXPECT_EQ(rays->lines[0].to[2], 110.0f);
    // Queries run after the dispatch: the ray goes with the next frame.
    EXPECT_EQ(line_counts_sent(*proxy.current, *world->line_drawers[0], rays->id), std::vector<u32>{0});
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    // The first update's record is still pending, so both counts are seen: 0 from the frame that
    // cast the ray, then 1 from the frame after it.
    EXPECT_EQ(line_counts_sent(*proxy.current, *world->line_drawers[0], rays->id), (std::vector<u32>{0, 1}));
    EXPECT_TRUE(rays->lines.empty()) << "rendering took them, and they do not pile up";
    physics_system.draw_raycasts = 0;

    // A box actor's debug drawing is its 12 edges in the world's own line object.
    make_actor(nullptr, 0, at(10, 0, 0), 1.0f);
    LineObject *general = pw.lines[0];
    // Clears whatever the updates drew, so that the count below is the box's alone.
    general->reset();
    pw.set_debug_draw(true);
    pw.debug_draw();
    pw.set_debug_draw(false);
    ASSERT_EQ(general->lines.size(), 12u);
    // The box is centred on x = 10 and reaches 1 to each side, so its first edge starts at x = 10
    // - 1 = 9 and z = 0 - 1 = -1.
    EXPECT_EQ(general->lines[0].from[0], 9.0f);
    EXPECT_EQ(general->lines[0].from[2], -1.0f);
    general->reset();

    // A kinematic actor of a unit is driven to its node.
    const FlowWriter flow = recording_flow();
    Unit *unit = spawn(unit_resource("crate", 1, &flow), at(3, 0, 0));
    // The actor starts at the origin while its unit stands at x = 3, so reading 3 afterwards shows
    // that the update moved it.
    Actor *follower = make_actor(unit, 1 | 2, identity());
    follower->scene_graph = &unit->scene_graph;
    follower->node = 0;
    world->update_scene(0.1f, 0.0f, NO_CALLBACK);
    Quaternion rotation;
    Vector3 position;
    follower->world_pose(rotation, position);
    EXPECT_NEAR(position.x, 3.0f, 1e-4f);
}

// The probe runs inside each of the two updates and notes both locks at that moment. Statics carry
// the world and the results, since the callback is a lambda without captures.
TEST_F(WorldTest, TheThreadLockHoldsOnlyWhilePhysicsSteps) {
    make_world();
    static World *w;
    static std::vector<std::pair<bool, bool>> seen; // the world's lock, the physics world's own
    w = world.get();
    seen.clear();
    const UpdateCallback probe = {
        [](void *) {
            seen.push_back({w->is_thread_locked(), w->physics_world->is_thread_locked()});
        },
        nullptr};
    world->update_animations(0.1f, probe);
    world->update_scene(0.1f, 0.0f, probe);
    // The animation job locks the physics world against scripts; the physics step locks both.
    EXPECT_THAT(seen, testing::ElementsAre(std::pair(false, true), std::pair(true, true)));
    // Both locks must be released again once the updates have returned.
    EXPECT_FALSE(world->is_thread_locked());
    EXPECT_FALSE(world->physics_world->is_thread_locked());
}

TEST_F(WorldTest, AnimationEventsTriggerLiveUnitsAndTheStreamEmpties) {
    make_world();
    // All five ids are known to the Flow, so an id missing from the log was held back by the world
    // and not merely unheard.
    const FlowWriter flow = recording_flow({111, 222, 333, 444, 555});
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *live = spawn(r), *doomed = spawn(r);
    Array<u8> &events = world->state_machines->events;
    // {16, type, event id, 0, u64 unit}, as blenders and state machines write them.
    const auto add = [&](u32 type, u32 id, const Unit *unit) {
        const u32 head[4] = {16, type, id, 0};
        const u64 word = reinterpret_cast<u64>(unit);
        events.insert(events.end(), reinterpret_cast<const u8 *>(head),
                      reinterpret_cast<const u8 *>(head) + 16);
        events.insert(events.end(), reinterpret_cast<const u8 *>(&word),
                      reinterpret_cast<const u8 *>(&word) + 8);
    };
    add(0x15B691B2, 111, live);
    // A different type with a live unit: it must be stepped over without firing, and the events
    // behind it must still be read.
    add(0x12345678, 222, live);
    add(0x15B691B2, 333, doomed);
    add(0x15B691B2, 555, nullptr); // an entity blender's event has no unit
    add(0x15B691B2, 444, live);
    // The first event's Flow destroys the second unit before its event fires.
    static World *w;
    static Unit *victim;
    w = world.get();
    victim = doomed;
    // Runs in the middle of the world's walk through the events. destroy_unit fires the unit's
    // unspawn event, which enters this function again with another id and falls through the test;
    // clearing the victim keeps it from being destroyed twice.
    flow_log.on_event = [](Unit *, u32 e) {
        if (e == 111 && victim) {
            w->destroy_unit(victim);
            victim = nullptr;
        }
    };
    // Only what the update itself fires should be compared, not anything logged while the units
    // were spawned.
    flow_log.unit_events.clear();
    world->update_animations(0.1f, NO_CALLBACK);

    std::vector<u32> fired;
    for (const auto &e : flow_log.unit_events)
        fired.push_back(e.index);
    // The doomed unit's own unspawn fires inside the first event; its animation event never does.
    EXPECT_THAT(fired, testing::ElementsAre(111u, u32(UNIT_UNSPAWNED_EVENT), 444u));
    EXPECT_TRUE(events.empty());
}

// Appends a world request to the particle world's exchange as a particle system would.
void push_request(World &w, u32 type, const std::vector<u8> &payload) {
    ParticleWorldExchange &x =
        *static_cast<particle_world_internal::ParticleWorldImplementation *>(w.particle_world)->exchange;
    // The request bytes and their offsets have to change together, so the lock is held until both
    // are complete.
    ScopedLock l(x.request_lock);
    // A request is an 8 byte header, holding the payload's size without the header and then the
    // type, followed by the payload. Its offset is the buffer's size before it was added.
    const u32 start = x.requests.size();
    x.request_offsets.push_back(start);
    // Resized before data() is taken, since growing can move the buffer.
    x.requests.resize(start + 8 + u32(payload.size()));
    const u32 head[2] = {u32(payload.size()), type};
    memcpy(x.requests.data() + start, head, 8);
    memcpy(x.requests.data() + start + 8, payload.data(), payload.size());
}

// Ends the render side's particle update with the requests pushed so far, as one the frame's
// pacing has finished: the world's next update answers them.
void end_particle_update(World &w) {
    ParticleWorldExchange &x =
        *static_cast<particle_world_internal::ParticleWorldImplementation *>(w.particle_world)->exchange;
    ScopedLock l(x.request_lock);
    const u32 update = ++w.particle_updates;
    // The end is stored as the number of requests so far, so this update covers those pushed
    // before the call and none pushed later.
    x.update_ends.push_back({update, x.request_offsets.size()});
    // The next one asked for too: the pacing has finished every update but the last.
    ++w.particle_updates;
}

// Copies the raw bytes of a value with no alignment between values, so the callers add any gap in
// a payload themselves. Suited to plain data only.
template <typename T> void append(std::vector<u8> &out, const T &v) {
    const u8 *b = reinterpret_cast<const u8 *>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// Pushes all the requests as one particle update and reads the answers from stream 0. With
// physics, rays, fields and the height grid are answered; without it, only the vector field is,
// since it needs no physics world.
TEST_P(WorldUpdateTest, ParticleRequestsAreAnsweredByPhysicsAndVectorFields) {
    start_jobs(GetParam());
    for (bool physics : {true, false}) {
        make_world(physics);
        // Leaves only records written after this point, so that the answers of this pass are the
        // ones counted.
        drop_pending_records();
        // A floor under the origin, its top at y = -1 and z = 0.5.
        if (physics) make_actor(nullptr, 0, at(0, -1.5f, 0));
        const std::vector<u8> doubling = scaling_block(2, 0, 0, 0);
        world->vector_fields->create(7)->add(
            {doubling.data(), u32(doubling.size()), {-10, -10, -10}, {10, 10, 10}, 5});
        // The index i travels with the request and comes back in the answer. Odd rays go down in y
        // and meet the floor at y = -1; even ones go up and miss.
        for (u32 i = 0; i < 30; ++i) {
            std::vector<u8> ray;
            for (u32 v : {5u, 1u, i, 0u})
                append(ray, v);
            append(ray, Vector3{0, 0, 0});
            append(ray, Vector3{0, i % 2 ? -1.0f : 1.0f, 0});
            push_request(*world, particle_event::REQUEST_RAY_CAST, ray);
        }
        for (u32 field_id : {7u, 8u}) { // 8: no such field
            std::vector<u8> field;
            for (u32 v : {5u, 2u, 48u, field_id})
                append(field, v);
            // Pads the 16 bytes written so far with 24 zero bytes, because the number of values is
            // expected at byte 40.
            field.resize(40, 0);
            append(field, 3u);
            for (float x : {1.0f, 2.0f, 3.0f})
                append(field, Vector4{x, 0, 0, 0});
            push_request(*world, particle_event::REQUEST_VECTOR_FIELD, field);
        }
        std::vector<u8> grid;
        for (u32 v : {5u, 3u, 64u})
            append(grid, v);
        for (float f : {0.0f, -1.5f, 0.1f})
            append(grid, f);
        // Asks for 2 x 2 heights, hence the four values read back below, each the floor's top at z
        // = 0.5.
        append(grid, 2u);
        append(grid, 5.0f);
        push_request(*world, particle_event::REQUEST_HEIGHTFIELD_FILL, grid);
        // An unknown request type must be passed over without an answer.
        push_request(*world, 0x12345678, grid);
        // Has to come after the last push and before the update, since the world answers the
        // requests that a finished particle update covers.
        end_particle_update(*world);
        world->update_scene(0.1f, 0.0f, NO_CALLBACK);

        std::vector<u32> rays, fields, grids;
        for (const ParticleRecord &r : particle_records(proxy.current->update_stream(0))) {
            if (r.kind == particle_record::RAY_CAST_ANSWER) {
                rays.push_back(r.at<u32>(16));
                EXPECT_EQ(r.at<u32>(48), 1u);
            } else if (r.kind == particle_record::VECTOR_FIELD_ANSWER) {
                EXPECT_EQ(r.at<u32>(16), 3u);
                EXPECT_EQ(r.at<u32>(20), 48u) << "the destination channel";
                // The third of the four-component values, 32 bytes into the data that starts at
                // byte 32: 3 doubled is 6.
                fields.push_back(u32(r.at<float>(32 + 32)));
            } else if (r.kind == particle_record::HEIGHTFIELD_ANSWER) {
                grids.push_back(r.at<u32>(12));
                EXPECT_EQ(r.at<u32>(16), 64u);
                ASSERT_EQ(r.at<u32>(20), 2u);
                for (u32 k = 0; k < 4; ++k)
                    EXPECT_NEAR(r.at<float>(24 + 4 * k), 0.5f, 1e-4f);
            }
        }
        std::vector<u32> expected_rays;
        for (u32 i = 1; physics && i < 30; i += 2)
            expected_rays.push_back(i);
        EXPECT_EQ(rays, expected_rays) << "only hits are answered, in the requests' order";
        EXPECT_EQ(fields, std::vector<u32>{6}) << "the known field's values, doubled";
        EXPECT_EQ(grids, physics ? std::vector<u32>{3} : std::vector<u32>{});
        drop_pending_records();
        world.reset();
    }
}

// Particle rays reach 5 x speed + 2 along the velocity, straight down for a still particle.
TEST_F(WorldTest, ParticleRaysReachFiveSpeedsAndTwoAhead) {
    make_world();
    make_actor(nullptr, 0, at(0, -1.5f, 0)); // faces at y = -1 and z = 0.5
    // The first ray has speed 0.1 and reaches 5 x 0.1 + 2 = 2.5, enough for the face 1 away. At
    // speed 1 the reach is 7, which covers a distance of 4. The still particle falls along z from
    // 2 to the face at 0.5, 1.5 away with a reach of 2. A miss reports a zero normal and offset.
    struct Case {
        Vector3 start, velocity;
        u32 hit;
        Vector3 normal;
        float offset;
    } cases[] = {
        {{0, 0, 0}, {0, -0.1f, 0}, 1, {0, 1, 0}, -1.0f}, {{0, 0, 0}, {0, 0.1f, 0}, 0, {0, 0, 0}, 0.0f},
        {{0, 3, 0}, {0, -0.1f, 0}, 0, {0, 0, 0}, 0.0f}, // 4 away, 2.5 reached
        {{0, 3, 0}, {0, -1, 0}, 1, {0, 1, 0}, -1.0f},    {{0, -1.5f, 2}, {0, 0, 0}, 1, {0, 0, 1}, 0.5f},
    };
    for (const Case &c : cases) {
        const ParticleRayHit hit = raycast_plane(physics(), c.start, c.velocity);
        EXPECT_EQ(hit.hit, c.hit) << c.start.y << " " << c.velocity.y;
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-4f);
        EXPECT_NEAR(hit.normal.z, c.normal.z, 1e-4f);
        // The offset is the hit point measured along the normal, so it is -1 for the face at y =
        // -1 and 0.5 for the one at z = 0.5.
        EXPECT_NEAR(hit.plane_offset, c.offset, 1e-4f);
    }
}

// Runs each parameterised test twice, with 1 and with 4 passed to start_jobs.
INSTANTIATE_TEST_SUITE_P(Workers, WorldUpdateTest, testing::Values(1u, 4u));

} // namespace
} // namespace tarrowen::test
