/*
 * Tests the layer between Lua and C++: argument checks, pushed results, module registration,
 * callbacks and the REST module. Small probe functions are registered as a `Probe` module, and Lua
 * snippets call them; `run` gives the error text, or an empty string on success, and `eval` gives
 * a result as text. The fixture registers the probes first and then copies the modules from the
 * engine table to globals, which is why the snippets can use short names. Errors inside callbacks
 * do not reach the snippet but are collected in `errors`.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Positions given to the getters count from 1, as in Lua, so get_float(1) reads the first
// argument.
LuaStack args(lua_State *L) {
    return {L, 0, 0};
}

// Bindings written the way every module writes them, for the tests to call.
int probe_float(lua_State *L) {
    // A getter raises a Lua error on a bad argument, so the push is reached only with a value that
    // passed.
    lua_pushnumber(L, args(L).get_float(1));
    return 1;
}
// Returns y alone, which is enough to recognise a vector in the tests; the check inside
// get_vector3 also covers x, as a later test with NaN there shows.
int probe_vector3(lua_State *L) {
    lua_pushnumber(L, args(L).get_vector3(1)->y);
    return 1;
}
// Numbers as given, unchecked, so that tests can make values that fail the checks.
int probe_make_vector3(lua_State *L) {
    // Missing components become 1, 2 and 3: `make_vector3()` has y = 2, and `make_vector3(0/0)` is
    // NaN in x only.
    args(L).push_vector3(
        {float(luaL_optnumber(L, 1, 1)), float(luaL_optnumber(L, 2, 2)), float(luaL_optnumber(L, 3, 3))});
    return 1;
}
// The crate has two nodes, so a result of 2 shows that the right unit was reached.
int probe_unit(lua_State *L) {
    lua_pushinteger(L, args(L).get_unit(1)->scene_graph.node_count);
    return 1;
}
// nil, a missing argument and a deleted unit all give false; a value of another type raises.
int probe_unit_or_nil(lua_State *L) {
    lua_pushboolean(L, args(L).get_unit_or_nil(1) != nullptr);
    return 1;
}
// Script indices start at 1 and C++ ones at 0, so 1 arrives as 0, and a script's 0 is refused
// instead of becoming -1.
int probe_index(lua_State *L) {
    lua_pushinteger(L, args(L).get_index(1));
    return 1;
}
// The opposite shift: 0 goes out as 1. An input of -1 would go out as 0, which no script index may
// be, so it raises.
int probe_push_index(lua_State *L) {
    args(L).push_index(i32(luaL_checkinteger(L, 1)));
    return 1;
}
int probe_id64(lua_State *L) {
    const IdString64 id = args(L).get_id64(1); // first: it raises when argument 1 is wrong
    lua_pushboolean(L, id == IdString64(lua_tostring(L, 2)));
    return 1;
}
// What get_table returns is the table's length, 3 for {1, 2, 3}.
int probe_table(lua_State *L) {
    lua_pushinteger(L, args(L).get_table(1));
    return 1;
}
int probe_units(lua_State *L) {
    // The second reference names no unit but still takes a place in the list, so the script sees a
    // length of 2.
    const UnitReference references[2] = {UnitReference(luaL_checkinteger(L, 1)), UNIT_REFERENCE_NONE};
    push_unit_list(L, references, 2);
    return 1;
}
// Calls its function argument twice through a callback record.
int probe_callback(lua_State *L) {
    // `take` raises unless the argument is a function. The release has to come after the last
    // call, as it gives up the record's reference to the function.
    ScriptCallback callback = ScriptCallback::take(L, 1);
    callback();
    callback();
    callback.release();
    // Reached even when both calls failed, so this result tells the test that the C++ side carried
    // on.
    lua_pushstring(L, "returned");
    return 1;
}
// A unit function behind a binding: a bad reference ends the process from inside the Lua call.
int probe_has_node(lua_State *L) {
    LuaStack stack = args(L);
    // Unlike get_unit, this getter lets UNIT_REFERENCE_NONE through, so the check that fails is
    // the one inside has_node.
    const UnitReference unit = stack.get_unit_reference(1);
    lua_pushboolean(L, plugin_api::unit::has_node(unit, stack.get_id32(2)));
    return 1;
}
// The world's address and its second argument: the same through a method call and the module.
int probe_world(lua_State *L) {
    LuaStack stack = args(L);
    lua_pushlightuserdata(L, stack.get_userdata(1, "World"));
    lua_pushvalue(L, 2);
    return 2;
}

class ScriptBindingTest : public ScriptWorldTest {
protected:
    ScriptBindingTest() {
        static const ScriptFunction probes[] = {
            {"float", probe_float},
            {"vector3", probe_vector3},
            {"make_vector3", probe_make_vector3},
            {"unit", probe_unit},
            {"unit_or_nil", probe_unit_or_nil},
            {"index", probe_index},
            {"push_index", probe_push_index},
            {"id64", probe_id64},
            {"table", probe_table},
            {"units", probe_units},
            {"callback", probe_callback},
            {"has_node", probe_has_node},
        };
        register_functions(*env, "Probe", probes);
        const ScriptFunction world_probe = {"probe", probe_world};
        register_functions(*env, "World", &world_probe, 1);
        env->add_deprecated_function("Probe", "old_float", probe_float, "Probe.old_float is deprecated");
        env->add_removed_module_function("Probe", "gone", "Probe.gone was removed");
        add_inert_function(*env, "Probe", "nothing");
        // Scripts reach modules through the engine table; the snippets read shorter with globals.
        EXPECT_EQ(run("for name, module in pairs(tarrowen) do _G[name] = module end"), "");
        errors.clear();
        // The handler captures nothing and gets the vector through the data pointer. It finds the
        // report on top of the stack, copies the `error` text into a std::string before popping
        // it, and leaves the stack as it was.
        env->set_error_callback(
            [](LuaStack *result, void *data) {
                lua_getfield(result->L, -1, "error");
                static_cast<std::vector<std::string> *>(data)->push_back(lua_tostring(result->L, -1));
                lua_pop(result->L, 1);
            },
            &errors);
    }
    UnitReference spawn_crate() {
        // The resource is added on the first call only; later crates are spawned from the same
        // one. The lid's parent is node 0, the root.
        if (unit_resources.empty()) add_unit("units/crate", {{"root"}, {"lid", 0}});
        return spawn("units/crate");
    }
    std::vector<std::string> errors;
};

TEST_F(ScriptBindingTest, ArgumentChecksRaiseTheirTexts) {
    set_unit("crate", spawn_crate());
    const UnitReference gone = spawn_crate();
    set_unit("gone", gone);
    // The script's global still holds the reference afterwards, so `gone` is neither nil nor a
    // live unit: get_unit raises for it, while get_unit_or_nil treats it as nil.
    world->destroy_unit(&unit(gone));
    set_unit("none", UNIT_REFERENCE_NONE);
    // The float check is not symmetric: NaN, -math.huge and -3.4028235e38 are refused, but
    // +math.huge passes, in a vector too. A change to the check has to keep both sides of this.
    struct Case {
        const char *code, *error; // "" for success
    } cases[] = {
        {"assert(Probe.float(0/0))", "Invalid float in get_float."},
        {"assert(Probe.float(math.huge) == math.huge)", ""},
        {"assert(Probe.float(-3.4028235e38))", "Invalid float in get_float."},
        {"assert(Probe.float(-math.huge))", "Invalid float in get_float."},
        {"Probe.float('x')", "number expected, got string"},
        {"Probe.vector3(Probe.make_vector3(1, 0/0, 2))", "Invalid float in get_vector3."},
        {"assert(Probe.vector3(Probe.make_vector3(1, math.huge, 2)) == math.huge)", ""},
        {"Probe.vector3(1)", "expected, got number"},
        {"assert(Probe.unit(crate) == 2)", ""},
        {"Probe.unit(gone)", "Accessing a deleted unit."},
        {"Probe.unit(none)", "Accessing a deleted unit."},
        {"Probe.unit(Vector3(0, 0, 0))", "Unit expected"},
        {"assert(Probe.unit_or_nil(nil) == false and Probe.unit_or_nil() == false)", ""},
        {"assert(Probe.unit_or_nil(crate) and not Probe.unit_or_nil(gone))", ""},
        {"Probe.unit_or_nil(1)", "Object must be unit or nil"},
        {"Probe.unit_or_nil(Vector3(0, 0, 0))", "Object must be unit or nil"},
        {"assert(Probe.index(1) == 0)", ""},
        {"Probe.index(0)", " => index 0 is less than minimal index value 1"},
        {"assert(Probe.push_index(0) == 1)", ""},
        {"Probe.push_index(-1)", " => index 0 is less than minimal index value 1"},
        {"assert(Probe.id64('units/crate', 'units/crate'))", ""},
        {"Probe.id64({})", "string expected, got table"},
        {"assert(Probe.table({1, 2, 3}) == 3)", ""},
        {"Probe.table('x')", "table expected, got string"},
        {"Probe.gone(1)", "Probe.gone was removed"},
        {"assert(select('#', Probe.nothing(1, 2)) == 0)", ""},
    };
    for (const Case &c : cases) {
        const std::string error = run(c.code);
        // Every text contains the empty string, so HasSubstr would accept any error here; success
        // needs the exact comparison. A failed `assert` in a snippet also shows up as such a text.
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.code;
        } else
            EXPECT_THAT(error, HasSubstr(c.error)) << c.code;
    }
    // The first field is empty: the script position, then " => index".
    EXPECT_THAT(run("Probe.index(0)"),
                testing::EndsWith("]:1:  => index 0 is less than minimal index value 1"));
}

TEST_F(ScriptBindingTest, ChecksStayOnAfterACaughtFailure) {
    // Two failures in a row are caught with pcall, then a third by another getter, and below two
    // more end their snippets. A failed check must leave nothing behind that would switch off the
    // next one.
    EXPECT_EQ(run("assert(not pcall(Probe.float, 0/0))\n"
                  "assert(not pcall(Probe.float, 0/0))\n"
                  "local ok, e = pcall(Probe.vector3, Probe.make_vector3(0/0))\n"
                  "assert(not ok and e:find('Invalid float in get_vector3.'), tostring(e))"),
              "");
    EXPECT_THAT(run("Probe.float(0/0)"), HasSubstr("Invalid float in get_float."));
    EXPECT_THAT(run("Probe.float(0/0)"), HasSubstr("Invalid float in get_float."));
}

TEST_F(ScriptBindingTest, AFatalErrorInsideABindingEndsTheRunWithItsReport) {
    set_unit("crate", spawn_crate());
    set_unit("none", UNIT_REFERENCE_NONE);
    // The same probe works with a live unit, so the fatal error below comes from the reference and
    // not from the binding.
    EXPECT_EQ(eval("return Probe.has_node(crate, 'lid')"), "true");
    expect_fatal("Probe.has_node(none, 'lid')",
                 "tarrowen::plugin_api::unit::has_node failed, UnitReference is not valid.",
                 "unit != nullptr");
    // The state is usable afterwards.
    EXPECT_EQ(eval("return Probe.has_node(crate, 'root')"), "true");
}

TEST_F(ScriptBindingTest, ModulesLiveInTheEngineTableUnderBothNames) {
    // Lua's `and` gives its last operand when everything before it is true, so the module's name
    // comes back only if all the comparisons hold.
    EXPECT_EQ(
        eval("return tarrowen == trw and trw.Probe == Probe and Probe.__index == Probe and Probe._name"),
        "Probe");
    EXPECT_EQ(eval("return trw.REST == REST and trw.World == World"), "true");
    // A colon call on the world is the module call with the world first.
    EXPECT_EQ(run("local a, b = world:probe(7)\n"
                  "local c, d = World.probe(world, 7)\n"
                  "assert(a == c and b == 7 and d == 7)"),
              "");
    // The same call made through the C API. With the world, the module and the function on the
    // stack, index -3 is the world. One result is asked for, so Lua drops the second and the
    // address ends up on top.
    lua_getglobal(env->L, "world");
    lua_getglobal(env->L, "World");
    lua_getfield(env->L, -1, "probe");
    lua_pushvalue(env->L, -3);
    lua_call(env->L, 1, 1);
    EXPECT_EQ(lua_touserdata(env->L, -1), world);
    lua_settop(env->L, 0);
    EXPECT_THAT(run("World.probe({})"), HasSubstr("World expected"));
}

TEST_F(ScriptBindingTest, ResultsAreTempValuesAndTablesOfUnits) {
    const UnitReference crate = spawn_crate();
    // The unit reference is pasted into the snippet as a plain number, and the entry read back
    // from the list must be accepted by get_unit.
    EXPECT_EQ(run(("local units = Probe.units(" + std::to_string(crate) +
                   ")\n"
                   "assert(#units == 2 and Probe.unit(units[1]) == 2)\n"
                   "kept = Probe.make_vector3()\n"
                   "assert(Probe.vector3(kept) == 2)")
                      .c_str()),
              "");
    // Pushed vectors last for the current frame only. The global still holds the value, but in the
    // next frame it no longer counts as a Vector3.
    next_frame();
    EXPECT_THAT(run("Probe.vector3(kept)"), HasSubstr("Vector3 expected"));
}

TEST_F(ScriptBindingTest, DeprecatedFunctionsWarnOnEveryCallAndStillWork) {
    EXPECT_EQ(run("assert(Probe.old_float(2) == 2)\nassert(Probe.old_float(3) == 3)"), "");
    // One line per call, not one per function.
    EXPECT_THAT(lines("Lua", true), ElementsAre("warning: Probe.old_float is deprecated",
                                                "warning: Probe.old_float is deprecated"));
}

TEST_F(ScriptBindingTest, CallbackErrorsAreReportedAndTheEngineCallGoesOn) {
    // Each of the two calls raises, and the counter reaching 2 shows that the first error did not
    // stop the second call. The snippet itself ends without an error.
    EXPECT_EQ(run("calls = 0\n"
                  "assert(Probe.callback(function() calls = calls + 1 error('boom') end) == 'returned')\n"
                  "assert(calls == 2)"),
              "");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], HasSubstr("boom"));
    // The record's reference was released.
    EXPECT_EQ(run("Probe.callback(function() end)"), "");
    EXPECT_THAT(run("Probe.callback(1)"), HasSubstr("function expected"));
}

// The transport does not exist: each operation logs that, and scripts keep polling a table.
TEST_F(ScriptBindingTest, RestReportsTheMissingTransportAndKeepsItsRequestTable) {
    // init both constructs the transport and starts it, which is why one call leaves two errors in
    // the log.
    EXPECT_EQ(run("REST.init()"), "");
    EXPECT_THAT(lines("REST", true),
                ElementsAre(testing::StartsWith("error: "), testing::StartsWith("error: ")));
    EXPECT_THAT(lines("REST"), ElementsAre(HasSubstr("tarrowen::RestTransport::RestTransport"),
                                           HasSubstr("tarrowen::RestTransport::init")));
    for (const std::string &line : lines("REST")) {
        EXPECT_THAT(line, HasSubstr("RestTransport is not implemented"));
        EXPECT_THAT(line, HasSubstr("runtime/application/network/rest_transport:"));
    }
    // The log keeps growing, and ElementsAre must match all of it, so it is emptied between the
    // groups of operations.
    log.writes.clear();

    EXPECT_EQ(run("REST.set_headers({})"), "");
    EXPECT_TRUE(lines("REST").empty());
    // The table is read as names and values in turn. 'a' and 'b' make a full pair and are passed
    // on, which gives the one log line; only then does 'c' without a value raise. An empty table
    // makes no transport call at all.
    EXPECT_THAT(run("REST.set_headers({'a', 'b', 'c'})"), HasSubstr("string expected, got nil"));
    EXPECT_THAT(lines("REST"), ElementsAre(HasSubstr("tarrowen::RestTransport::set_header")));
    EXPECT_THAT(run("REST.set_headers('a')"), HasSubstr("table expected"));
    log.writes.clear();

    // This is the largest u32 value, and both post and get return it when no request could be
    // made.
    EXPECT_EQ(eval("return REST.post('http://127.0.0.1/', 'a', 'b')"), "4294967295");
    // request_done returns one nil, not an empty result list, both for this value and for the
    // unknown number 12.
    EXPECT_EQ(eval("return select('#', REST.request_done(4294967295))"), "1");
    EXPECT_EQ(eval("return REST.request_done(4294967295)"), "nil");
    EXPECT_EQ(eval("return REST.request_done(12)"), "nil");
    EXPECT_EQ(eval("return REST.get('http://127.0.0.1/')"), "4294967295");
    // Raised before the transport is called: the list of log lines below has just one post, the
    // successful call's.
    EXPECT_THAT(run("REST.post('u', 'a')"), HasSubstr("string expected, got no value"));
    EXPECT_THAT(run("REST.request_done('x')"), HasSubstr("number expected"));
    // Destroying a request that does not exist raises nothing and logs nothing, so only the update
    // adds a line.
    EXPECT_EQ(run("REST.update()\nREST.destroy_request(4294967295)\nREST.destroy_request(12)"), "");
    EXPECT_THAT(lines("REST"), ElementsAre(HasSubstr("tarrowen::RestTransport::post"),
                                           HasSubstr("tarrowen::RestTransport::get"),
                                           HasSubstr("tarrowen::RestTransport::update")));
    log.writes.clear();
    EXPECT_EQ(run("REST.shutdown()"), "");
    EXPECT_THAT(lines("REST"), ElementsAre(HasSubstr("tarrowen::RestTransport::~RestTransport")));
    // shutdown destroyed the transport, so even a call with correct arguments is refused until
    // init runs again.
    EXPECT_THAT(run("REST.post('u', 'a', 'b')"), HasSubstr("REST.init has not been called"));
}

} // namespace
} // namespace tarrowen::test
