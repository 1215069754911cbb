// The Flow source form: every node kind writes the node data the engine's node of its type reads,
// links wire out lists to in-ports and outputs to inputs, and mistakes fail with their file and line.
#include "application/flow/flow_data.h"
#include "application/flow/flow_data_check.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_shapes.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "game_data/flow_node_kinds.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"
#include "game_data/level_flow_parts.h"
#include "game_data/source_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace tarrowen::test {
using namespace game_data;
namespace {

using game_data::FlowNodeField;
using game_data::FlowNodeKind;

// Keeps the memory globals up for the whole suite; the engine's block check below takes its
// allocator from them.
class FlowGraphSourceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

// Bytes that a value of the given type letter takes: 12 for `v` is three 4-byte words, 16 for `q`
// is four. A letter not listed counts as one 4-byte word, so a new type of another size has to be
// added here, or the comparison with the engine's slot sizes goes wrong for it.
u32 value_size(char type) {
    switch (type) {
    case 'v':
        return 12;
    case 'q':
        return 16;
    case 's':
        return flow::STRING_FIELD_SIZE;
    case 'i':
    case 'a':
    case 'm':
    case 'c':
    case 'l':
    case 'h':
    case 't':
        return 8;
    default:
        return 4;
    }
}

// The value bytes of each fixed word the kind writes (0 for constants and unread words), and its lists.
std::vector<u32> word_sizes(const FlowNodeKind &kind, u32 &lists) {
    // An entry's position is the word's number in the node data. Each role therefore has to push
    // exactly as many entries as the writer puts words there, in field order: one too many shifts
    // all that follow.
    std::vector<u32> words;
    lists = 0;
    for (const FlowNodeField &f : game_data::flow_node_fields(kind)) {
        switch (f.role) {
        case '!':
            ++lists;
            break;
        // Adds neither a word nor a list to the node data.
        case '%':
            break;
        case '=':
            words.insert(words.end(), game_data::flow_constant_words(f.type), 0);
            break;
        case '_':
            words.push_back(0);
            break;
        case '*':
            words.insert(words.end(), {0, 0}); // a type and a slot of that type
            break;
        case '&':
            words.insert(words.end(), 8, 0); // the binding's counts and tables
            break;
        case '?':
            words.push_back(0); // as `type` says
            break;
        case '^':
            words.push_back(f.start);
            break;
        case '>':
            // An output has a word of its own only when `at` is all ones; otherwise nothing is
            // pushed, which keeps the count of words right.
            if (f.at == ~0u) words.push_back(value_size(f.type));
            break;
        default:
            words.push_back(value_size(f.type));
        }
    }
    return words;
}

TEST_F(FlowGraphSourceTest, EveryKindWritesTheWordsAndSlotSizesItsEngineNodeReads) {
    // Both sets live across the whole loop: when two kinds share a name or a type number, the
    // second insert returns false and the check fails.
    std::set<std::string> names;
    std::set<u32> types;
    for (const FlowNodeKind &kind : game_data::flow_node_kinds()) {
        SCOPED_TRACE(kind.name);
        EXPECT_TRUE(names.insert(kind.name).second);
        EXPECT_TRUE(types.insert(kind.type).second);
        EXPECT_LT(kind.type, flow::NODE_TYPE_COUNT);
        // A field with one of these names would clash with the members that give each node its own
        // name and kind.
        for (const FlowNodeField &f : game_data::flow_node_fields(kind))
            EXPECT_TRUE(f.name != "name" && f.name != "kind") << "a member of every node";
        flow::NodeShape shape;
        if (!flow::node_shape(kind.type, shape)) continue; // the block check below reaches it
        u32 lists;
        const std::vector<u32> words = word_sizes(kind, lists);
        // Has to stop on a mismatch, because the loop below indexes both vectors up to
        // `shape.words`.
        ASSERT_EQ(words.size(), shape.words);
        EXPECT_EQ(lists, shape.list_count);
        // Each slot is a pair of word number and size in bytes. Words without a slot, or with a
        // size of 0, stay 0 here, and `word_sizes` must have 0 in the same places.
        std::vector<u32> engine(shape.words, 0);
        for (const auto &slot : shape.slots)
            if (slot[1]) engine[slot[0]] = slot[1];
        for (u32 w = 0; w < shape.words; ++w) {
            SCOPED_TRACE("word " + std::to_string(w));
            // Bools, units and counters take a word where the engine reads a byte of them.
            if (engine[w] == 1)
                EXPECT_EQ(words[w], 4u);
            else
                EXPECT_EQ(words[w], engine[w]);
        }
    }
}

// The members a node of the kind cannot do without.
std::string required_members(const FlowNodeKind &kind, size_t i) {
    // Builds source text from the kind's field table, with a space before each member so that the
    // result can be appended to a node's text. The index `i` goes into the names, giving `e7` for
    // the eighth kind, so that different nodes of one flow give different names.
    std::string members;
    for (const FlowNodeField &f : game_data::flow_node_fields(kind)) {
        if (f.role == '%' && f.name == "volume")
            members += " volume = { box = [1, 1, 1] shape = \"trigger\" }";
        else if (f.role == '%')
            members += " " + f.name + " = \"e" + std::to_string(i) + "\"";
        // Gives a script node a plain and a dotted function name, and an input and an output of
        // its own, so that ports declared in the source are built too.
        if (f.role == '$')
            members += " functions = [\"f\", \"t.g\"] inputs = { x = \"float\" } outputs = { y = \"bool\" }";
        // Constants of other types are left out, so a node has to compile without them.
        if (f.role == '=' && (f.type == 'T' || f.type == 'h')) members += " " + f.name + " = \"f\"";
        // Several fields can take their type from the one `type` member, so it is added once. The
        // spaces in the search keep it from matching the end of a longer member name.
        if (f.role == '?' && members.find(" type = ") == std::string::npos) members += " type = \"string\"";
    }
    return members;
}

// The engine's check walks what events and lists reach: one event names every node, so each node
// of each kind is checked against its own rules (slots in the instance, records, out lists).
TEST_F(FlowGraphSourceTest, AFlowOfEveryKindPassesTheEnginesBlockCheck) {
    const std::vector<FlowNodeKind> &kinds = game_data::flow_node_kinds();
    std::string text = "flow = { nodes = [\n";
    // One node for each kind, named n0, n1 and so on, with no links between them.
    for (size_t i = 0; i < kinds.size(); ++i)
        text += "{ name = \"n" + std::to_string(i) + "\" kind = \"" + kinds[i].name + "\"" +
                required_members(kinds[i], i) + " }\n";
    text += "] }\n";
    // A level's, which also takes the level's nodes.
    const game_data::SourceFile source("levels/every.level", text);
    FlowWriter flow;
    game_data::LevelFlowParts level;
    // The offset that comes back is where further slots can be placed, behind those the graph
    // took. Passing `level` lets the graph hold the kinds that a unit's flow would refuse.
    u32 slot = game_data::add_flow_graph(source, source.root().get("flow"), flow, 32, nullptr, &level);
    EXPECT_EQ(level.unit_flows.size() + level.volumes.size(), 2u);
    // Collected before the event node is added, so the list names the graph's nodes but not the
    // event node itself.
    std::vector<u32> all;
    for (u32 n = 0; n < flow.nodes.size(); ++n)
        all.push_back(FlowWriter::entry(n));
    // Adds a node with a single out list that holds all the entries. Its own slot is at `slot`, so
    // the offset moves on by 4 before the image is sized.
    const u32 go = flow.add_event_node(slot, {all});
    slot += 4;
    // The new event goes in at the front whatever its id is; the sort then puts the pairs in order
    // of event id.
    flow.events.insert(flow.events.begin(), {IdString32("go").id(), FlowWriter::entry(go)});
    std::sort(flow.events.begin(), flow.events.end());
    // Rounds the image up to a multiple of 16 with zero bytes: an offset of 100 is 104 after the
    // event node, and (104 + 15) & ~15 = 112. This comes before `build`, so that the block is made
    // from an image with room for the added slot.
    flow.image.resize((slot + 15) & ~15u, 0);
    const std::vector<u8> block = flow.build();
    const char *fault =
        flow::check_flow_data(block.data(), block.size(), memory_globals::default_allocator());
    EXPECT_EQ(fault, nullptr) << fault;
    EXPECT_EQ(flow.input_lists[0].size() + flow.input_lists[1].size() + flow.input_lists[2].size(), 3u);
}

// The engine's lookup of a field's word, at run time: the node functions make it at compile time.
u32 engine_word(const char *fields, const std::string &name) {
    // Stays all ones when no field of that name takes a word, and the caller's check against the
    // size of the node data then fails.
    u32 out = ~0u;
    flow::layout::each_field(fields, [&](const flow::layout::Field &f, u32 word, u32) {
        // A field without words is passed over even if its name matches, as it has no place in the
        // node data. Returning false goes on to the next field, true ends the search.
        if (f.name != name || !f.words) return false;
        out = word;
        return true;
    });
    return out;
}

// The writer puts each number input where the engine's node functions look for it by name, and its
// out lists after the words the engine counts for the kind.
TEST_F(FlowGraphSourceTest, EveryKindsFieldsStandWhereTheEnginesLookupsFindThem) {
    const std::vector<FlowNodeKind> &kinds = game_data::flow_node_kinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        const FlowNodeKind &kind = kinds[i];
        SCOPED_TRACE(kind.name);
        // Each kind is compiled alone in a flow, so its node starts with the members it cannot do
        // without and the numbers are added behind them.
        std::string members = required_members(kind, i);
        std::vector<std::pair<std::string, float>> numbers;
        // Only plain inputs of type `f` are followed to their stored value; the other fields are
        // covered by the size check at the end.
        for (const FlowNodeField &f : game_data::flow_node_fields(kind))
            if (f.role == ' ' && f.type == 'f') {
                // The values differ within a kind, 1.5, 2.5, 3.5 and so on, so that two inputs in
                // swapped places are noticed. They are exact both as floats and in the six
                // decimals `to_string` writes, so the comparison below can ask for equality.
                numbers.push_back({f.name, 1.5f + float(numbers.size())});
                members += " " + f.name + " = " + std::to_string(numbers.back().second);
            }
        const game_data::SourceFile source("levels/one.level", "flow = { nodes = [{ name = \"n\" kind = \"" +
                                                                   std::string(kind.name) + "\"" + members +
                                                                   " }] }\n");
        FlowWriter flow;
        game_data::LevelFlowParts level;
        game_data::add_flow_graph(source, source.root().get("flow"), flow, 32, nullptr, &level);
        ASSERT_EQ(flow.nodes.size(), 1u);
        const std::vector<u32> &data = flow.nodes[0].data;
        for (const auto &[name, value] : numbers) {
            // The word comes from the engine's field text and not from the writer's table, so the
            // two descriptions of a kind are held against each other.
            const u32 word = engine_word(kind.fields, name);
            ASSERT_LT(word, data.size()) << name;
            float stored;
            // The node data holds a byte offset into the image, not the value itself, so reading
            // an input takes two steps. The bytes are copied out because the image is not an array
            // of floats.
            memcpy(&stored, flow.image.data() + data[word], 4);
            EXPECT_EQ(stored, value) << name;
        }
        // Unlinked, each out list is its count alone. A Lua Script's lists are its events ("out").
        const flow::NodeKind engine = {kind.name, kind.type, kind.fields};
        // Each call overwrites both, so after the last field `fixed` is the end of the fixed words
        // and `lists` the number of out lists. A Float Add with its three words a, b and output
        // and no list gives 3 and 0, so its data must be 3 words long.
        u32 fixed = 0, lists = 0;
        flow::layout::each_field(engine.fields, [&](const flow::layout::Field &f, u32 word, u32 list) {
            fixed = word + f.words;
            lists = list + (f.role == '!');
            return false;
        });
        if (std::strchr(kind.fields, '$')) lists = 1;
        EXPECT_EQ(data.size(), fixed + lists);
    }
}

// Nodes are numbered in source order, and the checks use these numbers: spawned 0, height 1, place
// 2, lift 3, gate 4. The links cover events into in-ports, values between data nodes, and values
// into a node that an event runs.
TEST_F(FlowGraphSourceTest, LinksShareTheOutputsSlotRunTheDataNodesReadFirstAndFillOutLists) {
    const game_data::SourceFile source("units/u.unit", R"(flow = {
        nodes = [{ name = "spawned" kind = "Unit Event" event = "unit_spawned" }
                 { name = "height" kind = "Float Add" a = 1.5 b = 0.5 }
                 { name = "place" kind = "Make Vector3" x = 1 }
                 { name = "lift" kind = "Set Local Position" }
                 { name = "gate" kind = "Gate" open = true }]
        links = ["spawned.out -> gate.toggle", "gate.out -> lift.in", "height.output -> place.z",
                 "place.output -> lift.position", "spawned.unit -> lift.unit"]
        variables = { lift = "height.output" free = "place.y" } })");
    FlowWriter flow;
    game_data::add_flow_graph(source, source.root().get("flow"), flow, 32);
    ASSERT_EQ(flow.nodes.size(), 5u);
    const auto &spawned = flow.nodes[0].data, &height = flow.nodes[1].data, &place = flow.nodes[2].data,
               &lift = flow.nodes[3].data, &gate = flow.nodes[4].data;
    // Unit Event {unit slot, list}; Float Add {a, b, output}; Make Vector3 {x, y, z, output};
    // Set Local Position {position, node, teleport, unit, list}; Gate {open, list}.
    EXPECT_EQ(std::vector<u32>(spawned.begin() + 1, spawned.end()),
              (std::vector<u32>{1, FlowWriter::entry(4, 3)}));
    // Word 0 is a slot offset and is skipped; the rest is the out list, its count followed by its
    // entries. In the check above, the entry for the gate carries port 3 because `toggle` is the
    // fourth of its in-ports: enter, open, close, toggle.
    EXPECT_EQ(std::vector<u32>(gate.begin() + 1, gate.end()), (std::vector<u32>{1, FlowWriter::entry(3)}));
    // A link is no copy at run time: `place.z` holds the same slot offset as the output of
    // `height`, so what one node writes the other reads.
    EXPECT_EQ(place[2], height[2]);
    // `teleport` has neither a link nor a member, so it gets no slot.
    EXPECT_EQ(lift[2], flow::NOT_CONNECTED);
    // Scripts find the variables by name: an output's slot, and one of its own for a free input.
    ASSERT_EQ(flow.variables.size(), 2u);
    // The variables stand in order of their ids, not in source order, so the test works out which
    // of the two comes first.
    const bool lift_first = IdString32("lift").id() < IdString32("free").id();
    const FlowWriter::Variable &lift_variable = flow.variables[lift_first ? 0 : 1],
                               &free_variable = flow.variables[lift_first ? 1 : 0];
    EXPECT_EQ(lift_variable.name, IdString32("lift").id());
    EXPECT_EQ(lift_variable.offset, height[2]);
    EXPECT_EQ(lift_variable.type, 5u);
    // With nothing linked or given, `place.y` would be NOT_CONNECTED like `teleport`. Naming it as
    // a variable is what gives it a slot.
    EXPECT_NE(place[1], flow::NOT_CONNECTED);
    EXPECT_EQ(free_variable.offset, place[1]);
    EXPECT_EQ(lift[0], place[3]);
    EXPECT_EQ(lift[3], spawned[0]);
    EXPECT_EQ(lift[1], flow::NOT_CONNECTED);
    float a, b;
    u32 open;
    // Inputs given in the source stand in the image as starting values. The bool is read as a
    // whole u32, so `open = true` must fill its word with exactly 1.
    memcpy(&a, flow.image.data() + height[0], 4);
    memcpy(&b, flow.image.data() + height[1], 4);
    memcpy(&open, flow.image.data() + gate[0], 4);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, 0.5f);
    EXPECT_EQ(open, 1u);
    // The lift reads the vector, which reads the sum: each runs what it reads first.
    const std::vector<u8> block = flow.build();
    // `nested` is a byte offset into the built block, where 0 means that the node has no list, so
    // it is read after `build`. The list is a count followed by that many node numbers.
    auto nested = [&](u32 node) {
        const u32 offset = flow.nodes[node].nested;
        if (!offset) return std::vector<u32>();
        const u32 *list = reinterpret_cast<const u32 *>(block.data() + offset);
        return std::vector<u32>(list + 1, list + 1 + list[0]);
    };
    // Only direct sources are listed: node 3 runs 2, which in turn runs 1, so the sum is ready
    // before the vector is made. The link from `spawned.unit` adds nothing, as that node runs on
    // its event and not because another reads it.
    EXPECT_EQ(nested(3), std::vector<u32>{2});
    EXPECT_EQ(nested(2), std::vector<u32>{1});
    EXPECT_EQ(nested(1), std::vector<u32>());
    ASSERT_EQ(flow.events.size(), 1u);
    EXPECT_EQ(flow.events[0], std::make_pair(IdString32("unit_spawned").id(), FlowWriter::entry(0)));
}

TEST_F(FlowGraphSourceTest, MistakesFailWithTheFileLineAndWhatIsWrong) {
    // Nodes a, b (Float Add), v (Make Vector3), p (Set Local Position), g (Gate), e (External Event).
    const std::string NODES =
        "nodes = [{ name = \"a\" kind = \"Float Add\" } { name = \"b\" kind = \"Float Add\" }\n"
        "{ name = \"v\" kind = \"Make Vector3\" } { name = \"p\" kind = \"Set Local Position\" }\n"
        "{ name = \"g\" kind = \"Gate\" } { name = \"e\" kind = \"External Event\" event = "
        "\"go\" }]\n";
    struct Case {
        std::string text, error;
    };
    // The texts are what stands inside the unit's `flow`, apart from those that begin with
    // `actors`. Some cases also fix the order of the checks: the Subroutine with flow `f` names a
    // flow that the game below does not list, yet the message expected is the one about the port
    // name `enabled`.
    const Case cases[] = {
        {"nodes = [\n{ name = \"a\" kind = \"Float Adder\" }]",
         "line 2: flow node `a` is of kind `Float Adder`, which the engine does not have"},
        {NODES + "links = [\n\"a.sum -> b.a\"]", "line 5: flow link `a.sum -> b.a`: node `a` (Float Add) has "
                                                 "no output or out list `sum` (its outputs "
                                                 "and out lists: output)"},
        {NODES + "links = [\n\"a.output -> v.w\"]",
         "line 5: flow link `a.output -> v.w`: node `v` (Make Vector3) has no input `w` (its inputs and "
         "in-ports: x, y, z)"},
        {NODES + "links = [\n\"a.output -> p.position\"]",
         "line 5: flow link `a.output -> p.position` joins a float output to a Vector3 input"},
        {NODES + "links = [\"a.output -> b.a\"\n\"b.output -> a.b\"]",
         "line 5: flow link `b.output -> a.b` closes a cycle of data nodes (a -> b -> a)"},
        {NODES + "links = [\n\"a.output -> a.b\"]", "closes a cycle of data nodes (a -> a)"},
        {NODES + "links = [\n\"e.out -> a.a\"]", "line 5: flow link `e.out -> a.a`: node `a` (Float Add) "
                                                 "takes no events: it runs when a node reading "
                                                 "its output runs"},
        {NODES + "links = [\n\"e.out -> g.shut\"]",
         "node `g` (Gate) has no in-port `shut` (its in-ports: enter, open, close, toggle)"},
        {NODES + "links = [\n\"a.output -> g.enter\"]", "`a.output` is a value and `g.enter` an in-port: a "
                                                        "value links to an input, an out list to an in-port"},
        {NODES + "links = [\"a.output -> v.x\"\n\"b.output -> v.x\"]",
         "line 5: flow link `b.output -> v.x`: input "
         "`v.x` is given twice"},
        {NODES + "links = [\n\"a.output -> q.x\"]", "names node `q`, which the flow does not have"},
        {NODES + "links = [\n\"a.output v.x\"]",
         "line 5: flow link `a.output v.x` is not of the form \"<node>.<port> -> <node>.<port>\""},
        {NODES + "links = [\n\"a.output -> g.open\"]",
         "line 5: flow link `a.output -> g.open`: node `g` (Gate) keeps "
         "its own `open`, which a link cannot feed"},
        {"nodes = [{ name = \"p\" kind = \"Set Local Position\"\n unit = 3 }]",
         "line 2: node `p` (Set Local Position): `unit` takes a unit, which only a link gives"},
        {"nodes = [{ name = \"a\" kind = \"Float Add\"\n c = 1 }]",
         "line 2: node `a` (Float Add) has an unknown "
         "member `c`"},
        {"nodes = [{ name = \"a\" kind = \"Float Add\" }\n{ name = \"a\" kind = \"Float Add\" }]",
         "line 2: a second flow node is named `a`"},
        {"nodes = [{ name = \"t\" kind = \"Call Lua Function\" function = \"f\"\n arguments = [\"float\"] }]",
         "line 1: node `t` (Call Lua Function) declares `arg1` in `arguments` but neither a link nor a "
         "member "
         "gives it"},
        {"nodes = [{ name = \"t\" kind = \"Call Lua Function\" function = \"f\" arguments = [\n\"light\"] }]",
         "line 2: node `t` (Call Lua Function): argument 1 is no value a script takes"},
        {"nodes = [{ name = \"t\" kind = \"Call Lua Function\" }]",
         "line 1: node `t` (Call Lua Function) has no `function`"},
        {"nodes = [{ name = \"o\" kind = \"Once\"\n count = 1.5 }]",
         "line 2: node `o` (Once): `count` is not a whole number"},
        {"actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }] }] flow = {"
         " nodes = [{ name = \"t\" kind = \"Actor Contact Event\"\n actor = \"lid\" }]",
         "line 2: node `t` (Actor Contact Event) names actor `lid`, which the unit does not have"},
        {"actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }] on_contact_enter "
         "= \"f\" "
         "}] flow = { nodes = [{ name = \"t\" kind = \"Actor Contact Event\"\n actor = \"box\" }]",
         "line 2: node `t` (Actor Contact Event): actor `box`'s contact events already go elsewhere"},
        {"nodes = [{ name = \"u\" kind = \"Unit Event\" }]", "line 1: node `u` (Unit Event) has no `event`"},
        {"nodes = [{ name = \"s\" kind = \"Lua Script\" }]",
         "line 1: node `s` (Lua Script) has no `functions`"},
        {"nodes = [{ name = \"s\" kind = \"Lua Script\" functions = [\"f\"] inputs = {\n x = \"light\" } }]",
         "line 2: node `s` (Lua Script): inputs `x` names no value type a script takes"},
        {"nodes = [{ name = \"s\" kind = \"Subroutine\"\n flow = \"flows/none\" }]",
         "line 2: node `s` (Subroutine) names flow `flows/none`, which the game does not hold"},
        {"nodes = [{ name = \"s\" kind = \"Spawn Unit\" returns = [\n\"spawned\"] }]",
         "line 2: node `s` (Spawn Unit): return 1 is not the name of a new out list"},
        {"nodes = [{ name = \"s\" kind = \"Subroutine\" flow = \"f\" inputs = {\n enabled = \"bool\" } }]",
         "line 2: node `s` (Subroutine): inputs `enabled` takes the name of another port"},
        {NODES + "variables = {\n x = \"a.sum\" }",
         "line 5: flow variable `x`: node `a` (Float Add) has no input or "
         "output `sum`"},
        {"nodes = [{ name = \"l\" kind = \"Get Light Color\" }]\n variables = { x = \"l.light\" }",
         "line 2: flow variable `x` is a light, which a script cannot hold"},
        {"nodes = [{ name = \"c\" kind = \"Compare Values\"\n type = \"number\" }]",
         "line 2: node `c` (Compare Values): `type` is `number`, expected one of float, bool"},
        {"nodes = [{ name = \"s\" kind = \"Spawn Unit\" events = [\"open\",\n \"spawn\"] }]",
         "line 1: node `s` (Spawn Unit) forwards an event named as its own in-port `spawn`"},
        {"nodes = [{ name = \"f\" kind =\n \"Unit Flow\" level_unit = \"door\" }]",
         "line 2: node `f` (Unit Flow) is a level's node: only a level's `flow` holds it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        try {
            // A case starting with the unit's actors closes the flow member itself.
            const bool whole = c.text.rfind("actors", 0) == 0;
            const game_data::SourceFile source("units/u.unit",
                                               whole ? c.text + " }" : "flow = { " + c.text + " }");
            // Holds the names that the unit may refer to. The actor cases need the template
            // `dynamic` to get as far as their flow, while no flow is listed, which is what makes
            // `flows/none` an unknown one.
            game_data::GameIndex game;
            game.actor_templates = {"dynamic"};
            game.shape_templates = {"default"};
            game.physics_materials = {"default"};
            // The result is dropped, as each case is expected to throw. Compiling as a unit is
            // also what makes the last case fail, since its kind belongs to a level.
            game_data::compile_unit(source, game);
        } catch (const game_data::SourceError &e) {
            error = e.message;
        }
        // The message has to begin with the path and a line number, which the search below would
        // not show for cases that leave the path out. If nothing was thrown, `error` is empty and
        // both checks fail.
        EXPECT_EQ(error.rfind("units/u.unit: line ", 0), 0u) << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

} // namespace
} // namespace tarrowen::test
