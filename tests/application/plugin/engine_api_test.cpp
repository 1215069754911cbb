/*
 * Checks the function tables that a plug-in obtains by numeric id from get_engine_api, and the Lua
 * table, which is served only after PluginManager::setup_game. The first fixture tests tables that
 * need no game. The second builds a Lua environment, sets up a game with it and keeps the served
 * table in the file-wide pointer lua. Small Lua C functions forward to that pointer, so a chunk
 * given to run() goes from Lua into the table and comes back as text. Both fixtures reset the
 * static PluginManager::state in TearDown, so one test's setup does not reach the next.
 */
#include "application/plugin/application_api.h"
#include "application/plugin/engine_api.h"
#include "application/plugin/engine_api_query.h"
#include "application/plugin/file_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_application_api.h"
#include "application/plugin/plugin_lua_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/plugin_resource_manager_api.h"
#include "application/plugin/resource_manager_api.h"
#include "application/plugin/thread_api.h"
#include "application/plugin/unit_api.h"
#include "application/script/lua_environment.h"
#include "application/unit/unit_reference.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/log_capture.h"
#include "support/lua_run.h"
#include "support/test_allocator.h"

#include <cstring>
#include <string>
#include <thread>

namespace tarrowen::test {
namespace {

class PluginEngineApiTest : public WithGlobalAllocators {
protected:
    void TearDown() override { PluginManager::state = {}; }
};

TEST_F(PluginEngineApiTest, TheQueryAnswersTheIdsOfItsCatalogue) {
    // Each id is looked up twice, because a plug-in may keep the pointer from its first lookup and
    // use it later. None of these ids needs setup_game to have run.
    for (u32 id :
         {ALLOCATOR_API_ID, LOGGING_API_ID, ERROR_CONTEXT_API_ID, PROFILER_API_ID, TEXT_FORMAT_API_ID,
          RESERVED_API_ID, FILE_QUEUE_API_ID, INPUT_ARCHIVE_API_ID, FILE_SYSTEM_API_ID, PLUGIN_MANAGER_API_ID,
          STREAM_READER_API_ID, GAME_API_ID, UNIT_GEOMETRY_API_ID, SCENE_GRAPH_API_ID, UNIT_REFERENCE_API_ID,
          WORLD_VISIBILITY_API_ID, LINE_RENDERER_API_ID, LINE_OBJECT_API_ID}) {
        void *table = get_engine_api(id);
        EXPECT_NE(table, nullptr) << id;
        EXPECT_EQ(get_engine_api(id), table) << "a table keeps its address, id " << id;
    }
    // Ids that name no engine table, and those whose objects do not exist yet.
    for (u32 id : {0u, 1u, 2u, 3u, 7u, 18u, 19u, 26u, 27u, 29u, 30u, 34u, 35u, 36u, 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(get_engine_api(id), nullptr) << id;
}

// A table is an array of function pointers; a null one would crash the plug-in that calls it.
template <typename Table> void expect_every_slot_filled(const Table *table, const char *name) {
    // ASSERT_NE leaves only this helper, so the calling test goes on with its next table. It must
    // come before the copy below, which reads through the pointer.
    ASSERT_NE(table, nullptr) << name;
    // The slot count is a division that rounds down. With 8-byte pointers a 40-byte table gives 5
    // slots, while a size that is no multiple of 8 would leave its last bytes unchecked.
    static_assert(sizeof(Table) % sizeof(void *) == 0);
    void *slots[sizeof(Table) / sizeof(void *)];
    // The slots have different function pointer types, so their bytes are copied into plain
    // pointers instead of being read through a cast of the table.
    memcpy(slots, table, sizeof slots);
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_NE(slots[i], nullptr) << name << " slot " << i;
}

TEST_F(PluginEngineApiTest, NoSlotOfTheServedTablesIsNull) {
    expect_every_slot_filled(resource_manager_api_table(), "ResourceManagerApi");
    // Looking this table up by id would give null here, since no application has been handed to
    // setup_game.
    expect_every_slot_filled(application_api_table(), "ApplicationApi");
    expect_every_slot_filled(static_cast<FileQueueApi *>(get_engine_api(FILE_QUEUE_API_ID)), "FileQueueApi");
    expect_every_slot_filled(static_cast<InputArchiveApi *>(get_engine_api(INPUT_ARCHIVE_API_ID)),
                             "InputArchiveApi");
    expect_every_slot_filled(static_cast<StreamReaderApi *>(get_engine_api(STREAM_READER_API_ID)),
                             "StreamReaderApi");
    expect_every_slot_filled(static_cast<FileSystemApi *>(get_engine_api(FILE_SYSTEM_API_ID)),
                             "FileSystemApi");
    expect_every_slot_filled(static_cast<ApplicationOptionsApi *>(get_engine_api(APPLICATION_OPTIONS_API_ID)),
                             "ApplicationOptionsApi");
    expect_every_slot_filled(static_cast<RenderInterfaceApi *>(get_engine_api(RENDER_INTERFACE_API_ID)),
                             "RenderInterfaceApi");
    expect_every_slot_filled(static_cast<PluginManagerApi *>(get_engine_api(PLUGIN_MANAGER_API_ID)),
                             "PluginManagerApi");
    expect_every_slot_filled(static_cast<GameApi *>(get_engine_api(GAME_API_ID)), "GameApi");
    expect_every_slot_filled(static_cast<ThreadApi *>(get_engine_api(THREAD_API_ID)), "ThreadApi");
    expect_every_slot_filled(static_cast<UnitGeometryApi *>(get_engine_api(UNIT_GEOMETRY_API_ID)),
                             "UnitGeometryApi");
    expect_every_slot_filled(static_cast<SceneGraphApi *>(get_engine_api(SCENE_GRAPH_API_ID)),
                             "SceneGraphApi");
    expect_every_slot_filled(static_cast<UnitReferenceApi *>(get_engine_api(UNIT_REFERENCE_API_ID)),
                             "UnitReferenceApi");
    expect_every_slot_filled(static_cast<WorldVisibilityApi *>(get_engine_api(WORLD_VISIBILITY_API_ID)),
                             "WorldVisibilityApi");
    expect_every_slot_filled(static_cast<LineRendererApi *>(get_engine_api(LINE_RENDERER_API_ID)),
                             "LineRendererApi");
    expect_every_slot_filled(static_cast<LineObjectApi *>(get_engine_api(LINE_OBJECT_API_ID)),
                             "LineObjectApi");
}

// Walks the engine's list of allocators and compares addresses only. The wanted pointer is never
// followed, so the function can also be asked about an allocator that has already been destroyed.
bool is_listed(Allocator *wanted) {
    struct Search {
        Allocator *wanted;
        bool found;
    } search = {wanted, false};
    // The visitor captures nothing, so what it needs travels through the user pointer as a Search.
    for_each_allocator(
        [](Allocator &a, void *user) {
            auto *s = static_cast<Search *>(user);
            // The comparison binds tighter than the assignment, and or-ing its result in keeps an
            // earlier match when later allocators differ.
            s->found |= &a == s->wanted;
        },
        &search);
    return search.found;
}

TEST_F(PluginEngineApiTest, APluginAllocatorCountsWhatItHolds) {
    auto *api = static_cast<AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    EngineAllocator *a = api->make_plugin_allocator("plugin_test_allocator");
    ASSERT_NE(a, nullptr);
    // The plug-in's opaque handle is the engine allocator's own address under another type, which
    // lets the test read its name and find it in the list.
    auto *engine = reinterpret_cast<Allocator *>(a);
    EXPECT_STREQ(engine->name, "plugin_test_allocator");
    EXPECT_TRUE(is_listed(engine));
    // The array takes its memory from the default allocator, so filling it does not change the
    // total of the allocator under test.
    Array<Allocator *> backing(memory_globals::default_allocator());
    engine->append_backing_allocators(backing);
    ASSERT_EQ(backing.size(), 1u);
    EXPECT_EQ(backing[0], &memory_globals::default_allocator());

    void *p = api->allocate(a, 100, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % 16, 0u);
    // The total may exceed the 100 bytes asked for, so the test keeps the real figure. With one
    // live block, the block's size and the allocator's total must be the same number.
    const u64 held = api->total_allocated(a);
    EXPECT_GE(held, 100u);
    EXPECT_EQ(api->allocated_size(a, p), held);
    // A request for zero bytes gives null and leaves the total as it was.
    EXPECT_EQ(api->allocate(a, 0, 16), nullptr);
    EXPECT_EQ(api->total_allocated(a), held);

    // Freeing returns the number of bytes given back, here the whole total, which then drops to 0.
    // Freeing null returns 0.
    EXPECT_EQ(api->deallocate(a, p), held);
    EXPECT_EQ(api->total_allocated(a), 0u);
    EXPECT_EQ(api->deallocate(a, nullptr), 0u);

    api->destroy_plugin_allocator(a);
    // From here on engine is only an address to compare; the object behind it is gone.
    EXPECT_FALSE(is_listed(engine));
    api->destroy_plugin_allocator(nullptr);

    // The second way to make an allocator must also enter it in the engine's list, and the same
    // destroy function takes it.
    EngineAllocator *second = api->make_plugin_allocator_2("plugin_test_allocator_2");
    EXPECT_TRUE(is_listed(reinterpret_cast<Allocator *>(second)));
    api->destroy_plugin_allocator(second);
}

TEST_F(PluginEngineApiTest, LoggingTakesTheTextAsItStands) {
    LogCapture log;
    auto *api = static_cast<LoggingApi *>(get_engine_api(LOGGING_API_ID));
    // The message holds a %s with no argument behind it. Used as a format string it would read an
    // argument that does not exist, so it has to arrive unchanged.
    api->info("Plug", "100%s done");
    api->warning("Plug", "careful");
    api->error("Plug", "failed");
    ASSERT_EQ(log.writes.size(), 3u);
    // Time stamps differ from run to run and are cut off before comparing. Info lines have no
    // level prefix, while the warning and error prefixes are both padded to nine characters.
    EXPECT_EQ(without_time_stamp(log.writes[0]), "[Plug] 100%s done\n");
    EXPECT_EQ(without_time_stamp(log.writes[1]), "warning: [Plug] careful\n");
    EXPECT_EQ(without_time_stamp(log.writes[2]), "error:   [Plug] failed\n");
}

TEST_F(PluginEngineApiTest, TextFormatFormatsIntoTheRotatingBuffers) {
    auto *api = static_cast<TextFormatApi *>(get_engine_api(TEXT_FORMAT_API_ID));
    const char *first = api->format("%s-%d", "unit", 7);
    EXPECT_STREQ(first, "unit-7");
    const std::string long_text(5000, 'x');
    // Text that is too long is cut, not refused: of 5000 characters 2047 remain, which with the
    // terminator makes 2048 bytes.
    EXPECT_EQ(strlen(api->format("%s", long_text.c_str())), 2047u);
}

TEST_F(PluginEngineApiTest, APluginThreadGetsAndFreesItsOwnErrorContext) {
    auto *allocators = static_cast<AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    auto *api = static_cast<ErrorContextApi *>(get_engine_api(ERROR_CONTEXT_API_ID));
    EngineAllocator *a = allocators->make_plugin_allocator("plugin_thread");
    // Error contexts belong to a thread, so the check runs on a fresh one that has none yet. The
    // steps are ordered: make the context, push to it, then shut the thread down.
    std::thread([&] {
        EXPECT_FALSE(api->has_thread_error_context());
        api->make_thread_error_context(a);
        EXPECT_TRUE(api->has_thread_error_context());
        error_context::push("unit", "crate");
        EXPECT_GT(allocators->total_allocated(a), 0u);
        api->shutdown_thread();
        EXPECT_FALSE(api->has_thread_error_context());
    }).join();
    // Read after the join, when the thread can no longer allocate. Zero shows that shutdown_thread
    // returned everything the context took from this allocator, which may then be destroyed.
    EXPECT_EQ(allocators->total_allocated(a), 0u);
    allocators->destroy_plugin_allocator(a);
}

// The Lua table against a real environment. Its functions are called from Lua through module
// functions of this test, so that their errors stay inside a protected call.
const LuaApi *lua;

class PluginLuaApiTest : public WithGlobalAllocators {
protected:
    // The Lua table has no address to serve until a game is set up, so the lookup is tried before
    // and after setup_game. The file-wide pointer is renewed for each test.
    void SetUp() override {
        env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
        env->set_error_callback(nullptr, nullptr);
        L = env->L;
        EXPECT_EQ(get_engine_api(LUA_API_ID), nullptr);
        PluginManager::setup_game(env, nullptr, nullptr);
        lua = static_cast<const LuaApi *>(get_engine_api(LUA_API_ID));
        ASSERT_NE(lua, nullptr);
    }
    // The order matters: the plug-in host lets go of the game while the environment still exists,
    // and the Lua state is closed before the environment that holds its pointer is deleted.
    void TearDown() override {
        PluginManager::shutdown_game();
        lua_close(L);
        make_delete(allocator, env);
        PluginManager::state = {};
        // Tests change these globals: the index test writes the offset and the unit test creates
        // the unit table. The table is also destroyed after tests that never created one.
        script_index_offset = 1;
        unit_reference::destroy_table(allocator);
    }

    // Runs a chunk with one result: its text (numbers as Lua prints them), or "error: " and the
    // error text.
    std::string run(const char *code) { return run_chunk_for_text(*env, code); }

    TestAllocator allocator;
    // Owned by the fixture from SetUp to TearDown; L is the environment's own state, kept for
    // short access.
    LuaEnvironment *env = nullptr;
    lua_State *L = nullptr;
};

// Like the three functions after it, takes its argument from stack slot 1 and returns one result.
// An error raised by the table leaves through the protected call that runs the chunk.
int get_index(lua_State *L) {
    lua_pushinteger(L, lua->get_index(L, 1));
    return 1;
}
int push_index(lua_State *L) {
    lua->push_index(L, u32(lua_tointeger(L, 1)));
    return 1;
}
int get_index_with_offset(lua_State *L) {
    lua_pushinteger(L, lua->get_index_with_offset(L, 1));
    return 1;
}
int push_index_with_offset(lua_State *L) {
    // This index is signed, unlike the u32 that push_index takes.
    lua->push_index_with_offset(L, int(lua_tointeger(L, 1)));
    return 1;
}

TEST_F(PluginLuaApiTest, IndicesCountFromOneForPluginsAndFromTheOffsetForTheOffsetPair) {
    lua->add_module_function("PluginTest", "get_index", get_index);
    lua->add_module_function("PluginTest", "push_index", push_index);
    lua->add_module_function("PluginTest", "get_index_with_offset", get_index_with_offset);
    lua->add_module_function("PluginTest", "push_index_with_offset", push_index_with_offset);
    // The first part, "error: ", is what run() puts before an error text; the rest is the table's
    // message.
    const std::string below = "error:  => index 0 is less than minimal index value 1";
    // The plain pair always converts by one: Lua's 1 is the plug-in's 0, even when the script
    // offset is 0. The offset pair follows the global: 3 becomes 2 with offset 1, and 0 stays 0
    // with offset 0. Pushing 4294967295 adds one, wraps to 0 in 32 bits and is refused as below 1.
    struct Case {
        i32 offset;
        const char *code, *result;
    } cases[] = {
        {1, "return tarrowen.PluginTest.get_index(1)", "0"},
        {1, "return tarrowen.PluginTest.get_index(0)", below.c_str()},
        {0, "return tarrowen.PluginTest.get_index(0)", below.c_str()}, // never the script offset
        {1, "return tarrowen.PluginTest.push_index(0)", "1"},
        {1, "return tarrowen.PluginTest.push_index(4294967295)", below.c_str()},
        {1, "return tarrowen.PluginTest.get_index_with_offset(3)", "2"},
        {1, "return tarrowen.PluginTest.get_index_with_offset(0)", below.c_str()},
        {0, "return tarrowen.PluginTest.get_index_with_offset(0)", "0"},
        {0, "return tarrowen.PluginTest.push_index_with_offset(0)", "0"},
        {1, "return tarrowen.PluginTest.push_index_with_offset(0)", "1"},
    };
    for (const Case &c : cases) {
        // Set before each chunk because the registered functions stay the same; only this global
        // changes what the offset pair answers.
        script_index_offset = c.offset;
        EXPECT_EQ(run(c.code), c.result) << c.code << " with offset " << c.offset;
    }
}

int forty_two(lua_State *L) {
    lua_pushinteger(L, 42);
    return 1;
}

TEST_F(PluginLuaApiTest, ModuleFieldsGoIntoTheEngineModuleTables) {
    LogCapture log;
    // The flag is passed as an integer, and 7 must reach Lua as the boolean true, not as a number.
    lua->set_module_bool("PluginTest", "enabled", 7);
    lua->set_module_number("PluginTest", "scale", 0.5);
    lua->set_module_string("PluginTest", "name", "crate");
    lua->add_module_function("PluginTest", "answer", forty_two);
    lua->add_deprecated_module_function("PluginTest", "old_answer", forty_two, "use answer");
    lua->reserved();

    // The boolean goes through tostring because Lua cannot concatenate one; the numbers and the
    // string join directly.
    EXPECT_EQ(run("local m = tarrowen.PluginTest "
                  "return tostring(m.enabled) .. ' ' .. m.scale .. ' ' .. m.name .. ' ' .. m.answer()"),
              "true 0.5 crate 42");
    // Checked before old_answer is called, so the warning counted below comes from the call and
    // not from registering the function.
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(run("return tarrowen.PluginTest.old_answer()"), "42");
    ASSERT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(without_time_stamp(log.writes[0]), "warning: [Lua] use answer\n");
    EXPECT_EQ(lua->get_lua_state(), L);
}

// Drops the value and returns nothing to Lua, since its caller is only interested in the error for
// a wrong type.
int get_vector4(lua_State *L) {
    lua->get_vector4(L, 1);
    return 0;
}
int vector3(lua_State *L) {
    const float v[3] = {1, 2, 3};
    lua->push_vector3(L, v);
    return 1;
}

TEST_F(PluginLuaApiTest, MathValuesAreTheEngineTemporariesAndBoxes) {
    const float v3[3] = {1, 2, 3}, q[4] = {0, 0, 0, 1};
    float m[16] = {};
    // An identity matrix with 7 in element 12. The lone 7 makes it differ from its transpose, so
    // swapped rows and columns would fail the comparison.
    m[0] = m[5] = m[10] = m[15] = 1;
    m[12] = 7;

    lua->push_vector3(L, v3);
    lua->push_quaternion(L, q);
    lua->push_matrix4x4(L, m);
    lua_pushnumber(L, 1);
    // Each row runs one type test over stack slots 1 to 4, with at[i] as the answer for slot i +
    // 1. A quaternion counts as a Vector4, and the plain number matches none of the tests.
    struct Case {
        bool (*test)(lua_State *, int);
        bool at[4]; // the Vector3, the quaternion, the matrix, the number
    } cases[] = {
        {lua->is_vector2, {false, false, false, false}}, {lua->is_vector3, {true, false, false, false}},
        {lua->is_vector4, {false, true, false, false}},  {lua->is_matrix4x4, {false, false, true, false}},
        {lua->is_table, {false, false, false, false}},   {lua->is_unit, {false, false, false, false}},
    };
    for (const Case &c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.test(L, i + 1), c.at[i]) << "slot " << i + 1 << " of case " << &c - cases;
    EXPECT_EQ(memcmp(lua->get_vector3(L, 1), v3, sizeof v3), 0);
    EXPECT_EQ(memcmp(lua->get_vector4(L, 2), q, sizeof q), 0);
    EXPECT_EQ(memcmp(lua->get_matrix4x4(L, 3), m, sizeof m), 0);
    // Removes just the number on top, leaving the three math values.
    lua->pop(L);
    EXPECT_EQ(lua_gettop(L), 3);
    lua_settop(L, 0);

    // The module is created before a box is pushed, and what this call leaves on the stack is
    // popped so that the box lands in slot 1.
    env->get_or_create_module("Vector3Box");
    lua_pop(L, 1);
    lua->push_vector3_box(L, v3);
    float *box = lua->get_vector3_box(L, 1);
    EXPECT_EQ(memcmp(box, v3, sizeof v3), 0);
    // For a userdata lua_objlen gives its size in bytes, so the box holds three floats and nothing
    // more.
    EXPECT_EQ(lua_objlen(L, 1), sizeof v3);
    lua_settop(L, 0);

    lua->add_module_function("PluginTest", "get_vector4", get_vector4);
    lua->add_module_function("PluginTest", "vector3", vector3);
    // Passes a Vector3 where a Vector4 is wanted. Only part of the message is matched, since run()
    // and Lua add text around it.
    EXPECT_NE(run("local m = tarrowen.PluginTest return m.get_vector4(m.vector3())").find("Vector4 expected"),
              std::string::npos);
}

int get_unit(lua_State *L) {
    lua_pushlightuserdata(L, lua->get_unit(L, 1));
    return 1;
}

TEST_F(PluginLuaApiTest, UnitsResolveThroughTheUnitTable) {
    lua_pushlightuserdata(L, LuaUnitHandle::from_reference(0x10002).pointer());
    // The handle counts as a unit by its form alone, while resolving it needs the unit table.
    EXPECT_TRUE(lua->is_unit(L, 1));
    EXPECT_EQ(lua->get_unit(L, 1), nullptr); // no unit table yet
    unit_reference::create_table(allocator);
    // The three calls fill slots 0, 1 and 2, so 0x40 ends up in the slot that the handle names.
    // The addresses are invented and serve only for comparison.
    for (uintptr_t unit : {0x80, 0x80, 0x40})
        unit_reference::allocate(reinterpret_cast<Unit *>(unit));
    EXPECT_EQ(lua->get_unit(L, 1), reinterpret_cast<void *>(0x40)); // slot 2, generation 1
    // The handle on the Lua stack is unchanged, but after the release it must resolve to null
    // instead of the old unit.
    unit_reference::release(0x10002);
    EXPECT_EQ(lua->get_unit(L, 1), nullptr);
    lua_settop(L, 0);

    lua->add_module_function("PluginTest", "get_unit", get_unit);
    EXPECT_NE(run("return tarrowen.PluginTest.get_unit(1)").find("Unit expected, got number"),
              std::string::npos);
}

} // namespace
} // namespace tarrowen::test
