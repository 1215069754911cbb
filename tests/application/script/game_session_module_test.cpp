/*
 * Drives the GameSession and UnitSynchronizer script functions from Lua and checks values, error
 * texts, events and raw record bytes. The layout built here supplies the object types; the fixture
 * then either makes the script's peer the host of its own session or lets it join one hosted by
 * peer 2. In the joined case, what the host does is followed by `pump` before the script is asked
 * about it. Snippets within a test share Lua globals such as `session`, `GS` and `id`, so their
 * order matters. The last test leaves Lua aside and calls the synchronizer's world directly.
 */
#include "application/network/unit_synchronizer.h"
#include "application/script/interface/game_session_handle.h"
#include "application/script/interface/script_binding.h"
#include "application/script/interface/world_handle.h"
#include "application/unit/unit.h"
#include "network_script_support.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// One field of an object type, written by name here and turned into an id when the layout is
// built.
struct NamedField {
    const char *name;
    u32 type; // index in script_network_layout's types
};

// Object types over script_network_layout's field types, sorted by name id.
ConfigLayout game_object_layout() {
    // The added types get their indices from their place in the list, so they must be pushed in
    // this order, before anything else is appended: the objects below refer to them as 13 and 14.
    ConfigLayout layout = script_network_layout();
    layout.types.push_back(array_type(7, 63)); // 13: 4 + 63 x 4 = 256 bytes
    layout.types.push_back(array_type(7, 64)); // 14: 260 bytes
    // "every" has fields of many types for the round trip; its first field is "flag", which the
    // raw byte checks rely on. "fits" and "too_big" lie on either side of the 256 byte limit.
    // "unit_thing" has the fields read back after a unit is spawned.
    const std::vector<std::pair<const char *, std::vector<NamedField>>> objects = {
        {"every",
         {{"flag", 0},
          {"count", 7},
          {"ratio", 2},
          {"where", 6},
          {"turn", 4},
          {"res", 11},
          {"big", 8},
          {"list", 5},
          {"p", 9},
          {"pp", 10},
          {"nested", 12}}},
        {"fits", {{"words", 13}}},
        {"too_big", {{"words", 14}}},
        {"unit_thing", {{"position", 6}, {"rotation", 4}, {"unit_name", 11}, {"synchronizer_id", 7}}},
    };
    // Only the field types of the base layout are kept; its objects give way to the ones above.
    layout.objects.clear();
    for (const auto &o : objects) {
        ObjectRecord record;
        record.name_id = IdString32(o.first).id();
        for (const NamedField &f : o.second) {
            // `fields` and `ids` run in parallel: entry k of both describes the same field.
            record.fields.push_back(f.type);
            record.ids.push_back(IdString32(f.name).id());
        }
        layout.objects.push_back(record);
    }
    // After sorting, an object's index no longer follows the order written above, so a test that
    // needs a certain type has to search for its name id.
    std::sort(layout.objects.begin(), layout.objects.end(),
              [](const ObjectRecord &a, const ObjectRecord &b) { return a.name_id < b.name_id; });
    return layout;
}

class GameSessionScriptTest : public NetworkScriptTest {
protected:
    // The error of a chunk without the chunk's position.
    std::string error_of(const std::string &code) {
        const std::string e = run(code);
        // The marker is five characters long and ends the position of an error on a chunk's first
        // line. Text without it is returned whole, so a chunk that runs still gives "" and can be
        // compared like the refusals.
        const size_t at = e.find("]:1: ");
        return at == std::string::npos ? e : e.substr(at + 5);
    }
    GameSessionScriptTest() : NetworkScriptTest(game_object_layout()) {}

    // Peer 2 hosts a session that the script's peer joins.
    GameSession &join_peer_session() {
        // The script's session has to exist before the host adds peer 1, as it is the one that
        // joins.
        EXPECT_EQ(run("session = tarrowen.Network.create_game_session() GS = tarrowen.GameSession"), "");
        GameSession *host = peer->create_game_session();
        host->make_game_session_host();
        host->add_peer(1);
        pump(10);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a reference cannot do.
        EXPECT_TRUE(network().session->in_session());
        return *host;
    }
    // No second peer takes part: the script's own peer, 1, is host and owns what it creates.
    void host_own_session() {
        EXPECT_EQ(run("session = tarrowen.Network.create_game_session() GS = tarrowen.GameSession "
                      "GS.make_game_session_host(session)"),
                  "");
    }
    // The live bytes of an object's record, for checks that the script functions cannot make. The
    // object's type is written to `type` and dropped.
    const u8 *record(u32 id) {
        u32 type = 0;
        return static_cast<const u8 *>(network().session->game_object_data(id, type));
    }
};

// Each method appends its name and arguments to `events`, as in "game_object_created(7,2)", so a
// test compares both the events and their order as one string. `events` is looked up as a global
// on each call, which lets a test start afresh with `events = {}`. The assert checks that the
// receiver itself is passed as self.
const char *const EVENTS_RECEIVER =
    "events = {} receiver = {} "
    "local function keep(name) receiver[name] = function(self, ...) "
    "  assert(self == receiver) events[#events + 1] = name .. '(' .. table.concat({...}, ',') .. ')' end end "
    "for _, n in ipairs({'game_object_created', 'game_object_destroyed', 'game_object_migrated_to_me', "
    "  'game_object_migrated_away', 'game_object_sync_done', 'game_session_disconnect'}) do keep(n) end";

TEST_F(GameSessionScriptTest, EveryObjectFunctionChecksTheHandle) {
    start();
    host_own_session();
    // `stale` keeps the first session's handle while `session` moves on to a new one. A session
    // therefore does exist during the calls below, and it is the handle that has to be refused.
    EXPECT_EQ(run("stale = session session = tarrowen.Network.create_game_session()"), "");
    const char *const calls[] = {
        "GS.create_game_object(stale, 'every')",
        "GS.game_object_field(stale, 1, 'flag')",
        "GS.game_object_is_type(stale, 1, 'every')",
        "GS.set_game_object_field(stale, 1, 'flag', true)",
        "GS.destroy_game_object(stale, 1)",
        "GS.migrate_game_object(stale, 1, '2', {})",
        "GS.game_object_exists(stale, 1)",
        "GS.set_game_object_priority(stale, 1, '2', 1)",
        "GS.objects_owned_by(stale, '1')",
        "GS.game_object_owner(stale, 1)",
        "GS.game_object_owned(stale, 1)",
        "GS.set_interpolation_lag_compensation(stale, 1)",
    };
    // No object 1 was created, yet the message is about the session: the handle is checked before
    // the object id.
    for (const char *call : calls)
        EXPECT_EQ(error_of(call), "GameSession does not exist.") << call;
    // This function takes the stale handle without raising.
    EXPECT_EQ(run("GS.set_perfhud_pie_update_interval(stale, 1)"), "");
}

TEST_F(GameSessionScriptTest, FieldValuesRoundTripThroughTheRecord) {
    start();
    host_own_session();
    // The fractions 0.25, 1.5 and 0.5 are exact in binary, so they can be compared as text after
    // the trip through the record. The 64-bit value is given as hex digits, since a double holds
    // whole numbers exactly only up to 2^53.
    EXPECT_EQ(run("id = GS.create_game_object(session, 'every', {flag = true, count = -7, ratio = 0.25, "
                  "where = tarrowen.Vector3(1, 2, 3), turn = tarrowen.Quaternion.from_elements(0, 0, 1, 0), "
                  "res = 'units/box', "
                  "big = 'fedcba9876543210', list = {1, 2, 3}, p = 1.5, pp = tarrowen.Vector3(4, 5, 6), "
                  "nested = {0.5}})"),
              "");
    // Vector parts are joined without a separator: (1, 2, 3) reads "123", and the quaternion's z =
    // 1 and w = 0 read "10".
    expect_evals({
        {"return GS.game_object_field(session, id, 'flag')", "true"},
        {"return GS.game_object_field(session, id, 'count')", "-7"},
        {"return GS.game_object_field(session, id, 'ratio')", "0.25"},
        {"local v = GS.game_object_field(session, id, 'where') return v.x .. v.y .. v.z", "123"},
        {"local x, y, z, w = tarrowen.Quaternion.to_elements(GS.game_object_field(session, id, 'turn')) "
         "return z .. w",
         "10"},
        {"return GS.game_object_field(session, id, 'big')", "fedcba9876543210"},
        {"return table.concat(GS.game_object_field(session, id, 'list'), ',')", "1,2,3"},
        {"return GS.game_object_field(session, id, 'p')", "1.5"},
        {"return GS.game_object_field(session, id, 'pp').z", "6"},
        {"return GS.game_object_field(session, id, 'nested')[1]", "0.5"},
        {"return GS.game_object_is_type(session, id, 'every')", "true"},
        {"return GS.game_object_is_type(session, id, 'fits')", "false"},
        {"return GS.game_object_owned(session, id)", "true"},
        {"return GS.game_object_owner(session, id)", "1"},
        {"return GS.objects_owned_by(session, '1')[1] == id", "true"},
    });
    // A resource field gives back the 64-bit id of the name, not the name 'units/box': sixteen hex
    // digits with leading zeros, which fit the buffer along with the terminator.
    char resource[24];
    snprintf(resource, sizeof(resource), "%016llx", (unsigned long long)IdString64("units/box").id());
    EXPECT_EQ(eval("return GS.game_object_field(session, id, 'res')"), resource);

    // A BOOL writes its first byte; the other three keep what the record held.
    const u32 id = u32(std::stoul(eval("return id")));
    // "flag" is the first field of "every", so the record's first bytes belong to it. The cast
    // lets the test plant a value behind the script's back.
    u8 *flag = const_cast<u8 *>(record(id));
    // A marker in the second byte: if the setter wrote all four bytes, 0xAB would be lost.
    flag[1] = 0xAB;
    EXPECT_EQ(run("GS.set_game_object_field(session, id, 'flag', false)"), "");
    EXPECT_EQ(flag[0], 0);
    EXPECT_EQ(flag[1], 0xAB);
    // An empty table is a value of its own: the list goes from three elements to none instead of
    // keeping the old ones.
    EXPECT_EQ(run("GS.set_game_object_field(session, id, 'list', {})"), "");
    EXPECT_EQ(eval("return #GS.game_object_field(session, id, 'list')"), "0");

    // No table: the configuration's defaults.
    EXPECT_EQ(eval("local d = GS.create_game_object(session, 'every', 5) "
                   "return tostring(GS.game_object_field(session, d, 'flag')) .. "
                   "GS.game_object_field(session, d, 'count') .. #GS.game_object_field(session, d, 'list')"),
              "false00");
    // Once the object is destroyed, asking whether it exists answers false and does not raise.
    EXPECT_EQ(run("GS.destroy_game_object(session, id)"), "");
    EXPECT_EQ(eval("return GS.game_object_exists(session, id)"), "false");
}

TEST_F(GameSessionScriptTest, RefusalsNameTheirCause) {
    start();
    host_own_session();
    EXPECT_EQ(run("id = GS.create_game_object(session, 'every')"), "");
    // Each entry pairs a snippet with its error; "" marks a call that must succeed. The accepted
    // calls sit beside refused ones to show the limits: a priority scale of 0 passes where -1 does
    // not, and 'fits' can be created where 'too_big' cannot. A list of five is refused both on
    // creation and when set later, as the field holds four. The entry `{5}` has the key 1, so it
    // is reported as an unknown field 1.
    const Snippet refusals[] = {
        {"GS.create_game_object(session, 'nothing')", "Unknown game object nothing"},
        {"GS.create_game_object(session, 'every', {colour = 1})", "Unknown object field colour"},
        {"GS.create_game_object(session, 'every', {5})", "Unknown object field 1"},
        {"GS.create_game_object(session, 'every', {count = 'x'})",
         "bad argument #5 to 'create_game_object' (number expected, got string)"},
        {"GS.create_game_object(session, 'too_big')",
         "Game object too big. The maximum size of game objects is 256 bytes."},
        {"GS.create_game_object(session, 'every', {list = {1, 2, 3, 4, 5}})",
         "Too many elemenents 5 in array with max size 4"},
        {"GS.set_game_object_field(session, id, 'list', {1, 2, 3, 4, 5})",
         "Too many elemenents 5 in array with max size 4"},
        {"GS.set_game_object_field(session, id, 'colour', 1)", "Unknown object field colour"},
        {"GS.set_game_object_field(session, 999, 'count', 1)", "Game object not found 999"},
        {"GS.game_object_field(session, id, 'colour')", "Unknown object field colour in object type " +
                                                            [] {
                                                                char t[16];
                                                                // This message names the object type by its 32-bit
                                                                // id in eight hex digits, so the expected text is
                                                                // computed from the name.
                                                                snprintf(t, sizeof(t), "%08x",
                                                                         IdString32("every").id());
                                                                return std::string(t);
                                                            }()},
        {"GS.game_object_field(session, 999, 'count')", "Game object not found 999"},
        {"GS.game_object_owner(session, 999)", "Game object not found 999"},
        {"GS.game_object_owned(session, 999)", "Game object not found 999"},
        {"GS.set_game_object_priority(session, 999, '2', 1)", "Game object not found 999"},
        {"GS.destroy_game_object(session, 999)", "Game object not found 999"},
        {"GS.migrate_game_object(session, 999, '2', {})", "Game object not found 999"},
        {"GS.set_game_object_priority(session, id, '2', -1)", "Priority scale -1.000000 must be positive."},
        {"GS.set_game_object_priority(session, id, '2', 0)", ""},
        {"GS.set_interpolation_lag_compensation(session, -0.5)",
         "Lag compensation must be >= 0 (-0.500000)."},
        {"GS.set_interpolation_lag_compensation(session, 0.1)", ""},
        {"GS.create_game_object(session, 'fits', {words = {1, 2}})", ""},
    };
    for (const Snippet &s : refusals)
        EXPECT_EQ(error_of(s.code), s.expected) << s.code;
    // The value is the one from the accepted call; the refused -0.5 came before it in the table.
    EXPECT_FLOAT_EQ(network().session->interpolation_lag_compensation(), 0.1f);
}

TEST_F(GameSessionScriptTest, ObjectsOfAnotherPeerArriveAsEventsAndStayTheirs) {
    start();
    // The receiver is set up before joining so that no event is missed: the expected text below
    // begins with the sync event, ahead of the object's creation.
    EXPECT_EQ(run(EVENTS_RECEIVER), "");
    GameSession &host = join_peer_session();
    const NetworkConfig &c = config.config;
    // The host is driven from C++ and has to pass record bytes itself: the type's defaults, found
    // at `defaults_offset` in the block shared by the object types.
    std::vector<u8> defaults(c.object_defaults.begin(), c.object_defaults.end());
    u32 every = 0;
    // Finds the index of "every" in the sorted objects. The loop relies on the layout containing
    // that name.
    while (c.objects[every].name_id != IdString32("every").id())
        ++every;
    const u32 id = host.create_game_object(every, defaults.data() + c.objects[every].defaults_offset);
    ASSERT_NE(id, GAME_OBJECT_INVALID_ID);
    pump(10);
    // The event carries the object's id and its owner, peer 2.
    const std::string created = "game_object_created(" + std::to_string(id) + ",2)";
    EXPECT_EQ(eval("return table.concat(events, ' ')"), "game_object_sync_done(2) " + created);
    EXPECT_EQ(run("id = " + std::to_string(id)), "");
    // The script's peer may read the object but neither change nor destroy it. Migration fails for
    // another reason, because this peer is not the host.
    expect_evals({
        {"return GS.game_object_field(session, id, 'count')", "0"},
        {"return GS.game_object_owned(session, id)", "false"},
        {"return GS.game_object_owner(session, id)", "2"},
        {"return GS.set_game_object_field(session, id, 'count', 1)",
         "error: Game object owned by someone else"},
        {"return GS.destroy_game_object(session, id)", "error: Game object owned by someone else"},
        // Refused before the id is read.
        {"return GS.migrate_game_object(session, 'not an id', '1', receiver)",
         "error: Only game session host can migrate"},
    });

    // A missing method is logged; the update goes on.
    EXPECT_EQ(run("receiver.game_object_destroyed = nil events = {}"), "");
    // Drops what was logged while joining, so the line searched for below must come from the
    // destruction.
    log.writes.clear();
    host.destroy_game_object(id);
    pump(5);
    const std::vector<std::string> logged = lines("GameSession");
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "Missing callback \"game_object_destroyed\" in callback object"),
              logged.end());
    // The object is gone for the script's peer even though no method received the event.
    EXPECT_EQ(eval("return GS.game_object_exists(session, id)"), "false");
}

// Leaving the host's session: the event names the lost host and no object, and the host's objects
// go with the session; every later update raises it again with host 0.
TEST_F(GameSessionScriptTest, DisconnectingFromTheHostNamesTheHostThenZero) {
    start();
    EXPECT_EQ(run(EVENTS_RECEIVER), "");
    GameSession &host = join_peer_session();
    const NetworkConfig &c = config.config;
    std::vector<u8> defaults(c.object_defaults.begin(), c.object_defaults.end());
    // Any object type will do here, so the first in sorted order is taken; only the object's id
    // and owner are compared.
    const u32 id = host.create_game_object(0, defaults.data() + c.objects[0].defaults_offset);
    ASSERT_NE(id, GAME_OBJECT_INVALID_ID);
    pump(10);
    // `events` is emptied in the same chunk as the disconnection, so the events of the join do not
    // mix with those expected next.
    EXPECT_EQ(run("id = " + std::to_string(id) + " events = {} GS.disconnect_from_host(session)"), "");
    pump(1);
    // One update raises both events, the disconnection first. The destroyed object still names
    // peer 2 as its owner although the host is already lost.
    EXPECT_EQ(eval("return table.concat(events, ' ')"),
              "game_session_disconnect(2) game_object_destroyed(" + std::to_string(id) + ",2)");
    EXPECT_EQ(eval("return GS.game_object_exists(session, id)"), "false");
    // Emptied again so that the next update is judged alone: the object's destruction must not be
    // reported twice.
    EXPECT_EQ(run("events = {}"), "");
    pump(1);
    EXPECT_EQ(eval("return table.concat(events, ' ')"), "game_session_disconnect(0)");
}

TEST_F(GameSessionScriptTest, UnitSynchronizerSpawnsUnitsWithTheirObjects) {
    start();
    host_own_session();
    add_unit("units/box");
    lua_State *L = env->L;
    push_world(L, world);
    lua_setglobal(L, "world");
    // `foreign` is spawned directly in the world and not by the synchronizer, so it has no game
    // object. The snippets below use it for the id 0 and for the refused destruction.
    push_unit(L, spawn("units/box"));
    lua_setglobal(L, "foreign");
    EXPECT_EQ(run("US = tarrowen.UnitSynchronizer us = GS.unit_synchronizer(session)"), "");
    // The synchronizer starts without a world, so this has to be tried before `set_world`.
    EXPECT_EQ(error_of("US.spawn_unit(us, 'unit_thing', 'units/box')"), "UnitSynchronizer has no world");
    // One unit with no pose, one with a position, and one whose quaternion (0, 0, 0, 2) has length
    // 2 instead of 1.
    EXPECT_EQ(run("US.set_world(us, world) "
                  "plain = US.spawn_unit(us, 'unit_thing', 'units/box') "
                  "placed = US.spawn_unit(us, 'unit_thing', 'units/box', tarrowen.Vector3(1, 2, 3)) "
                  "long = US.spawn_unit(us, 'unit_thing', 'units/box', tarrowen.Vector3(0, 0, 0), "
                  "  tarrowen.Quaternion.from_elements(0, 0, 0, 2))"),
              "");
    UnitSynchronizer &synchronizer = *network().session->unit_synchronizer();
    EXPECT_EQ(synchronizer.owned_count(), 3u);
    // Follows a Lua global's unit handle to the unit and returns its root node's local transform.
    // An unresolved reference is recorded as a failure and gives an empty transform, so the test
    // goes on without following a null pointer.
    auto pose_of = [&](const char *global) {
        lua_getglobal(L, global);
        const u32 reference = LuaUnitHandle{uintptr_t(lua_touserdata(L, -1))}.reference();
        lua_pop(L, 1);
        const Unit *unit = unit_reference::dereference(reference);
        EXPECT_NE(unit, nullptr) << global;
        return unit ? unit->scene_graph.local[0] : NodeTransform{};
    };
    // All three must come out with the identity rotation; the length of the `long` quaternion must
    // not reach the matrix as a scale. Only `placed` has a height, y = 2.
    for (const char *global : {"plain", "placed", "long"}) {
        const NodeTransform t = pose_of(global);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_FLOAT_EQ(t.rot.m[i][j], i == j ? 1.f : 0.f) << global << i << j;
        EXPECT_FLOAT_EQ(t.pos.y, std::string(global) == "placed" ? 2.f : 0.f) << global;
    }
    char resource[24];
    snprintf(resource, sizeof(resource), "%016llx", (unsigned long long)IdString64("units/box").id());
    // The first snippet sets `id` for those after it, and the last destroys the object they read,
    // so the order must stay. Spawning has filled the object's fields from the unit: z = 3 from
    // the position (1, 2, 3), and the resource as its id in hex. Lookups that find nothing return
    // 0 for a unit without an object and nil for an unknown object id.
    expect_evals({
        {"id = US.unit_to_game_object_id(us, placed) return GS.game_object_field(session, id, 'position').z",
         "3"},
        {"return GS.game_object_field(session, id, 'unit_name')", resource},
        {"return GS.game_object_field(session, id, 'synchronizer_id')", "0"},
        {"return US.game_object_id_to_unit(us, id) == placed", "true"},
        {"return US.unit_to_game_object_id(us, foreign)", "0"},
        {"return US.game_object_id_to_unit(us, 9999)", "nil"},
        {"return US.destroy_unit(us, foreign)", "error: Unit is not owned by this UnitSynchronizer"},
        {"return US.spawn_unit(us, 'nope', 'units/box')", "error: Unknown game object nope"},
        {"return US.spawn_unit({}, 'unit_thing', 'units/box')",
         "error: bad argument #1 to '?' (IUnitSynchronizer expected, got table)"},
        {"return US.unit_to_game_object_id(7, placed)",
         "error: bad argument #1 to '?' (IUnitSynchronizer expected, got number)"},
        {"return US.spawn_unit(tarrowen.Vector3(0, 0, 0), 'unit_thing', 'units/box')",
         "error: bad argument #1 to '?' (IUnitSynchronizer expected, got Vector3)"},
        {"US.destroy_unit(us, placed) return GS.game_object_exists(session, id)", "false"},
    });
    // Only `placed` was destroyed; the refused calls neither added nor removed a unit.
    EXPECT_EQ(synchronizer.owned_count(), 2u);
    // A handle of a session that is gone.
    EXPECT_EQ(run("tarrowen.Network.shutdown_game_session()"), "");
    // `us` itself has not changed, but with its session shut down the argument check no longer
    // accepts it as a synchronizer.
    EXPECT_EQ(eval("return US.unit_to_game_object_id(us, plain)"),
              "error: bad argument #1 to '?' (IUnitSynchronizer expected, got unknown light userdata)");
}

// The engine's world behind the synchronizer: mirrors need a loaded resource, placing keeps the
// root's scale and keeps the unit moving, and a released world is left alone.
TEST_F(GameSessionScriptTest, EngineWorldPlacesMirrorsKeepingTheirScale) {
    add_unit("units/box");
    // Filled in by hand, without a session, so that each operation can be called on its own.
    EngineSynchronizedWorld w;
    w.world = world;
    w.application = &application;
    EXPECT_TRUE(w.live());
    // The name was never added as a resource, so no unit is made and the result is the empty
    // reference.
    EXPECT_EQ(w.spawn(IdString64("units/missing"), identity(), true), UNIT_REFERENCE_NONE);
    const UnitReference mirror = w.spawn(IdString64("units/box"), identity(), true);
    ASSERT_TRUE(w.exists(mirror));
    Unit &unit = *unit_reference::dereference(mirror);
    // A scale other than 1, so that a `place` that rebuilt the whole root transform would be
    // noticed.
    unit.scene_graph.local[0].scale = {2, 2, 2};
    Matrix4x4 pose;
    // Whether a new unit is already in the moving or awake list is not assumed: `moved_pose` only
    // has to agree with the lists.
    const bool listed = unit.moving_index != UNIT_NOT_LISTED || unit.awake_index != UNIT_NOT_LISTED;
    EXPECT_EQ(w.moved_pose(mirror, pose), listed);
    // A quarter turn about z, written as rows: x goes to (0, 1, 0) and y to (-1, 0, 0).
    const Matrix3x3 quarter = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    w.place(mirror, quarter, {4, 5, 6});
    const NodeTransform &root = unit.scene_graph.local[0];
    // Compared byte by byte: the rotation must be stored exactly as given, without rounding from a
    // conversion on the way.
    EXPECT_EQ(memcmp(&root.rot, &quarter, sizeof(quarter)), 0);
    EXPECT_FLOAT_EQ(root.pos.z, 6);
    EXPECT_FLOAT_EQ(root.scale.x, 2);
    // Placing puts the unit in the moving list, which is why `moved_pose` must now report it
    // whatever it said before.
    EXPECT_NE(unit.moving_index, UNIT_NOT_LISTED);
    EXPECT_TRUE(w.moved_pose(mirror, pose));
    w.destroy(mirror);
    EXPECT_FALSE(w.exists(mirror));
    EngineSynchronizedWorld gone;
    // The address is not null, so `live` cannot rely on a null test and must recognise a released
    // world without reading through the pointer.
    gone.world = reinterpret_cast<World *>(uintptr_t(0x1000)); // never followed
    gone.application = &application;
    EXPECT_FALSE(gone.live());
    // 'units/box' is loaded and could be spawned above, so the empty reference here is due to the
    // world alone.
    EXPECT_EQ(gone.spawn(IdString64("units/box"), identity(), true), UNIT_REFERENCE_NONE);
}

} // namespace
