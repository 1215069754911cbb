/*
 * Tests set_data, get_data and table_size, which keep script values in a DynamicData store under
 * paths of keys. Scripts call them through globals bound to one store, while the C++ side reads
 * the store's raw words to check entry order, block reuse and the references it holds. Tables,
 * functions and boxes are stored as Lua registry references, so much of the testing is about when
 * those are released. The store has to give them up while its Lua state still exists.
 */
#include "application/script/script_data.h"
#include "foundation/utility/id_string.h"
#include "script_module_test_support.h"

#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;

namespace {

// The store that the bound functions work on. The functions are plain pointers without state, so
// the fixture sets this before a script runs and clears it after.
DynamicData *bound_store = nullptr;

// Both parameters are fixed at compile time, so each use is a separate plain function that Lua can
// call. Base is the number of leading arguments to skip: with 1, the script's second argument is
// the first key.
template <int (*F)(DynamicData &, LuaStack &), u32 Base> int binding(lua_State *L) {
    LuaStack stack{L, Base, 0};
    return F(*bound_store, stack);
}

// set_data, get_data and table_size on one store as globals, and the same as an object binding
// would call them, after an object argument.
void bind(lua_State *L) {
    const struct {
        const char *name;
        lua_CFunction f;
    } functions[] = {
        {"set_data", binding<script_data::set_data, 0>},
        {"get_data", binding<script_data::get_data, 0>},
        {"table_size", binding<script_data::table_size, 0>},
        {"object_set_data", binding<script_data::set_data, 1>},
        {"object_get_data", binding<script_data::get_data, 1>},
    };
    for (const auto &f : functions) {
        lua_pushcfunction(L, f.f);
        lua_setglobal(L, f.name);
    }
}

class ScriptDataTest : public ScriptModuleTest {
protected:
    void SetUp() override {
        ScriptModuleTest::SetUp();
        bound_store = &store;
        bind(L);
    }
    // The references go first, because they are slots in the registry of the Lua state that the
    // base fixture looks after.
    void TearDown() override {
        script_data::release_references(store);
        bound_store = nullptr;
        ScriptModuleTest::TearDown();
    }

    // Reads four bytes at a byte offset. Word 0 is the head of the root's chain; in an entry, the
    // first word is the key's id and the second the offset of the next entry.
    u32 word(u32 offset) {
        u32 v;
        memcpy(&v, store.data().data() + offset, 4);
        return v;
    }
    // Offsets of the root's entries in chain order.
    std::vector<u32> root_chain() {
        std::vector<u32> chain;
        for (u32 e = word(0); e != DynamicDataStore::NONE; e = word(e + 4))
            chain.push_back(e);
        return chain;
    }
    // The registry references the store can reach.
    std::vector<i32> references() {
        Array<void *> found(allocator);
        // The search starts at the root, offset 0, and also finds references inside nested tables.
        store.collect_by_type(0, script_data::TYPE_REFERENCE, found);
        std::vector<i32> refs;
        for (void *p : found) {
            script_data::Reference r; // entries are only 4-aligned
            memcpy(&r, p, sizeof r);
            refs.push_back(r.reference);
        }
        return refs;
    }
    // A released reference's registry slot holds the free list's next number.
    bool live(i32 reference) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
        const bool is_value = lua_type(L, -1) != LUA_TNUMBER && !lua_isnil(L, -1);
        lua_pop(L, 1);
        return is_value;
    }

    // Declared before the store, so that it is constructed first and destroyed last.
    TestAllocator store_allocator;
    DynamicData store{store_allocator};
};

// The last argument of set_data is the value and those before it are the path. Rows share one
// store and read what earlier rows stored, so their order matters. A path that runs through a
// number gives nil, while one that ends on a table is an error. That makes the nil for
// get_data('k') telling: had the refused path already made a table there, the call would fail
// instead.
TEST_F(ScriptDataTest, KeyPathsMakeTablesOnTheWay) {
    expect_cases({
        {"set_data('a', 'b', 'c', 1)", ""},
        {"get_data('a', 'b', 'c'), get_data('a', 'x'), get_data('a', 'b', 'c', 'd'), get_data('z', 'b')",
         "1 | nil | nil | nil"},
        {"get_data('a', 'b')",
         "error: Cannot access a whole table with get_data(), access the individual fields instead."},
        {"set_data('a', nil)", ""},
        {"get_data('a', 'b', 'c'), get_data('a')", "nil | nil"},
        // A value on the way gives way to a table.
        {"(function() set_data('p', 5) set_data('p', 'q', 2) return get_data('p', 'q') end)()", "2"},
        // A key that is no key stops the path before anything is made.
        {"set_data('k', {}, 5)", "error: Data index not string or int"},
        {"set_data('k', true, 5)", "error: Data index not string or int"},
        {"get_data('k')", "nil"},
        // Arguments after an object argument.
        {"(function() object_set_data({}, 'o', 3) return get_data('o'), object_get_data(print, 'o') end)()",
         "3 | 3"},
    });
    // A string key is its 32-bit id, which an integer can equal.
    const std::string colliding = "(function() set_data(" + std::to_string(IdString32("same").id()) +
                                  ", 7) return get_data('same') end)()";
    expect_cases({{colliding.c_str(), "7"}});
}

// A string ends at its first zero byte, so 'te\0xt' comes back as te. Tables, functions and boxes
// are compared with ==, which shows that the same object returns and not a copy. The rows with
// errors must leave nothing behind, which the last row checks by reading their keys.
TEST_F(ScriptDataTest, StoresEveryKindOfValue) {
    expect_cases({
        {"(function() set_data('b', true) set_data('n', 0.1) set_data('s', 'te\\0xt')\n"
         "  return get_data('b'), get_data('n'), get_data('s') end)()",
         "true | 0.1 | te"},
        {"(function() set_data('v2', vector2(1, 2)) set_data('v3', Vector3(1, 2, 3)) set_data('v4', "
         "Quaternion.identity())\n"
         "  set_data('m', Matrix4x4.from_translation(Vector3(4, 5, 6)))\n"
         "  return Script.type_name(get_data('v2')), get_data('v3'), get_data('v4'), get_data('m') end)()",
         "Vector2 | (1, 2, 3) | (0, 0, 0, 1) | [1, 0, 0, 0; 0, 1, 0, 0; 0, 0, 1, 0; 4, 5, 6, 1]"},
        // Handles and pointers come back as they went in, whether or not they still name anything.
        {"(function() set_data('u', light(29)) set_data('p', light(4096)) set_data('e', light(4099))\n"
         "  return get_data('u') == light(29), get_data('p') == light(4096), get_data('e') == light(4099) "
         "end)()",
         "true | true | true"},
        {"(function() local t, box = {}, Vector3Box(1, 2, 3) set_data('t', t) set_data('f', print) "
         "set_data('x', box)\n"
         "  return get_data('t') == t, get_data('f') == print, get_data('x') == box end)()",
         "true | true | true"},
        {"set_data('c', coroutine.create(print))", "error: Unknown set_data data type"},
        {"set_data('nan', 0 / 0)", "error: Invalid float in get_float."},
        {"set_data('v', nan_vector3())", "error: Invalid float in get_vector3."},
        {"get_data('c'), get_data('nan'), get_data('v')", "nil | nil | nil"},
    });
}

TEST_F(ScriptDataTest, AChangedSizeMovesTheEntryAndFreesItsBlock) {
    ASSERT_EQ(run("set_data('x', 'abc') set_data('y', 1)"), "");
    // x was stored first, so it heads the chain. This offset is kept to follow the block after the
    // entry leaves it.
    const u32 x = root_chain()[0];
    ASSERT_EQ(run("set_data('x', 'abcdefgh')"), "");
    // The chain is now y, then x: the longer text did not fit the old block, so x was unlinked and
    // added again at the end. The old block heads the free list, and its first word, once the
    // key's id, now holds its size of 20 bytes.
    EXPECT_EQ(root_chain().size(), 2u);
    EXPECT_EQ(word(root_chain()[1]), IdString32("x").id());
    EXPECT_EQ(store.free_head, x);
    EXPECT_EQ(word(x), 20u);
    ASSERT_EQ(run("set_data('z', 2)"), "");
    // The entry for z takes the freed block whole, so the free list is empty again.
    EXPECT_EQ(root_chain().back(), x);
    EXPECT_EQ(store.free_head, DynamicDataStore::NONE);
}

// The result is no count of fields: a table with three fields and one whose only field was removed
// both give 4. A path whose first key is missing gives nil, but one that enters a table and ends
// on a number or a missing field is an error.
TEST_F(ScriptDataTest, TableSizeIsTheSizeWordOfTheTableEntry) {
    expect_cases({
        {"(function() set_data('t', 'a', 1) set_data('t', 'b', 2) set_data('t', 'c', 3) return "
         "table_size('t') "
         "end)()",
         "4"},
        {"(function() set_data('e', 'x', 1) set_data('e', 'x', nil) return table_size('e') end)()", "4"},
        {"table_size('missing', 'x')", "nil"},
        {"table_size('t', 'a')", "error: Stack in DynamicData points to not a table."},
        {"table_size('t', 'missing')", "error: Stack in DynamicData points to not a table."},
    });
}

TEST_F(ScriptDataTest, ReplacedAndRemovedEntriesReleaseTheirReferences) {
    const struct {
        const char *stores;
        const char *replaces;
    } cases[] = {
        {"set_data('r', {})", "set_data('r', 5)"},
        {"set_data('r', {})", "set_data('r', nil)"},
        {"set_data('r', {})", "set_data('r', 'inner', 1)"},
        // References inside a table that is removed or replaced.
        {"set_data('a', 'b', {}) set_data('a', 'c', 'd', print)", "set_data('a', nil)"},
        {"set_data('a', 'b', {}) set_data('a', 'c', 'd', print)", "set_data('a', 7)"},
        {"set_data('a', 'b', {}) set_data('a', 'c', 'd', print)", "set_data('a', 'text of another size')"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run(c.stores), "") << c.stores;
        // Collected before the replacement, because afterwards the store no longer reaches these
        // references.
        const std::vector<i32> before = references();
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(run(c.replaces), "") << c.replaces;
        // The replacing values need no reference of their own. One that did could be given a slot
        // just released, and live would then report the old number as still held.
        for (i32 r : before)
            EXPECT_FALSE(live(r)) << c.stores << " then " << c.replaces;
        // Catches the opposite mistake, an entry left in the store whose reference is already
        // released.
        for (i32 r : references())
            EXPECT_TRUE(live(r)) << c.stores << " then " << c.replaces;
        ASSERT_EQ(run("set_data('r', nil) set_data('a', nil)"), "");
    }

    ASSERT_EQ(run("set_data('a', 'b', {}) set_data('f', print) set_data('a', 'c', 'd', Vector3Box(1, 2, 3))"),
              "");
    const std::vector<i32> all = references();
    ASSERT_EQ(all.size(), 3u);
    // Called directly here, and TearDown calls it once more. The first word, the head of the
    // root's chain, is therefore overwritten below, or the same slots would be released twice.
    script_data::release_references(store);
    for (i32 r : all)
        EXPECT_FALSE(live(r));
    // Released once: the store is emptied before teardown releases again.
    memset(store.data().data(), 0xFF, 4);
}

TEST_F(ScriptDataTest, AReferenceBelongsToItsLuaState) {
    // A coroutine shares the registry of the state that made it, so a table stored from inside one
    // can be read outside.
    ASSERT_EQ(run("set_data('t', {}) co = coroutine.wrap(function() set_data('u', {}) end) co()"), "");
    expect_cases({{"type(get_data('t')), type(get_data('u'))", "table | table"}});

    // A separate state has its own registry, where the same number would name some other value.
    // bind gives it the same store, so get_data meets a reference that belongs to the first state.
    LuaEnvironment *other = make_new<LuaEnvironment>(allocator, &resources, allocator);
    other->set_error_callback(nullptr, nullptr);
    bind(other->L);
    LuaStack chunk = other->load_string("get_data('t')");
    ASSERT_FALSE(chunk.failed);
    LuaStack r = other->call(other->L, LuaEnvironment::IGNORE_ERROR, 0, 0);
    ASSERT_TRUE(r.failed);
    // A failed call leaves a table on the stack, with the message in its error field.
    lua_getfield(other->L, -1, "error");
    EXPECT_NE(std::string(lua_tostring(other->L, -1))
                  .find("Attempting get_data with reference from another lua state"),
              std::string::npos);
    // Both the state and the environment use the fixture's allocator, so they have to go before
    // the fixture is torn down.
    lua_close(other->L);
    make_delete(allocator, other);
}

} // namespace
