/*
 * Runs small condition programs, assembled by the writer, through the evaluator and checks the
 * status and value that come back. The fixture fills a function table from the render conditions
 * and hangs it on a scope, which resolves the names that programs call. The tests cover
 * well-formed and malformed programs, conditions that read the global settings and caps, and the
 * order in which linked tables are searched. The global tables must be initialized before the
 * conditions are added, because the entries keep their addresses.
 */
#include "condition_program_writer.h"
#include "engine/renderer/condition_program.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "engine/renderer/shader_conditions.h"
#include "foundation/utility/id_string.h"
#include "render_config_text.h"
#include "support/test_allocator.h"

#include <string>

namespace tarrowen::test {
namespace {

using P = ConditionProgramWriter;

u32 id(const char *name) {
    return IdString32(name).id();
}

struct Outcome {
    u32 status, value;
    bool operator==(const Outcome &o) const { return status == o.status && value == o.value; }
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Outcome; elsewhere a failure would print raw bytes.
void PrintTo(const Outcome &o, std::ostream *out) {
    *out << "status " << o.status << " value " << o.value;
}

class ConditionProgramTest : public WithRenderConfig {
protected:
    ConditionProgramTest() {
        render_globals::init(allocator);
        shader_conditions::add_render_conditions(entries);
        // The table points at the array's storage, so all entries must be added before this line.
        table = {entries.data(), entries.size(), nullptr};
        // The scope refers to the table member, so a later change such as setting table.next is
        // seen by the next lookup.
        scope = {&table, &scope_data};
    }
    ~ConditionProgramTest() override {
        entries.set_capacity(0);
        render_globals::shutdown();
    }

    Outcome run(const std::vector<u8> &program) {
        u32 stack[ConditionProgram::STACK_SIZE];
        const u64 r = ConditionProgram::evaluate(program.data(), u32(program.size()), stack, scope);
        return {ConditionProgram::status(r), ConditionProgram::value(r)};
    }

    TestAllocator allocator;
    Array<ConditionFunctionEntry> entries{allocator};
    ConditionFunctionTable table;
    int scope_data = 0;
    ConditionScope scope;
};

TEST_F(ConditionProgramTest, ProgramsRunAsTheirInstructionsSay) {
    // Has no END and pops nothing, so each push takes another slot until the stack refuses one.
    P thirty_three;
    for (u32 i = 0; i < 33; ++i)
        thirty_three.push(i);
    P version2;
    version2.version = 2;
    P pool;
    // 0xABCDE needs 20 bits and an instruction has 16, so the value has to travel through the
    // pool.
    pool.push_constant(0xABCDE).end();

    // Jump targets are absolute instruction indices. With push(0), jump_if_false(3), push(7), end,
    // the target 3 is the end, so the 7 is skipped and the kept 0 is the answer; with push(1) the
    // 7 on top wins. A target equal to the instruction count, as in "jump to the end", finishes
    // the program normally.
    struct Case {
        const char *what;
        std::vector<u8> program;
        u32 status, value;
    } cases[] = {
        {"version 2", version2.push(1).end().bytes(), ConditionProgram::UNSUPPORTED_VERSION, 2},
        {"push, end", P().push(1).end().bytes(), 0, 1},
        {"runs past the last instruction", P().push(4).bytes(), 0, 4},
        {"5 > 3", P().push(5).push(3).compare(2).bytes(), 0, 1},
        {"not (5 > 3)", P().push(5).push(3).compare(2).compare(0).bytes(), 0, 0},
        {"3 <= 3", P().push(3).push(3).compare(3).bytes(), 0, 1},
        {"unknown comparison", P().push(3).push(3).compare(9).bytes(), 0, 0},
        {"1 and 0", P().push(1).push(0).compare(7).bytes(), 0, 0},
        {"1 or 0", P().push(1).push(0).compare(8).bytes(), 0, 1},
        {"33 pushes", thirty_three.bytes(), ConditionProgram::STACK_FULL, 0},
        {"unknown name", P().push_constant(id("nobody")).call(0).bytes(), ConditionProgram::UNKNOWN_FUNCTION,
         id("nobody")},
        {"render_setting without arguments", P().push_constant(id("render_setting")).call(0).end().bytes(), 0,
         1},
        {"jump_if_false on 1 falls through", P().push(1).jump_if_false(3).push(7).end().bytes(), 0, 7},
        {"jump_if_false on 0 jumps and keeps the 0", P().push(0).jump_if_false(3).push(7).end().bytes(), 0,
         0},
        {"jump to the end", P().push(0).jump_if_false(2).bytes(), 0, 0},
        {"constant pool", pool.bytes(), 0, 0xABCDE},
        {"opcodes 5-7 do nothing", P().push(2).op(P::Op(5), 1).op(P::Op(7), 1).end().bytes(), 0, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.program), (Outcome{c.status, c.value})) << c.what;
}

TEST_F(ConditionProgramTest, MalformedProgramsAreRefused) {
    const std::vector<u8> ok = P().push(1).end().bytes();
    std::vector<u8> cut = ok;
    cut.pop_back();
    std::vector<u8> offset_past = ok;
    // On a little-endian machine byte 4 is the low byte of the header's third u16, the instruction
    // offset; 200 lies far behind the end of this short program.
    offset_past[4] = 200;

    // The looping case jumps to itself: target 1 is the jump's own index, and since the jump
    // leaves the 0 on the stack, it would be taken forever unless the evaluator gives up. The jump
    // to 9 differs from the accepted jump to the end in that its program has just three
    // instructions.
    const struct {
        const char *what;
        std::vector<u8> program;
    } cases[] = {
        {"end on an empty stack", P().end().bytes()},
        {"empty program", P().bytes()},
        {"compare with one entry", P().push(1).compare(5).bytes()},
        {"not on an empty stack", P().compare(0).bytes()},
        {"call without a name", P().call(0).bytes()},
        {"call with more arguments than entries",
         P().push(1).push_constant(id("render_setting")).call(3).bytes()},
        {"jump_if_false on an empty stack", P().jump_if_false(0).bytes()},
        {"jump past the instructions", P().push(0).jump_if_false(9).end().bytes()},
        {"constant past the pool", P().op(P::Op::PUSH, 0, false).end().bytes()},
        {"instructions past the program", cut},
        {"instruction offset past the program", offset_past},
        {"header cut short", std::vector<u8>(ok.begin(), ok.begin() + 6)},
        {"a loop that never stops", P().push(0).jump_if_false(1).bytes()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.program), (Outcome{ConditionProgram::MALFORMED, 0})) << c.what;
}

TEST_F(ConditionProgramTest, RenderConditionsReadTheGlobalTables) {
    ConfigText config(
        "s = { on = true, off = false, level = 2.7, negative = -1.5, quality = \"high\", list = [1],"
        "      echo = \"render_setting_equal\" }"
        "c = { cap = true, echo = \"render_cap_equal\" }");
    // The function entries hold the addresses of these global tables, so values loaded after the
    // fixture was built are still the ones the conditions read.
    render_settings::load(render_globals::settings(), config["s"]);
    render_settings::load(render_globals::caps(), config["c"]);

    // Pushes the arguments first and the name last, because CALL takes the name from the top of
    // the stack and its arguments from below it. Everything goes through the constant pool, since
    // ids are 32 bits wide.
    auto call = [&](const char *name, std::vector<u32> arguments) {
        P p;
        for (u32 a : arguments)
            p.push_constant(a);
        p.push_constant(id(name)).call(u32(arguments.size())).end();
        return run(p.bytes());
    };
    // render_setting holds when each named setting does, so "on" with "off" gives 0.
    // render_setting_equal compares numbers after dropping the fraction: 2.7 equals 2 and not 3,
    // and -1.5 becomes -1, which is 0xFFFFFFFF as a u32.
    struct Case {
        const char *name;
        std::vector<u32> arguments;
        u32 value;
    } cases[] = {
        {"render_setting", {id("on")}, 1},
        {"render_setting", {id("on"), id("off")}, 0},
        {"render_setting", {id("missing")}, 0},
        {"render_setting", {id("level")}, 0}, // only a true bool holds
        {"render_setting", {id("quality")}, 0},
        {"render_setting", {id("cap")}, 0},
        {"render_cap", {id("cap")}, 1},
        {"render_setting_equal", {id("level"), 2}, 1},
        {"render_setting_equal", {id("level"), 3}, 0},
        {"render_setting_equal", {id("negative"), 0xFFFFFFFF}, 1},
        {"render_setting_equal", {id("quality"), id("high")}, 1},
        {"render_setting_equal", {id("quality"), id("low")}, 0},
        {"render_setting_equal", {id("on"), 1}, 0},   // bools compare false
        {"render_setting_equal", {id("list"), 1}, 0}, // and arrays too
        {"render_setting_equal", {id("missing"), 0}, 0},
        {"render_cap_equal", {id("cap"), 1}, 0},
        // Below two arguments the answer is 0. The stack slot past a lone argument still holds the
        // function's name, which "echo" equals: reading it would answer 1.
        {"render_setting_equal", {id("echo")}, 0},
        {"render_cap_equal", {id("echo")}, 0},
        {"render_setting_equal", {}, 0},
        {"on_profile", {id("D3D_SM_5_0")}, 0},
        {"on_profile", {}, 0},
    };
    for (const Case &c : cases) {
        const Outcome o = call(c.name, c.arguments);
        EXPECT_EQ(o.status, 0u) << c.name;
        EXPECT_EQ(o.value, c.value) << c.name << " " << (c.arguments.empty() ? 0 : c.arguments[0]);
    }

    // Has to come after the table above, whose on_profile case for D3D_SM_5_0 expects 0.
    render_globals::shader_profiles().push_back(2);
    EXPECT_EQ(call("on_profile", {id("D3D_SM_4_0"), id("D3D_SM_5_0")}).value, 1u);
}

u32 count_arguments(const u32 *, u32 count, void *) {
    return count;
}

TEST_F(ConditionProgramTest, ScopesListTheirSetsInOrderAndDefinedGetsTheScopeData) {
    auto names = [](const Array<ConditionFunctionEntry> &list) {
        std::vector<u32> out;
        for (const ConditionFunctionEntry &e : list)
            out.push_back(e.name);
        return out;
    };
    EXPECT_EQ(names(entries), (std::vector<u32>{id("render_setting"), id("render_setting_equal"),
                                                id("render_cap"), id("render_cap_equal"), id("on_profile")}));
    EXPECT_EQ(entries[0].user_data, &render_globals::settings());
    EXPECT_EQ(entries[2].user_data, &render_globals::caps());
    EXPECT_EQ(entries[4].user_data, &render_globals::shader_profiles());

    Array<ConditionFunctionEntry> caps(allocator);
    int marker = 0;
    // This entry is added first yet expected last: add_cap_conditions puts its own entries in
    // front of what the array already holds.
    caps.push_back({id("material_thing"), count_arguments, &marker});
    shader_conditions::add_cap_conditions(caps);
    EXPECT_EQ(names(caps), (std::vector<u32>{id("render_cap"), id("render_cap_equal"), id("on_profile"),
                                             id("material_thing")}));

    // A second node behind the first; "defined" answers with the scope's data.
    int entry_data = 0;
    const ConditionFunctionEntry extra[] = {{id("defined"), count_arguments, &entry_data},
                                            {id("render_setting"), count_arguments, &entry_data}};
    const ConditionFunctionTable second = {extra, 2, nullptr};
    table.next = &second;
    const ConditionScope::Found defined = scope.lookup(id("defined"));
    EXPECT_EQ(defined.function, &count_arguments);
    EXPECT_EQ(defined.user_data, &scope_data);
    // Both nodes have an entry for render_setting, and the first node wins.
    EXPECT_EQ(scope.lookup(id("render_setting")).function, &shader_conditions::setting_is_true);
    EXPECT_EQ(scope.lookup(id("none")).function, nullptr);
    EXPECT_EQ(run(P().push(1).push(2).push_constant(id("defined")).call(2).end().bytes()), (Outcome{0, 2}));
    caps.set_capacity(0);
}

} // namespace
} // namespace tarrowen::test
