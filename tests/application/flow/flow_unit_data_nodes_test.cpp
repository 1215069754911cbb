/*
 * Checks flow nodes that read and write a unit's script data, and nodes that look up its actors,
 * cameras, resource, name and life state. Lua chunks or setter nodes fill the store, and getter
 * nodes then read it through instance slots. Outputs are often primed with a marker value first,
 * so that a node which writes nothing can be told from one which writes zero or null. Units are
 * passed to nodes by reference, not by pointer.
 */
#include "application/flow/flow_scene_test_support.h"
#include "application/script/lua_stack.h"
#include "application/script/script_data.h"
#include "engine/scene/camera.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace tarrowen::test {
using namespace game_data;
namespace {

// lua_set_data is a plain C function and cannot capture the fixture, so the target store is handed
// over here. lua() sets it before each chunk runs.
DynamicData *lua_store = nullptr;

int lua_set_data(lua_State *L) {
    LuaStack stack{L, 0, 0};
    return script_data::set_data(*lua_store, stack);
}

class FlowUnitDataNodes : public FlowSceneTest {
protected:
    FlowUnitDataNodes() { make_world(true); }
    ~FlowUnitDataNodes() override {
        if (L) lua_close(L);
    }
    // Runs the chunk with `set_data` writing into the unit's store, as the script module does.
    void lua(Unit *u, const char *chunk) {
        // The state is made on first use and kept for later chunks; the destructor closes it only
        // if it exists. No standard libraries are opened, so a chunk has little more than set_data
        // to call.
        if (!L) {
            L = luaL_newstate();
            lua_register(L, "set_data", lua_set_data);
        }
        lua_store = &u->script_data;
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    lua_State *L = nullptr;
};

TEST_F(FlowUnitDataNodes, GettersReadWhatLuaStoredByKeyAndType) {
    Unit *u = spawn(unit_resource("u"));
    lua(u, "set_data('hp', 5) set_data('gear', 'wheel', 'size', 2) set_data('label', 'ok')");
    struct Case {
        const char *what;
        u32 type;
        const char *key;
        bool written;
    } cases[] = {
        {"number", 159, "hp", true},
        {"number as bool", 160, "hp", false},
        {"missing key", 159, "mp", false},
        {"string", 162, "label", true},
    };
    for (const Case &k : cases) {
        // The words are unit, table, key as id, key as text, and output. With the table
        // unconnected the lookup starts at the root. TEXT_B serves as output for every type
        // because a string result needs a whole text field.
        auto n = node(k.type, {SLOT_A, NC, NC, TEXT_A, TEXT_B});
        n->set(SLOT_A, u->reference);
        n->set_text(TEXT_A, k.key);
        n->set(TEXT_B, 0xDEADBEEFu);
        n->run();
        // A changed marker means the node wrote. A missing key or a value of another type must
        // leave it alone: 5 read as a bool is not converted.
        EXPECT_EQ(n->get<u32>(TEXT_B) != 0xDEADBEEFu, k.written) << k.what;
        if (k.type == 159 && k.written) {
            EXPECT_EQ(n->get<float>(TEXT_B), 5.0f);
        }
        if (k.type == 162) {
            EXPECT_EQ(n->text(TEXT_B), "ok");
        }
    }

    // A nested table is reached through its key, then read by id.
    auto table = node(168, {SLOT_A, NC, NC, TEXT_A, SLOT_B});
    table->set(SLOT_A, u->reference);
    table->set_text(TEXT_A, "gear");
    table->run();
    // SLOT_B is both the table input and the output, so the position of 'gear' is replaced by that
    // of 'wheel'. The chain is root, gear, wheel, size, ending at 2.
    auto wheel = node(168, {SLOT_A, SLOT_B, SLOT_C, NC, SLOT_B});
    wheel->set(SLOT_A, u->reference);
    wheel->set(SLOT_B, table->get<u32>(SLOT_B));
    wheel->set(SLOT_C, IdString32("wheel").id());
    wheel->run();
    auto size = node(159, {SLOT_A, SLOT_B, SLOT_C, NC, SLOT_D});
    size->set(SLOT_A, u->reference);
    size->set(SLOT_B, wheel->get<u32>(SLOT_B));
    size->set(SLOT_C, IdString32("size").id());
    size->run();
    EXPECT_EQ(size->get<float>(SLOT_D), 2.0f);

    // A table input that points outside the store reads nothing.
    size->set(SLOT_B, 0x7FFFFFF0u);
    size->set(SLOT_D, -1.0f);
    size->run();
    EXPECT_EQ(size->get<float>(SLOT_D), -1.0f);
}

TEST_F(FlowUnitDataNodes, SettersWriteTheRootAndKeepLongTextsTerminated) {
    Unit *u = spawn(unit_resource("u"));
    auto set = node(163, {SLOT_A, TEXT_A, TEXT_B}, 1);
    set->set(SLOT_A, u->reference);
    set->set_text(TEXT_A, "motto");
    memset(set->f->bytes() + TEXT_B, 'x', flow::STRING_FIELD_SIZE); // no terminator in the field
    set->run();
    auto get = node(162, {SLOT_A, NC, NC, TEXT_A, TEXT_B});
    get->set(SLOT_A, u->reference);
    get->set_text(TEXT_A, "motto");
    get->run();
    // The field holds 'x' in its full length, and the text comes back with the last byte given up
    // to the terminator.
    EXPECT_EQ(get->text(TEXT_B), std::string(127, 'x'));

    auto number = node(158, {SLOT_A, TEXT_A, SLOT_B}, 1);
    number->set(SLOT_A, u32(UNIT_REFERENCE_NONE));
    number->set_text(TEXT_A, "hp");
    number->set(SLOT_B, 3.0f);
    number->run();
    // One firing comes from the motto setter above, the other from this one, which had no unit to
    // write to.
    EXPECT_EQ(fired().size(), 2u) << "the list fires without a unit too";
}

TEST_F(FlowUnitDataNodes, ComponentQueries) {
    UnitWriter writer;
    writer.cameras.push_back({IdString32("first").id(), 0});
    writer.cameras.push_back({IdString32("second").id(), 0});
    Unit *u = spawn(unit_resource("u", 1, nullptr, writer));
    Unit *bare = spawn(unit_resource("bare"));

    // Index 2 with the scripts' index offset of 1 is slot 1; names skip slots without an actor.
    Actor *a = make_actor(u, 1, identity()), *b = make_actor(u, 1, identity());
    physics().remove_script_actor(a);
    physics().remove_script_actor(b);
    u->actors.push_back(nullptr);
    u->actors.push_back(a);
    u->actors.push_back(b);
    const i32 saved_offset = script_index_offset;
    script_index_offset = 1;
    auto by_index = node(61, {SLOT_A, SLOT_B, NC, SLOT_C});
    by_index->set(SLOT_A, u->reference);
    // The float index is truncated, not rounded: 2.7 becomes 2, and less the offset of 1 gives
    // slot 1, which holds a. Rounding to 3 would pick b.
    by_index->set(SLOT_B, 2.7f);
    by_index->run();
    EXPECT_EQ(by_index->get<Actor *>(SLOT_C), a);
    // The offset is global, so it has to be put back before other tests run. The checks in between
    // are EXPECTs, which do not return early and skip this.
    script_index_offset = saved_offset;
    b->name_id = IdString32("wheel").id();
    auto by_name = node(61, {SLOT_A, NC, TEXT_A, SLOT_C});
    by_name->set(SLOT_A, u->reference);
    by_name->set_text(TEXT_A, "wheel");
    by_name->run();
    EXPECT_EQ(by_name->get<Actor *>(SLOT_C), b);

    // Cameras: the first without a name, the named one with it, null on a unit without cameras.
    struct Case {
        Unit *unit;
        const char *name;
        Camera *expected;
    } cases[] = {{u, nullptr, u->cameras[0]}, {u, "second", u->cameras[1]}, {bare, nullptr, nullptr}};
    for (const Case &k : cases) {
        auto camera = node(96, {SLOT_A, k.name ? TEXT_A : NC, SLOT_C});
        camera->set(SLOT_A, k.unit->reference);
        if (k.name) camera->set_text(TEXT_A, k.name);
        // A non-null marker, never dereferenced, shows that the unit without cameras gets null
        // written and not just an untouched slot.
        camera->set(SLOT_C, reinterpret_cast<Camera *>(8));
        camera->run();
        EXPECT_EQ(camera->get<Camera *>(SLOT_C), k.expected);
    }

    auto resource = node(75, {SLOT_A, TEXT_A, SLOT_C});
    resource->set(SLOT_A, u->reference);
    resource->set_text(TEXT_A, "u");
    resource->run();
    EXPECT_EQ(resource->get<u32>(SLOT_C), 1u);

    auto name = node(241, {SLOT_A, TEXT_A});
    name->set(SLOT_A, bare->reference);
    name->run();
    EXPECT_EQ(name->text(TEXT_A), IdString64("bare").to_string());

    // A destroyed unit is not alive.
    auto alive = node(239, {SLOT_A, SLOT_C});
    alive->set(SLOT_A, bare->reference);
    alive->run();
    EXPECT_EQ(alive->get<u32>(SLOT_C), 1u);
    // The slot already holds a copy of the reference, so the second run does not need the bare
    // pointer, which must not be used after this.
    world->destroy_unit(bare);
    alive->run();
    EXPECT_EQ(alive->get<u32>(SLOT_C), 0u);
}

} // namespace
} // namespace tarrowen::test
