/*
 * Builds small flows in memory, fires single input ports of their spawn, unspawn, unit-event and
 * subroutine nodes in a test world, and checks what happened and in which order. Log nodes, unit
 * destruction and the Lua callbacks all append to one shared `trace`, so a single comparison shows
 * how lists, callbacks and destruction interleave. Image fields are set before build(), because
 * the instance starts as a copy of the built image. A level flow that spawned units is released
 * before its instance is freed, since those units hold links into it.
 */
#include "../world/world_test_support.h"
#include "application/flow/flow_nodes_spawn.h"
#include "application/flow/flow_parents.h"
#include "application/flow/flow_subroutines.h"
#include "application/flow/flow_test_support.h"
#include "application/script/lua_environment.h"
#include "support/captured_log.h"
#include "support/lua_run.h"

#include <gmock/gmock.h>
#include <lua.hpp>

namespace tarrowen::test {
using namespace game_data;
namespace {

using W = FlowWriter;
using testing::ElementsAre;

// The first five are byte offsets into the instance image and must not overlap where one flow uses
// them together: a 128-byte text at 64 ends at 192, where the rotation starts, and a 12-byte
// position at 40 ends at 52. The last two are log ids, kept under 2000 so that note_event takes
// them for lists.
enum : u32 {
    NAME_SLOT = 64,
    UNIT_SLOT = 32,
    LINKED = 36,
    POSITION = 40,
    ROTATION = 192,
    SPAWNED = 1000,
    UNSPAWNED = 1001
};

const u32 GO = IdString32("go").id(), MAKE = IdString32("make").id(), DROP = IdString32("drop").id();

// Filled by free functions that get no test object, hence global. The fixture's constructor
// empties it, so one test's entries don't reach the next.
std::vector<std::string> trace;

std::string ref(u32 reference) {
    return std::to_string(reference);
}

// Records fired lists (log nodes with small ids), destroyed units and the callbacks, in one order.
void note_event(Unit *unit, u32 event) {
    if (event < 2000) {
        trace.push_back("list " + std::to_string(event));
    } else if (event == UNIT_UNSPAWNED_EVENT) {
        trace.push_back("destroyed " + ref(unit->reference));
    }
}

// Called from Lua as note(name, unit). The unit arrives as userdata whose pointer value is a
// packed handle, so it is turned back into a reference and prints the same text as in note_event.
int note_callback(lua_State *L) {
    trace.push_back(std::string(lua_tostring(L, 1)) + " " +
                    ref(LuaUnitHandle{uintptr_t(lua_touserdata(L, 2))}.reference()));
    return 0;
}

// A spawn node (type 2 or 28) in `w` with one forwarded event (GO), `returns` return lists mapped
// to the ports given, then the spawned and unspawned lists; each list reaches a log node of its own
// (returns k: k, spawned: SPAWNED, unspawned: UNSPAWNED).
u32 add_spawn_node(W &w, u32 type, const std::vector<u32> &return_ports, u32 name_slot = NAME_SLOT) {
    const u32 in_events = w.add_words({GO});
    std::vector<u32> map_words = return_ports;
    map_words.insert(map_words.end(), {0xFFFF, 0xFFFF}); // the spawned and unspawned lists take no returns
    const u32 map = w.add_words(map_words);
    std::vector<u32> ids;
    // Return lists take ids from 0 up, in the order of the ports: {5, 5, 6} gives logs 0, 1, 2,
    // 1000, 1001 and the map 5, 5, 6, 0xFFFF, 0xFFFF.
    for (u32 k = 0; k < return_ports.size(); ++k)
        ids.push_back(k);
    ids.insert(ids.end(), {SPAWNED, UNSPAWNED});
    std::vector<u32> logs;
    for (u32 id : ids)
        logs.push_back(w.add_node(LOG_NODE_TYPE, {id, 0}));
    std::vector<u32> d{name_slot};
    // Type 2 carries its pose as 16 constant words and type 28 as two slot offsets, so what
    // follows the pose sits at different words in the two layouts.
    if (type == 2) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (float f : identity) {
            u32 word;
            memcpy(&word, &f, 4);
            d.push_back(word);
        }
    } else {
        d.insert(d.end(), {POSITION, ROTATION});
    }
    d.push_back(UNIT_SLOT);
    // For type 2 these are words 18 to 25, after 1 name, 16 pose words and 1 unit slot, so the
    // first list starts at word 26. UnitSpawner edits that word directly, so a change of layout
    // here must be made there too.
    d.insert(d.end(), {1, in_events, u32(ids.size()), map, 0, 0, 0, 0});
    for (u32 log : logs)
        W::append_lists(d, {{log}});
    return w.add_node(type, d);
}

// Grows the image but never shrinks it, so fields set earlier survive. The text and its terminator
// must fit in the field, as strcpy doesn't check.
void set_text(W &w, u32 slot, const char *text) {
    w.image.resize(std::max<size_t>(w.image.size(), slot + flow::STRING_FIELD_SIZE), 0);
    strcpy(reinterpret_cast<char *>(w.image.data() + slot), text);
}

// Sets up a world with recording hooks, a registry of live parent flows and, on request, a Lua
// callback object. Contexts made by level_context have no unit, so a flow runs as a level's would.
class FlowSpawnTest : public WorldTest {
public:
    using WorldTest::unit_resource;

protected:
    FlowSpawnTest() {
        trace.clear();
        make_world(false);
        flow_log.on_event = note_event;
        resources.register_type("flow");
        flow::set_parent_registry(&live);
    }
    ~FlowSpawnTest() override {
        // The registry is a global pointer to the member `live`, which dies after this body. It is
        // cleared before the early return, so tests without Lua do it too.
        flow::set_parent_registry(nullptr);
        if (!lua) return;
        lua_close(lua->L);
        make_delete(allocator, lua);
    }
    // Installs a callback object whose methods note their calls.
    void install_callbacks(const char *table =
                               "return { spawn_unit = function(self, u) note('spawn_unit', u) end, "
                               "unspawn_unit = function(self, u) note('unspawn_unit', u) end }") {
        lua = make_new<LuaEnvironment>(allocator, &resources, allocator);
        lua_pushcfunction(lua->L, note_callback);
        lua_setglobal(lua->L, "note");
        // The chunk leaves its one result, the callback object, on top of the Lua stack. luaL_ref
        // below pops it into the registry, so the stack must stay as it is in between.
        ASSERT_EQ(run_chunk(*lua, table, 1), "");
        world->lua_environment = lua;
        world->flow_callback_reference = luaL_ref(lua->L, LUA_REGISTRYINDEX);
    }
    // A child unit resource whose "go" event returns to the parent through `port`.
    const UnitResource &child(u32 port, const char *name = "child") {
        FlowWriter w = recording_flow();
        const u32 back = w.add_node(23, {port});
        // An event node with one list: the count 1, then `back`, which as a bare index means port
        // 0 of the returning node.
        const u32 event = w.add_node(7, {EVENT_SLOT, 1, back});
        w.events.push_back({GO, event});
        // The new pair was simply appended, so the table is put back in order of event id.
        std::sort(w.events.begin(), w.events.end());
        return unit_resource(name, 1, &w);
    }
    flow::FlowContext level_context(FlowInstance &f) { return f.context(&environment); }
    // As a level does before its instance goes: the units it spawned stop pointing into it.
    void release(FlowInstance &f) {
        flow::clear_links_into(f.bytes(), f.data()->instance_size, world->units);
    }
    void trigger(flow::FlowContext &c, u32 node, u32 port) {
        // An entry packs the node in the low 16 bits and the port in the high 16, so node 3, port
        // 2 is 0x00020003. On a spawn node with its one forwarded event, port 0 forwards, port 1
        // spawns and port 2 unspawns.
        flow::trigger_node(&c, flow::node(c.data, node), W::entry(node, port));
    }
    u32 slot(const flow::FlowContext &c, u32 at) const {
        u32 v;
        memcpy(&v, c.instance + at, 4);
        return v;
    }

    TestAllocator environment_allocator;
    // Borrows the allocator above, so the two must stay in this order.
    FlowEnvironment environment{environment_allocator};
    LuaEnvironment *lua = nullptr;
    LiveFlowSet live{allocator}; // the registry of parent flows
};

// The node remembers one unit in its slot: the second spawn overwrites the first reference, and
// the unspawn acts on what the slot then holds.
TEST_F(FlowSpawnTest, TwoSpawnsThenAnUnspawnDestroyOnlyTheSecondWithListsAroundTheCallbacks) {
    install_callbacks();
    environment.world = world.get();
    child(0);
    W w;
    const u32 spawner = add_spawn_node(w, 2, {});
    set_text(w, NAME_SLOT, "child");
    FlowInstance f(w.build());
    flow::FlowContext c = level_context(f);
    trigger(c, spawner, 1);
    const UnitReference first = slot(c, UNIT_SLOT);
    trigger(c, spawner, 1);
    const UnitReference second = slot(c, UNIT_SLOT);
    ASSERT_NE(first, second);
    trigger(c, spawner, 2);
    // Spawning fires the spawned list before the Lua callback. Unspawning runs the callback while
    // the unit still exists, then destroys it, then fires the list.
    EXPECT_THAT(trace,
                ElementsAre("list 1000", "spawn_unit " + ref(first), "list 1000", "spawn_unit " + ref(second),
                            "unspawn_unit " + ref(second), "destroyed " + ref(second), "list 1001"));
    EXPECT_NE(unit_reference::dereference(first), nullptr) << "the first stays, untracked";
    EXPECT_EQ(unit_reference::dereference(second), nullptr);
    trace.clear();
    // The slot still holds the second reference, but it resolves to no unit, so neither the
    // callback nor the unspawned list runs.
    trigger(c, spawner, 2);
    EXPECT_TRUE(trace.empty()) << "the variable no longer resolves";
    release(f);
}

// An empty callback table must not stop the spawn: the unit appears and the missing function is
// logged. The unconnected node goes first, so the unit count can be checked against zero.
TEST_F(FlowSpawnTest, AnUnconnectedNameSpawnsNothingAndAMissingCallbackIsLogged) {
    install_callbacks("return {}");
    environment.world = world.get();
    child(0);
    W w;
    const u32 silent = add_spawn_node(w, 2, {}, flow::NOT_CONNECTED);
    const u32 spawner = add_spawn_node(w, 2, {});
    set_text(w, NAME_SLOT, "child");
    FlowInstance f(w.build());
    flow::FlowContext c = level_context(f);
    trigger(c, silent, 1);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(world->units.size(), 0u);
    CapturedLog log;
    trigger(c, spawner, 1);
    EXPECT_EQ(world->units.size(), 1u);
    EXPECT_TRUE(log.contains("[Lua] Callback function not found: `spawn_unit`")) << log.text;
    release(f);
}

TEST_F(FlowSpawnTest, SpawnUnitAtBuildsItsPoseAndAZeroQuaternionScalesByOne) {
    environment.world = world.get();
    child(0);
    struct Case {
        float q[4];
        float x_axis[3];
    };
    // The second quaternion isn't of unit length. With its rotation terms scaled by 2 / |q|² = 2 /
    // 2 = 1, the x axis is (1 - 1, 1, 0) = (0, 1, 0); a fixed scale of 2 would give (-1, 2, 0).
    // For the zero quaternion that division has no result, and the axis must stay that of the
    // identity.
    for (const Case &k : {Case{{0, 0, 0, 0}, {1, 0, 0}}, Case{{0, 0, 1, 1}, {0, 1, 0}}}) {
        W w;
        const u32 spawner = add_spawn_node(w, 28, {});
        set_text(w, NAME_SLOT, "child");
        w.set_image(POSITION, Vector3{1, 2, 3});
        w.set_image(ROTATION, k.q);
        FlowInstance f(w.build());
        flow::FlowContext c = level_context(f);
        trigger(c, spawner, 1);
        Unit *unit = unit_reference::dereference(slot(c, UNIT_SLOT));
        ASSERT_NE(unit, nullptr);
        // Rows 0 to 2 hold the axes and row 3 the translation, so m[3][2] is the z of the
        // position.
        const Matrix4x4 &pose = unit->scene_graph.world[0];
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(pose.m[0][i], k.x_axis[i]) << k.q[2];
        EXPECT_FLOAT_EQ(pose.m[3][2], 3.0f);
        // The spawned unit stays in the world while `f` ends with this pass, so the link is cut on
        // every round.
        release(f);
    }
}

// Lists 0 and 1 are both mapped to port 5, the one the child returns through. List 1 alone fires,
// so the last match wins.
TEST_F(FlowSpawnTest, AReturnFiresTheLaterListOfADoubledPort) {
    environment.world = world.get();
    child(5);
    W w;
    const u32 spawner = add_spawn_node(w, 2, {5, 5, 6});
    set_text(w, NAME_SLOT, "child");
    FlowInstance f(w.build());
    flow::FlowContext c = level_context(f);
    trigger(c, spawner, 1);
    trace.clear();
    trigger(c, spawner, 0); // forwarded to the child's "go", which returns through port 5
    EXPECT_THAT(trace, ElementsAre("list 1"));
    release(f);
}

// The spawner is a unit whose "make" spawns a child and whose "drop" unspawns it.
struct UnitSpawner {
    // MAKE needs a resource named "child" that returns through port 7, the port mapped to list 0
    // here, so tests register child(7) first. The events are sorted after both have been added.
    explicit UnitSpawner(FlowSpawnTest &t, u32 returning_list_unspawns) {
        FlowWriter w = recording_flow();
        node = add_spawn_node(w, 2, {7});
        set_text(w, NAME_SLOT, "child");
        const u32 make = w.add_node(7, {EVENT_SLOT, 1, W::entry(node, 1)});
        const u32 drop = w.add_node(7, {EVENT_SLOT, 1, W::entry(node, 2)});
        w.events.insert(w.events.end(), {{MAKE, make}, {DROP, drop}});
        std::sort(w.events.begin(), w.events.end());
        if (returning_list_unspawns) {
            // The return list (list 0 of the node) reaches the node's own unspawn port too.
            u32 *lists = &w.nodes[node].data[26];
            // Word 26 is the list's count and word 27 its log, so the new entry goes in at 28 and
            // the lists behind it move up by one. The count is written before the insert, which
            // may reallocate the data and leave `lists` dangling.
            lists[0] = 2;
            w.nodes[node].data.insert(w.nodes[node].data.begin() + 28, W::entry(node, 2));
        }
        resource = &t.unit_resource("spawner", 1, &w);
    }
    u32 node;
    const UnitResource *resource;
};

// The child outlives its spawner. Its link holds raw addresses of the parent's instance and data,
// so destroying the parent has to clear it, or the child's return would follow them into freed
// memory.
TEST_F(FlowSpawnTest, AChildOfADestroyedSpawnerReturnsNowhere) {
    child(7);
    UnitSpawner s(*this, false);
    Unit *parent = spawn(*s.resource);
    parent->trigger_flow_event(MAKE);
    const UnitReference kid = slot(parent->flow, UNIT_SLOT);
    Unit *c = unit_reference::dereference(kid);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(flow::parent_link(c->flow.instance).parent_instance,
              reinterpret_cast<u64>(parent->flow.instance));
    world->destroy_unit(parent);
    EXPECT_EQ(flow::parent_link(c->flow.instance).parent_data, 0u);
    trace.clear();
    c->trigger_flow_event(GO); // ASan: nothing may reach the freed instance
    EXPECT_TRUE(trace.empty());
}

// The chain is the child's event, its return through port 7, the spawner's list 0 and then the
// spawner's unspawn port. The child's flow is still running at that point, so its instance must
// outlast the chain; the unit is gone by the time trigger_flow_event returns.
TEST_F(FlowSpawnTest, AnUnspawnReachedFromTheChildsOwnFlowWaitsForTheFlush) {
    child(7);
    UnitSpawner s(*this, true);
    Unit *parent = spawn(*s.resource);
    parent->trigger_flow_event(MAKE);
    const UnitReference kid = slot(parent->flow, UNIT_SLOT);
    Unit *c = unit_reference::dereference(kid);
    ASSERT_NE(c, nullptr);
    trace.clear();
    c->trigger_flow_event(GO); // returns, and the return list unspawns the child
    EXPECT_EQ(unit_reference::dereference(kid), nullptr);
    // The log is the first entry of list 0, so it comes before the unspawn. No callback object is
    // installed, hence no unspawn_unit line.
    EXPECT_THAT(trace, ElementsAre("list 0", "destroyed " + ref(kid), "list 1001"));
}

TEST_F(FlowSpawnTest, UnspawnUnitWithLinkedUnitsGoesDepthFirstAfterTheFlush) {
    install_callbacks();
    environment.world = world.get();
    const FlowWriter flow = recording_flow();
    const UnitResource &r = unit_resource("crate", 1, &flow);
    Unit *a = spawn(r), *b = spawn(r), *cc = spawn(r);
    // A chain of three, cc on b on a, so the order by depth differs from the order of linking.
    world->link_unit(b, 0, a, 0);
    world->link_unit(cc, 0, b, 0);
    // Taken now because the pointers dangle after the flush, while references can still be printed
    // and resolved.
    const UnitReference ra = a->reference, rb = b->reference, rc = cc->reference;
    W w;
    const u32 log = w.add_node(LOG_NODE_TYPE, {5, 0});
    const u32 unspawn = w.add_node(21, {UNIT_SLOT, LINKED, 1, log});
    w.set_image<u32>(UNIT_SLOT, ra);
    w.set_image<u32>(LINKED, 1);
    FlowInstance f(w.build());
    flow::FlowContext c = level_context(f);
    trace.clear();
    trigger(c, unspawn, 0);
    // The node fires its list at once and leaves the unspawn itself to the flush.
    EXPECT_THAT(trace, ElementsAre("list 5"));
    EXPECT_NE(unit_reference::dereference(ra), nullptr) << "deferred";
    world->flush_flow_events();
    // The named unit's callback comes first and its destruction last. In between the deepest
    // linked unit goes first, with its callback just before its own destruction: cc, then b.
    EXPECT_THAT(trace, ElementsAre("list 5", "unspawn_unit " + ref(ra), "unspawn_unit " + ref(rc),
                                   "destroyed " + ref(rc), "unspawn_unit " + ref(rb), "destroyed " + ref(rb),
                                   "destroyed " + ref(ra)));
}

TEST_F(FlowSpawnTest, TriggerUnitEventReachesALiveUnitOnly) {
    const FlowWriter flow = recording_flow({GO});
    Unit *target = spawn(unit_resource("crate", 1, &flow));
    W w;
    const u32 node = w.add_node(22, {UNIT_SLOT, GO});
    w.set_image<u32>(UNIT_SLOT, target->reference);
    FlowInstance f(w.build());
    flow::FlowContext c = level_context(f);
    flow_log.unit_events.clear();
    trigger(c, node, 0);
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].index, GO);
    EXPECT_EQ(flow_log.unit_events[0].unit, target);
    world->destroy_unit(target);
    flow_log.unit_events.clear();
    // The slot still holds the destroyed unit's reference, which no longer resolves, so the event
    // is dropped.
    trigger(c, node, 0);
    EXPECT_TRUE(flow_log.unit_events.empty());
}

// Both node kinds keep an enabled flag in the instance. On this subroutine node port 0 sends GO,
// port 1 enables and port 2 disables; on the external event node port 0 enables and port 1
// disables.
TEST_F(FlowSpawnTest, ADisabledSubroutineAndAnExternalEventAfterPortOneIgnoreEvents) {
    W sub;
    const u32 sub_log = sub.add_node(LOG_NODE_TYPE, {77, 0});
    sub.events.push_back({GO, sub.add_node(7, {EVENT_SLOT, 1, sub_log})});
    // Must live to the end of the test, since the resource is registered by a pointer into this
    // vector.
    const std::vector<u8> sub_block = sub.build();
    add("flow", "sub", const_cast<u8 *>(sub_block.data()));

    W w;
    const u32 in_events = w.add_words({GO});
    const u32 node = w.add_subroutine(IdString64("sub").id());
    // A reference into `w.nodes`, so the writes through it come before the next node is added,
    // which may reallocate that vector.
    std::vector<u32> &d = w.nodes[node].data;
    d[5] = UNIT_SLOT; // the enabled flag
    d[6] = 1;
    d[7] = in_events;
    const u32 log = w.add_node(LOG_NODE_TYPE, {3, 0});
    const u32 external = w.add_event_node(LINKED, {{log}});
    // The space for nested images is known after resolving, yet the instance has to be allocated
    // with it. The probe yields the size; `f` then holds its own copy of the block, which is
    // resolved again before layout.
    FlowInstance probe(w.build());
    const u32 nested = flow::resolve_subroutines(probe.data(), &resources);
    FlowInstance f(w.build(), nested);
    flow::resolve_subroutines(f.data(), &resources);
    u8 *cursor = f.bytes() + f.data()->instance_size;
    flow::lay_out_subroutines(f.data(), cursor, f.bytes());
    flow::init_subroutines(f.data(), f.bytes(), &environment);
    flow::FlowContext c = level_context(f);

    trigger(c, node, 0);
    trigger(c, node, 1); // enable: fires nothing
    EXPECT_TRUE(trace.empty());
    // Of the three GO sends this one falls between enabling and disabling, so 77 is logged once.
    trigger(c, node, 0);
    trigger(c, node, 2);
    trigger(c, node, 0);
    EXPECT_THAT(trace, ElementsAre("list 77"));

    trace.clear();
    trigger(c, external, 1);
    flow_nodes::trigger_out_event(&c, flow::node(c.data, external), external);
    EXPECT_TRUE(trace.empty());
    trigger(c, external, 0);
    flow_nodes::trigger_out_event(&c, flow::node(c.data, external), external);
    EXPECT_THAT(trace, ElementsAre("list 3"));
}

} // namespace
} // namespace tarrowen::test
