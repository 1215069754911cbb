/*
 * Runs the flow nodes that call into Lua (types 5, 16, 17 and 18) in a real Lua state and checks
 * what they pass, store, fire, report and refuse. The fixture writes each node's data by hand,
 * adds a recorder node behind its out lists and runs it through a flow context. Results are then
 * read from three places: Lua globals, the node's instance slots and the list of fired ports. Lua
 * errors arrive in `errors` through a callback, while refusals and bad references are looked for
 * in the captured log. The security options are global state, so the fixture resets them before
 * and after each test.
 */
#include "application/flow/flow_lua.h"
#include "application/flow/flow_scene_test_support.h"
#include "application/script/flow_security_options.h"
#include "application/script/lua_environment.h"
#include "support/captured_log.h"
#include "support/lua_run.h"

#include <gtest/gtest.h>
#include <lua.hpp>

namespace tarrowen::test {
using namespace game_data;
namespace {

enum : u32 { FLOAT = 5, STRING = 7, VECTOR3 = 4 };

// The four bytes of the value as they lie in memory, for records packed into a byte string.
std::string word(u32 v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}
// Appends the terminating zero explicitly, since a "\0" literal would be taken as an empty C
// string and add nothing.
std::string text(const std::string &s) {
    return s + std::string(1, '\0');
}

// A `Lua Script` node: ports {kind, texts}, typed argument and result records {type, slot, name}
// and event names, each event's list reaching the recorder as that port.
struct Script {
    // Kind 0 names a global function, kind 1 a table and a function in it, and kind 2 holds Lua
    // code that must return a function. `second` is written for kind 1 alone.
    struct Port {
        u8 kind;
        std::string first, second = "";
    };
    // The slot is a byte offset into the instance, or NC: an unconnected argument reaches Lua as
    // nil, and an unconnected result is dropped.
    struct Record {
        u32 type, slot;
        std::string name;
    };
    std::vector<Port> ports;
    std::vector<Record> arguments, results;
    // "out" is the event that fires when a function returns nothing or fails, so a list with just
    // this name is enough for many tests.
    std::vector<std::string> events = {"out"};
};

class FlowScriptNodes : public FlowSceneTest {
protected:
    // Instance offsets kept clear of the value slots and texts of the base fixture. Each port
    // takes 8 bytes from CACHE, so 12 ports fit before the instance ends at 512.
    enum : u32 { STATE = 400, CACHE = 416, CODE_STATE = 408 };

    FlowScriptNodes() {
        make_world(false);
        // reload_lua() looks this type up to bump its change count, so it has to be registered.
        resources.register_type("lua");
        lua = make_new<LuaEnvironment>(allocator, &resources, allocator);
        lua->set_error_callback(note_error, this);
        world->lua_environment = lua;
        flow_security_options::reset();
        // The fixture travels as the closure's first upvalue, which is how a plain C function such
        // as run_nested gets back to it.
        lua_pushlightuserdata(lua->L, this);
        lua_pushcclosure(lua->L, context_unit, 1);
        lua_setglobal(lua->L, "context_unit");
        lua_pushlightuserdata(lua->L, this);
        lua_pushcclosure(lua->L, run_nested, 1);
        lua_setglobal(lua->L, "run_nested");
    }
    ~FlowScriptNodes() override {
        flow_security_options::reset();
        // The world must stop pointing at the environment before the Lua state is closed and the
        // environment is freed.
        world->lua_environment = nullptr;
        lua_close(lua->L);
        make_delete(allocator, lua);
    }

    // Takes the error from the top of the Lua stack, either as text or as a table with an `error`
    // field. Any other value is recorded as an empty message, so the number of errors stays right.
    // The stack is left as it was found.
    static void note_error(LuaStack *result, void *data) {
        lua_State *L = result->L;
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        if (lua_istable(L, -1)) {
            lua_getfield(L, -1, "error");
            message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no text)";
            lua_pop(L, 1);
        }
        static_cast<FlowScriptNodes *>(data)->errors.push_back(message);
    }
    // The unit of the current callback context as a number (its reference), or nil.
    static int context_unit(lua_State *L) {
        // Null when no node is calling into Lua; a context without a unit also gives nil.
        const flow::FlowContext *c = flow::callback_context();
        if (c && c->unit)
            lua_pushnumber(L, c->unit->reference);
        else
            lua_pushnil(L);
        return 1;
    }
    // Runs the test's nested node on port 0.
    static int run_nested(lua_State *L) {
        static_cast<FlowScriptNodes *>(lua_touserdata(L, lua_upvalueindex(1)))->nested->run();
        return 0;
    }

    // Gives an empty string when the chunk ran without error, which is what the tests assert after
    // their setup code.
    std::string run(const std::string &code) { return run_chunk(*lua, code.c_str()); }
    std::string eval(const std::string &expression) {
        return run_chunk_for_text(*lua, ("return " + expression).c_str());
    }

    // Builds a type 17 node. A given context supplies the environment and the unit; its data and
    // instance pointers are replaced with those of the new flow, so callers may leave them null.
    std::unique_ptr<Node> script(const Script &s, flow::FlowContext *context = nullptr) {
        auto n = std::make_unique<Node>();
        n->w.image.resize(INSTANCE);
        std::string ports, arguments, results, events;
        for (const Script::Port &p : s.ports)
            ports += std::string(1, char(p.kind)) + text(p.first) + (p.kind == 1 ? text(p.second) : "");
        for (const Script::Record &r : s.arguments) {
            arguments += word(r.type) + word(r.slot) + text(r.name);
            // Each argument record is padded to a multiple of 4 bytes: one named "x" takes 4 + 4 +
            // 2 = 10 bytes and is filled up to 12.
            arguments.resize((arguments.size() + 3) & ~size_t(3), '\0');
        }
        // Result records are packed without padding, unlike arguments: one named "value" takes 14
        // bytes and the next starts right behind it.
        for (const Script::Record &r : s.results)
            results += word(r.type) + word(r.slot) + text(r.name);
        for (const std::string &e : s.events)
            events += text(e);
        // Every port's 64-bit cache entry starts with -2 in its low half and zero in its high
        // half, because the u32 is widened without its sign.
        for (u32 p = 0; p < s.ports.size(); ++p)
            n->w.set_image<u64>(CACHE + 8 * p, u32(-2));
        std::vector<u32> d = {0,
                              STATE,
                              CACHE,
                              u32(s.ports.size()),
                              n->w.add_bytes(ports),
                              u32(s.arguments.size()),
                              n->w.add_bytes(arguments),
                              u32(s.results.size()),
                              n->w.add_bytes(results),
                              u32(s.events.size()),
                              n->w.add_bytes(events)};
        // List k enters the recorder at port k, so the numbers in fired() are indices into
        // `events`.
        for (u32 k = 0; k < s.events.size(); ++k)
            FlowWriter::append_lists(d, {{FlowWriter::entry(1, k)}});
        // The script node must be added first: the lists above address the recorder as node 1.
        n->node = n->w.add_node(17, d);
        n->w.add_node(RECORDER_TYPE);
        n->f = std::make_unique<FlowInstance>(n->w.build());
        n->c = context ? *context : n->f->context(&world->flow_environment);
        n->c.data = n->f->data();
        n->c.instance = n->f->bytes();
        return n;
    }

    // A call (16) or code (18) node: its texts, typed slots ({type, slot} x 5) and one out list.
    std::unique_ptr<Node> typed(u32 type, const std::string &first, const std::string &second,
                                const std::vector<u32> &slots) {
        auto n = std::make_unique<Node>();
        n->w.image.resize(INSTANCE);
        // -2 marks code that has not been compiled yet; a failed compile leaves -1.
        n->w.set_image<i32>(CODE_STATE, -2);
        // Offset 0 stands for no table name, which makes a call node look for a global function.
        const u32 a = first.empty() ? 0 : n->w.add_bytes(text(first));
        // The second word depends on the type: a call node has the offset of its function name
        // here, a code node the instance offset of its compile state.
        const u32 b = type == 16 ? n->w.add_bytes(text(second)) : CODE_STATE;
        std::vector<u32> d = {a, b};
        d.insert(d.end(), slots.begin(), slots.end());
        // Two texts and five {type, slot} pairs make 12 words. Pairs that were not given become
        // zero, which means untyped.
        d.resize(12, 0);
        FlowWriter::append_lists(d, {{FlowWriter::entry(1, 0)}});
        n->node = n->w.add_node(type, d);
        n->w.add_node(RECORDER_TYPE);
        n->f = std::make_unique<FlowInstance>(n->w.build());
        n->c = n->f->context(&world->flow_environment);
        return n;
    }

    // A `Script Callback` node calling the method, its unit in SLOT_A.
    std::unique_ptr<Node> callback(const char *method) {
        auto n = std::make_unique<Node>();
        n->w.image.resize(INSTANCE);
        std::vector<u32> d = {n->w.add_bytes(text(method)), SLOT_A};
        FlowWriter::append_lists(d, {{FlowWriter::entry(1, 0)}});
        n->node = n->w.add_node(5, d);
        n->w.add_node(RECORDER_TYPE);
        n->f = std::make_unique<FlowInstance>(n->w.build());
        n->c = n->f->context(&world->flow_environment);
        return n;
    }

    // Nothing is loaded again. Raising the type's change count under the resource lock is enough
    // to make nodes treat what they cached as outdated.
    void reload_lua() {
        ScopedLock l(resources.lock);
        ++resources.find_type(IdString64("lua").id())->change_count;
    }

    // Created and freed by the fixture; the world only borrows it.
    LuaEnvironment *lua;
    std::vector<std::string> errors;
    // The node that Lua's run_nested() runs; set it before any script calls that function.
    std::unique_ptr<Node> nested;
};

TEST_F(FlowScriptNodes, PortsRunTheirFunctionsAndTheResultTablePicksTheEvents) {
    ASSERT_EQ(
        run("calls = {} "
            "function plain(args, state) "
            "  calls[#calls + 1] = tostring(args.x) .. ' ' .. tostring(args.unset) .. ' ' .. type(state) end "
            "Game = {hit = function(args) "
            "  return {out = false, hit = true, value = args.x * 2, name = 'n' .. args.s, ghost = 1} end}"),
        "");
    Script s;
    s.ports = {{0, "plain"}, {1, "Game", "hit"}};
    s.arguments = {{FLOAT, SLOT_A, "x"}, {FLOAT, NC, "unset"}, {STRING, TEXT_A, "s"}};
    s.results = {{FLOAT, SLOT_B, "value"}, {STRING, TEXT_B, "name"}, {FLOAT, NC, "ghost"}};
    s.events = {"out", "hit"};
    auto n = script(s);
    n->set(SLOT_A, 1.5f);
    n->set_text(TEXT_A, "abc");

    n->run(0xFFFF); // counts as port 0; nothing returned: "out" alone
    EXPECT_EQ(eval("calls[1]"), "1.5 nil userdata");
    EXPECT_EQ(fired(), std::vector<u32>{0});

    // The returned table decides: `out = false` holds back the default event and `hit = true`
    // fires event 1. The value is 1.5 * 2 = 3, the name is "n" joined to "abc", and `ghost` has no
    // slot to go to.
    fired().clear();
    n->run(1);
    EXPECT_EQ(fired(), std::vector<u32>{1});
    EXPECT_EQ(n->get<float>(SLOT_B), 3.0f);
    EXPECT_EQ(n->text(TEXT_B), "nabc");

    fired().clear();
    n->run(2); // past the ports
    EXPECT_TRUE(fired().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(FlowScriptNodes, ErrorsAndUnreadableResultsAreReportedAndOutStillFires) {
    ASSERT_EQ(run("function fail() error('boom') end "
                  "function wrong() return {v = {}, hit = true} end"),
              "");
    Script s;
    s.ports = {{0, "fail"}, {0, "wrong"}};
    s.results = {{VECTOR3, SLOT_B, "v"}};
    s.events = {"out", "hit"};
    auto n = script(s);
    n->run(0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("boom"), std::string::npos);
    n->run(1); // a table where a Vector3 goes: reported, the default events fire
    EXPECT_EQ(errors.size(), 2u);
    // The second 0 matters: `wrong` also returned `hit = true`, but a result that cannot be read
    // discards the event choice too.
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));
}

TEST_F(FlowScriptNodes, CodePortsAreBuiltOnceAndAgainAfterLuaReloads) {
    Script s;
    // The outer chunk counts builds and the function it returns counts runs, so the two numbers
    // tell caching from calling.
    s.ports = {{2, "built = (built or 0) + 1 return function() runs = (runs or 0) + 1 end"}};
    auto n = script(s);
    n->run(0);
    n->run(0);
    EXPECT_EQ(eval("built .. ' ' .. runs"), "1 2");
    // The next run must build the function anew, taking the counts from 1 and 2 to 2 and 3.
    reload_lua();
    n->run(0);
    EXPECT_EQ(eval("built .. ' ' .. runs"), "2 3");
}

TEST_F(FlowScriptNodes, CustomTablesAndTheSwitchRefusePorts) {
    ASSERT_EQ(
        run("ran = '' function global() ran = ran .. 'g' end "
            "Game = {f = function() ran = ran .. 't' end} Other = {f = function() ran = ran .. 'o' end}"),
        "");
    Script s;
    s.ports = {
        {0, "global"}, {1, "Game", "f"}, {2, "return function() ran = ran .. 'c' end"}, {1, "Other", "f"}};
    struct Case {
        const char *what;
        bool enabled;
        const char *table; // the one custom table, or none
        const char *ran;
        bool logged;
    } cases[] = {
        {"one custom table: only its port runs", true, "Game", "t", false},
        {"switch off: code is refused, functions run", false, nullptr, "gto", true},
    };
    for (const Case &c : cases) {
        // Without this reset the custom table added by the first case would still be in force in
        // the second.
        flow_security_options::reset();
        flow_security_options::script_nodes_enabled = c.enabled;
        if (c.table) flow_security_options::add_custom_script_table(IdString64(c.table));
        ASSERT_EQ(run("ran = ''"), "");
        // A fresh node per case, so that no port result cached under the previous options is
        // reused.
        auto n = script(s);
        CapturedLog log;
        // The second round shows that a refused port stays refused and that its message is not
        // repeated. Expected letters therefore appear twice, in port order: "gto" becomes
        // "gtogto".
        for (int twice = 0; twice < 2; ++twice)
            for (u32 port = 0; port < 4; ++port)
                n->run(port);
        EXPECT_EQ(eval("ran"), std::string(c.ran) + c.ran) << c.what;
        const size_t first = log.text.find("turned off by the security options");
        EXPECT_EQ(first != std::string::npos, c.logged) << c.what << log.text;
        if (c.logged) {
            EXPECT_EQ(log.text.find("turned off", first + 1), std::string::npos) << "logged once";
        }
    }
}

TEST_F(FlowScriptNodes, PortsThatGiveNoFunctionAreLoggedOnceAndDisabled) {
    ASSERT_EQ(run("Game = {number = 5}"), "");
    struct Case {
        Script::Port port;
        const char *message;
    } cases[] = {
        {{0, "nothing_here"}, "[Flow] Flow Lua reference is not a function: `nothing_here`"},
        {{1, "Game", "number"}, "[Flow] Flow Lua reference is not a function: `Game.number`"},
        {{2, "return 5"}, "[Flow] Flow Lua code did not return a function:\n\nreturn 5"},
    };
    for (const Case &c : cases) {
        Script s;
        s.ports = {c.port};
        auto n = script(s);
        CapturedLog log;
        n->run(0);
        n->run(0);
        const size_t at = log.text.find(c.message);
        EXPECT_NE(at, std::string::npos) << log.text;
        EXPECT_EQ(log.text.find(c.message, at + 1), std::string::npos) << "once: " << log.text;
        // Not even "out" fires here, unlike a function that exists and raises an error.
        EXPECT_TRUE(fired().empty());
    }
}

// The context is the node's while its function runs, and goes back to the caller's after a nested
// node, also one that fails.
TEST_F(FlowScriptNodes, TheCallbackContextHoldsOnlyDuringTheCall) {
    Unit *outer_unit = spawn(unit_resource("outer"));
    Unit *inner_unit = spawn(unit_resource("inner"));
    ASSERT_EQ(run("seen = {} "
                  "function outer() seen[#seen + 1] = context_unit() run_nested() "
                  "  seen[#seen + 1] = context_unit() end "
                  "function inner() seen[#seen + 1] = context_unit() error('inner fails') end"),
              "");
    Script outer_script, inner_script;
    outer_script.ports = {{0, "outer"}};
    inner_script.ports = {{0, "inner"}};
    // Data and instance stay null because script() fills them in; the unit is what tells the two
    // contexts apart.
    flow::FlowContext outer_context = {nullptr, nullptr, &world->flow_environment, outer_unit};
    flow::FlowContext inner_context = {nullptr, nullptr, &world->flow_environment, inner_unit};
    auto outer = script(outer_script, &outer_context);
    nested = script(inner_script, &inner_context);
    EXPECT_EQ(flow::callback_context(), nullptr);
    outer->run(0);
    EXPECT_EQ(flow::callback_context(), nullptr);
    const std::string o = std::to_string(outer_unit->reference), i = std::to_string(inner_unit->reference);
    // The third entry is the outer unit again: the inner function's error must neither leave its
    // context behind nor stop the outer function. Just that one error is reported.
    EXPECT_EQ(eval("table.concat(seen, ' ')"), o + " " + i + " " + o);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FlowScriptNodes, CallAndCodeNodesPassTheirTypedSlotsUpToTheLastTyped) {
    // select('#', ...) counts nil arguments as well, so it shows that the untyped middle slot is
    // passed and the untyped slots after the last typed one are not.
    ASSERT_EQ(run("function record(...) count = select('#', ...) a, b, c = ... end"), "");
    // Slots 0 and 2 typed, slot 1 not: three arguments, the middle nil.
    const std::vector<u32> slots = {FLOAT, SLOT_A, 0, 0, STRING, TEXT_A};
    auto call = typed(16, "", "record", slots);
    call->set(SLOT_A, 2.0f);
    call->set_text(TEXT_A, "t");
    call->run();
    EXPECT_EQ(eval("count .. ' ' .. a .. ' ' .. tostring(b) .. ' ' .. c"), "3 2 nil t");
    EXPECT_EQ(fired(), std::vector<u32>{0});

    // Here the code itself is the function: the slots arrive as the chunk's own varargs.
    auto code = typed(18, "count = select('#', ...) a, b, c = ...", "", slots);
    code->set(SLOT_A, 4.0f);
    code->set_text(TEXT_A, "u");
    code->run();
    EXPECT_EQ(eval("count .. ' ' .. a .. ' ' .. tostring(b) .. ' ' .. c"), "3 4 nil u");
    // fired() is not cleared in between, so it grows by one entry per node run.
    EXPECT_EQ(fired(), (std::vector<u32>{0, 0}));

    // A missing function is logged on "Lua" and the list still fires.
    CapturedLog log;
    auto missing = typed(16, "Nowhere", "f", {});
    missing->run();
    EXPECT_TRUE(log.contains("[Lua] Global table not found: `Nowhere`")) << log.text;
    EXPECT_EQ(fired().size(), 3u);
}

TEST_F(FlowScriptNodes, CodeThatDoesNotCompileIsReportedOnceAndNeverFires) {
    auto code = typed(18, "this is not lua", "", {});
    code->run();
    code->run();
    EXPECT_EQ(errors.size(), 1u);
    // The -1 keeps the second run from compiling again, hence a single error for two runs.
    EXPECT_EQ(code->get<i32>(CODE_STATE), -1);
    EXPECT_TRUE(fired().empty());
}

TEST_F(FlowScriptNodes, ScriptCallbacksCallTheWorldsObjectWithTheUnit) {
    Unit *unit = spawn(unit_resource("u"));
    // `got` becomes the unit only if the method also received the callbacks table as self;
    // otherwise it would be false and its type "boolean".
    ASSERT_EQ(run("got = nil callbacks = {hello = function(self, u) got = (self == callbacks) and u end}"),
              "");
    lua_getglobal(lua->L, "callbacks");
    // luaL_ref pops the table and keeps it in the registry under a number, which the world uses to
    // find its callback object.
    world->flow_callback_reference = luaL_ref(lua->L, LUA_REGISTRYINDEX);
    auto n = callback("hello");
    n->set(SLOT_A, unit->reference);
    n->run();
    EXPECT_EQ(eval("type(got)"), "userdata");
    EXPECT_EQ(fired(), std::vector<u32>{0});

    // The failed lookup also holds back the out list, so the count stays at the one from the first
    // run.
    n->set(SLOT_A, u32(UNIT_REFERENCE_NONE));
    n->run();
    EXPECT_EQ(fired().size(), 1u) << "a unit that does not resolve does nothing";
    // Released while the Lua state is still open; LUA_NOREF then leaves the world without a stale
    // registry number.
    luaL_unref(lua->L, LUA_REGISTRYINDEX, world->flow_callback_reference);
    world->flow_callback_reference = LUA_NOREF;
}

TEST_F(FlowScriptNodes, WithTheSwitchOffCallCodeAndCallbackNodesDoNothing) {
    Unit *unit = spawn(unit_resource("u"));
    ASSERT_EQ(run("calls = 0 function f() calls = calls + 1 end callbacks = {f = f}"), "");
    lua_getglobal(lua->L, "callbacks");
    world->flow_callback_reference = luaL_ref(lua->L, LUA_REGISTRYINDEX);
    // For these three node types the switch stops everything, calls to named functions included,
    // whereas a type 17 node still runs its named functions and loses just its code ports.
    flow_security_options::script_nodes_enabled = 0;
    auto call = typed(16, "", "f", {});
    auto code = typed(18, "calls = calls + 1", "", {});
    auto object = callback("f");
    object->set(SLOT_A, unit->reference);
    call->run();
    code->run();
    object->run();
    EXPECT_EQ(eval("calls"), "0");
    EXPECT_TRUE(fired().empty());
    // The state still has its starting value, so the switch is checked before compilation and not
    // merely before the call.
    EXPECT_EQ(code->get<i32>(CODE_STATE), -2) << "not even compiled";
    luaL_unref(lua->L, LUA_REGISTRYINDEX, world->flow_callback_reference);
    world->flow_callback_reference = LUA_NOREF;
}

} // namespace
} // namespace tarrowen::test
