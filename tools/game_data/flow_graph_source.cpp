// The Flow a `flow` member makes: nodes of the engine's kinds by name, and links between their ports.
//   flow = { nodes = [{ name = "spawned" kind = "Unit Event" event = "unit_spawned" }
//                     { name = "lift" kind = "Set Local Position" position = [0, 0, 2] }]
//            links = ["spawned.out -> lift.in", "spawned.unit -> lift.unit"] }
// A node's members other than name and kind give its inputs' values and its constants; a link runs
// from an out list to an in-port (an event), or from an output to an input of the same value type
// (the input reads the output's slot, and a data node whose output is read runs first). `variables`
// names ports for scripts; a `.flow` file holds a graph alone, a subroutine's.

#include "application/flow/flow_node_kinds.h"
#include "foundation/utility/id_string.h"
#include "game_data/flow_node_kinds.h"
#include "game_data/flow_writer.h"
#include "game_data/game_sources.h"
#include "game_data/level_flow_parts.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace game_data {

using namespace tarrowen;

namespace {

// Shared limits and markers. NODE_LIMIT is a count, so node indices end at 65535. TEXT_LIMIT
// leaves one of a string slot's 128 bytes for the terminator. NOT_CONNECTED and BOUND must stay
// different values: the first is a slot that was never assigned, the second a way of writing a
// field.
enum : u32 {
    NOT_CONNECTED = 0xFFFFFFFF,
    NODE_LIMIT = 65536,
    TEXT_LIMIT = 127,
    ARGUMENT_SLOTS = 5,
    BOUND = 0xFFFFFFFE, // a field's `at`: a port bound to a variable of the other flow, no word of its own
    NO_RETURN = 0xFFFF, // an out port map's value for the lists no return fires
    MAX_IN_PORTS = 0xFFFE,
    MAX_SCRIPT_TYPE = 11,    // the value types scripts take
    MAX_SCRIPT_RECORDS = 32, // a Lua Script's arguments, and its results and events together
};

// One row per type a port can carry. `letter` is how field tables and slots refer to it, `name` is
// how a source file spells it, `size` is the slot's bytes, and `code` is the word written beside
// the slot in variables, arguments and script records.
struct ValueType {
    char letter;
    const char *name;
    u32 size, code;
};
// The codes follow no order here, but the script checks compare them: codes up to 11 are values a
// script takes, so light (12), mesh (13) and material (14) are kept from scripts. A new type's
// code decides which side it falls on.
const ValueType VALUE_TYPES[] = {
    {'f', "float", 4, 5},       {'b', "bool", 4, 6},      {'n', "integer", 4, 10}, {'v', "Vector3", 12, 4},
    {'q', "quaternion", 16, 9}, {'s', "string", 128, 7},  {'i', "id", 8, 8},       {'u', "unit", 4, 1},
    {'a', "actor", 8, 2},       {'m', "mover", 8, 3},     {'c', "camera", 8, 11},  {'l', "light", 8, 12},
    {'h', "mesh", 8, 13},       {'t', "material", 8, 14},
};
// Returns null for an unknown letter, including 0. Callers dereference the result without a test,
// so they must pass a letter that came from this table or from a field already known to have a
// type.
const ValueType *value_type(char letter) {
    for (const ValueType &t : VALUE_TYPES)
        if (t.letter == letter) return &t;
    return nullptr;
}

using Field = FlowNodeField;

// Splits on spaces. The terminator also ends a word, so the last one is pushed before the loop
// breaks. Runs of spaces give no empty words: "start  stop" becomes two words, and an empty text
// becomes an empty list.
std::vector<std::string> words_of(const char *text) {
    std::vector<std::string> out;
    std::string word;
    for (const char *c = text;; ++c) {
        if (*c == ' ' || !*c) {
            if (!word.empty()) out.push_back(word);
            word.clear();
            if (!*c) break;
        } else {
            word += *c;
        }
    }
    return out;
}

// Used in error messages, where an empty list reads as "none" instead of leaving a gap in the
// sentence.
std::string joined(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "none" : out;
}

// The rotation rows (the axes) of a quaternion, as the engine's poses hold them.
void rotation_rows(const std::array<float, 4> &q, float rows[3][3]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    // Dividing by the squared length makes the result a pure rotation for a quaternion of any
    // length. At length zero the scale is 1 and all products are 0, which leaves the identity. For
    // a quarter turn about z, (0, 0, 0.7071, 0.7071), the scale is 2 and the rows come out as
    // about (0, 1, 0), (-1, 0, 0), (0, 0, 1).
    const float n = x * x + y * y + z * z + w * w, s = n > 0 ? 2.0f / n : 1.0f;
    const float r[3][3] = {{1 - s * (y * y + z * z), s * (x * y + z * w), s * (x * z - y * w)},
                           {s * (x * y - z * w), 1 - s * (x * x + z * z), s * (y * z + x * w)},
                           {s * (x * z + y * w), s * (y * z - x * w), 1 - s * (x * x + y * y)}};
    memcpy(rows, r, sizeof r);
}

// A node between reading and writing. `fields`, `slots`, `lists` and `linked` run in parallel and
// share one index, so fields may be added or moved only before the other three are sized at the
// end of `read_node`.
struct GraphNode {
    std::string name;
    const FlowNodeKind *kind;
    // Each field's role decides how it is handled: ' ' an input, '?' an input of the `type`
    // member's type, '*' a typed argument, '>' an output, '~' a state with a start value, '!' an
    // out list, '^' a block that outputs lie in, '=' a constant, '_' a zero word, '&' a binding to
    // another flow, '$' a Lua Script's records, and '%' a member handled outside the node's data,
    // such as an event's name.
    std::vector<Field> fields;
    // Position is the port number that links store, so the order in which names are appended is
    // part of the output.
    std::vector<std::string> in_ports;
    // Borrowed from the parsed source, which must outlive the compiler: values are read through it
    // again when the node is written.
    const ConfigValue *source;
    // This is the place in the whole flow, while `reads` and `_by_name` use the place in this
    // graph. The two differ as soon as the flow already holds nodes: with 3 there before, graph
    // node 0 has index 3.
    u32 index;                           // in the writer
    std::vector<u32> slots;              // per field: its slot, or NOT_CONNECTED
    std::vector<std::vector<u32>> lists; // per field: an out list's entries
    // Holds data nodes alone. A value from a node that events run is read from its slot without an
    // entry here, because nothing has to run first.
    std::vector<u32> reads;              // the data nodes (graph indices) whose outputs it reads
    std::vector<bool> linked;            // per field: an input a link feeds
    std::vector<char> argument_types;    // the typed argument slots' value types (0: unused)
    char generic = 0;                    // the value type of its '?' inputs (`type`)
    std::vector<u32> forwarded;          // a spawn node's events for the spawned unit's Flow
    u32 returns = 0;                     // of its out lists, how many the other flow's returns fire

    // A kind with an empty in-port text is a data node. The text "-" is different: that node is
    // entered by its own event and takes no links.
    bool is_data() const { return *kind->in_ports == 0; }
    bool has(char role) const {
        return std::any_of(fields.begin(), fields.end(), [&](const Field &f) { return f.role == role; });
    }
    std::string label() const { return "node " + quoted(name) + " (" + kind->name + ")"; }
    // Returns the first field with the name, or -1. Out lists, constants and other roles are found
    // too, so a caller has to check the role before it uses the field as a port.
    int field(const std::string &port) const {
        for (size_t k = 0; k < fields.size(); ++k)
            if (fields[k].name == port) return int(k);
        return -1;
    }
    int in_port(const std::string &port) const {
        for (size_t k = 0; k < in_ports.size(); ++k)
            if (in_ports[k] == port) return int(k);
        return -1;
    }

    // The value type an input, output or state takes (an argument's as declared, a generic input's
    // as `type` says).
    char type_of(size_t k) const {
        // The field table cannot know these two types, so they come from the node's members. Code
        // that needs an input's type has to ask here and not read `fields[k].type`.
        if (fields[k].role == '?') return generic;
        if (fields[k].role != '*') return fields[k].type;
        // The argument's number is read out of its name: "arg2" gives 2, then index 1 of
        // `argument_types`. With one declared argument that index is past the end, and the 0
        // returned marks the argument as unused.
        const size_t a = std::stoul(fields[k].name.substr(3)) - 1;
        return a < argument_types.size() ? argument_types[a] : 0;
    }
    // Lists what a link could name, for error messages: outputs, states and out lists when
    // `sources` is true, otherwise inputs, declared arguments and in-ports. States are left out as
    // targets because a link cannot feed them.
    std::vector<std::string> ports(bool sources) const {
        std::vector<std::string> out;
        for (size_t k = 0; k < fields.size(); ++k) {
            const char r = fields[k].role;
            const bool source = r == '>' || r == '~' || r == '!';
            const bool target = r == ' ' || r == '?' || (r == '*' && type_of(k));
            if (sources ? source : target) out.push_back(fields[k].name);
        }
        if (!sources && *kind->in_ports != '-') out.insert(out.end(), in_ports.begin(), in_ports.end());
        return out;
    }
};

// Turns one graph into nodes of the writer in two phases. Reading gives every node its index and
// its outputs their slots, then links and variables connect them by those numbers. Writing then
// turns each node into words. An object compiles one graph, since its nodes and names stay in it.
// Code after a check counts on `_f.fail` not returning.
class GraphCompiler {
public:
    GraphCompiler(const SourceFile &f, FlowWriter &flow, u32 slot, const GameIndex *game,
                  LevelFlowParts *level)
        : _f(f), _flow(flow), _slot(slot), _game(game), _level(level) {}

    u32 compile(const ConfigValue &graph) {
        if (graph.type() != ConfigValue::OBJECT)
            _f.fail(graph,
                    "`flow` is " + std::string(type_name(graph.type())) +
                        ", expected flow = { nodes = [...] links = [\"<node>.<port> -> <node>.<port>\"] }");
        _f.only(graph, "the flow", {"nodes", "links", "variables"});
        const ConfigValue &nodes = _f.list(graph, "nodes", "the flow");
        // Counts the nodes the writer already holds, such as those made for `flow_events`, because
        // indices are shared by the whole flow.
        if (_flow.nodes.size() + nodes.size() > NODE_LIMIT)
            _f.fail(nodes, "the flow has more than " + std::to_string(NODE_LIMIT) + " nodes");
        // All nodes are read before any link, so a link may name nodes in either order of the
        // list. It also means `_nodes` no longer grows when links start to hold references into
        // it.
        for (u32 i = 0; i < nodes.size(); ++i)
            read_node(nodes.element(i));
        const ConfigValue &links = _f.list(graph, "links", "the flow", false);
        for (u32 i = 0; i < links.size(); ++i)
            read_link(links.element(i));
        // Must come after the links and before the argument check. A linked input shares its
        // source's slot, which the variable has to refer to, and an argument that is neither
        // linked nor given gets a slot here and so passes the check.
        read_variables(graph.get("variables"));
        for (GraphNode &n : _nodes)
            check_arguments(n);
        // Written in the order read, with no other node added in between, because each node's
        // index was worked out in advance and links already contain it.
        for (size_t i = 0; i < _nodes.size(); ++i)
            write_node(_nodes[i]);
        // Orders by the event name's hash, then by entry, and covers events that were in the
        // writer before this graph.
        std::sort(_flow.events.begin(), _flow.events.end());
        return _slot;
    }

private:
    // Bytes of the instance, zero until a start value is written.
    u32 allocate_bytes(u32 bytes, u32 align = 8) {
        // Rounds up to a multiple of `align`, which must be a power of two for the mask to work.
        // From 36, an alignment of 8 gives 40, and the skipped 4 bytes stay unused.
        _slot = (_slot + align - 1) & ~(align - 1);
        const u32 at = _slot;
        _slot += bytes;
        // The image only grows. Resizing can move its bytes, so a pointer into it must not be kept
        // across an allocation; callers keep the offset and add it to `data()` when they write.
        if (_flow.image.size() < _slot) _flow.image.resize(_slot, 0);
        return at;
    }

    // A slot of the value type, aligned to its size's word (pointers and ids on 8 bytes).
    u32 allocate(char type) {
        const ValueType *t = value_type(type);
        // A Vector3 is 12 bytes but three 4-byte floats, so it is the exception to the 8-byte
        // rule. Starting at 36, a Vector3 stays at 36 and ends at 48, while an id would move to
        // 40.
        return allocate_bytes(t->size, t->size >= 8 && t->size != 12 ? 8 : 4);
    }

    // The value of member `key` as a slot's start value of that type.
    void write_value(const GraphNode &n, const char *key, char type, u32 at) {
        const ConfigValue &object = *n.source;
        const ConfigValue &v = object.get(key);
        const std::string owner = n.label();
        // Valid for this call because no case below allocates. The slot at `at` must already exist
        // with the size of `type`.
        u8 *to = _flow.image.data() + at;
        switch (type) {
        case 'f': {
            const float x = _f.number(object, key, owner);
            memcpy(to, &x, 4);
            break;
        }
        case 'n': {
            const float x = _f.number(object, key, owner);
            if (x < -2147483648.0f || x > 4294967295.0f || x != float(i64(x)))
                _f.fail(v, owner + ": `" + key + "` is not a whole number");
            // Negative numbers keep their two's complement bits, so -1 is stored as 0xFFFFFFFF.
            // One slot type thus serves signed and unsigned values.
            const u32 word = x < 0 ? u32(i32(x)) : u32(x);
            memcpy(to, &word, 4);
            break;
        }
        case 'b': {
            const u32 word = _f.flag_or(object, key, owner, false) ? 1 : 0;
            memcpy(to, &word, 4);
            break;
        }
        case 'v': {
            const std::array<float, 3> x = _f.numbers<3>(object, key, owner);
            memcpy(to, x.data(), 12);
            break;
        }
        case 'q': {
            const std::array<float, 4> x = _f.numbers<4>(object, key, owner);
            memcpy(to, x.data(), 16);
            break;
        }
        case 's': {
            const std::string text = _f.text(object, key, owner, "\"<text>\"");
            if (text.size() > TEXT_LIMIT)
                _f.fail(v, owner + ": `" + key + "` is longer than " + std::to_string(TEXT_LIMIT) +
                               " characters");
            // Copies the terminator too. The longest text allowed, 127 characters, fills the
            // 128-byte slot exactly.
            memcpy(to, text.c_str(), text.size() + 1);
            break;
        }
        case 'i': {
            // An id is given as text but stored as its 64-bit hash, so the slot does not hold the
            // name.
            const u64 id = IdString64(_f.text(object, key, owner, "\"<name>\"").c_str()).id();
            memcpy(to, &id, 8);
            break;
        }
        default:
            // Units, actors, movers, cameras, lights, meshes and materials arrive here: they have
            // a slot type but no form in a source file.
            _f.fail(v, owner + ": `" + key + "` takes a " + value_type(type)->name +
                           ", which only a link gives (expected a link \"<node>.<output> -> " + n.name + "." +
                           key + "\")");
        }
    }

    // Reads one node and gives it its ports and slots. The order matters: ports taken from the
    // members extend the fields first, then the allowed members are built from those fields, then
    // types are settled, and slots come last because their size depends on the type.
    void read_node(const ConfigValue &o) {
        if (o.type() != ConfigValue::OBJECT)
            _f.fail(o, std::string("a flow node is ") + type_name(o.type()) +
                           ", expected { name = \"<node>\" kind = \"<node kind>\" ... }");
        GraphNode n;
        n.name = _f.text(o, "name", "a flow node", "\"<node>\"");
        // Links and variables split at the first dot, so a dot in a node's name would cut it
        // short. A port's name may hold dots, as a Lua Script's "<table>.<function>" does.
        if (n.name.empty() || n.name.find_first_of(". ") != std::string::npos)
            _f.fail(o.get("name"),
                    "flow node " + quoted(n.name) + ": a node's name is not empty and has no dot or space");
        if (_by_name.count(n.name)) _f.fail(o.get("name"), "a second flow node is named " + quoted(n.name));
        const std::string kind = _f.text(o, "kind", "flow node " + quoted(n.name), "\"<node kind>\"");
        n.kind = find_flow_node_kind(kind);
        if (!n.kind)
            _f.fail(o.get("kind"),
                    "flow node " + quoted(n.name) + " is of kind " + quoted(kind) +
                        ", which the engine does not have (docs/flow_node_kinds.md lists the kinds)");
        n.fields = flow_node_fields(*n.kind);
        n.source = &o;
        // No node of this graph is in the writer yet, so the index is the writer's count plus the
        // graph nodes read so far. With 3 nodes in the writer and 2 read, this one will be 5.
        n.index = u32(_flow.nodes.size() + _nodes.size());
        const std::string owner = n.label();
        const bool bound = n.has('&'), script = n.has('$');
        // Adds fields to the node, so it has to run before the members are checked and before the
        // per-field vectors are sized. A bound input is then an allowed member like any other and
        // can be given a start value.
        if (bound || script) read_binding_ports(n, bound ? "returns" : "events", !bound);
        if (script) read_script_functions(n);

        std::vector<std::string> keys = {"name", "kind"};
        for (const Field &field : n.fields) {
            if (field.role == ' ' || field.role == '~' || field.role == '=' || field.role == '*' ||
                field.role == '?')
                keys.push_back(field.name);
            if (field.role == '&') keys.insert(keys.end(), {"events", "inputs", "outputs", "returns"});
            if (field.role == '$') keys.insert(keys.end(), {"functions", "inputs", "outputs", "events"});
            if (field.role == '%') keys.push_back(field.name);
            if (field.role == '=' && field.type == 'p') keys.insert(keys.end(), {"position", "rotation"});
            if (field.role == '*' && field.name == "arg1") keys.push_back("arguments");
        }
        // Points into the strings of `keys`, which must not change from here on.
        std::vector<const char *> allowed;
        for (const std::string &k : keys)
            allowed.push_back(k.c_str());
        _f.only(o, owner, allowed);

        const ConfigValue &arguments = _f.list(o, "arguments", owner, false);
        if (arguments.size() > ARGUMENT_SLOTS)
            _f.fail(arguments, owner + " has " + std::to_string(arguments.size()) + " arguments, at most " +
                                   std::to_string(ARGUMENT_SLOTS));
        // Position ties a type to its slot: the first entry is the type of `arg1`, the second of
        // `arg2`.
        for (u32 a = 0; a < arguments.size(); ++a) {
            const ConfigValue &t = arguments.element(a);
            const ValueType *found = nullptr;
            // Lights, meshes and materials have no script value.
            if (t.type() == ConfigValue::STRING)
                for (const ValueType &vt : VALUE_TYPES)
                    if (t.c_str() == std::string(vt.name) && vt.code <= 11) found = &vt;
            if (!found)
                _f.fail(t, owner + ": argument " + std::to_string(a + 1) +
                               " is no value a script takes (expected one of float, bool, integer, Vector3, "
                               "quaternion, string, id, unit, actor, mover, camera)");
            n.argument_types.push_back(found->letter);
        }
        // One `type` serves all generic inputs of a node. It is read at the first of them, and the
        // letter then stored stops a second read.
        for (const Field &field : n.fields)
            if (field.role == '?' && !n.generic) n.generic = read_type(o, owner);
        // A spawn node's in-ports: the events it forwards to the spawned unit's Flow, then its own.
        const ConfigValue &events = bound ? _f.list(o, "events", owner, false) : o.get("events");
        for (u32 e = 0; bound && e < events.size(); ++e) {
            const ConfigValue &event = events.element(e);
            if (event.type() != ConfigValue::STRING)
                _f.fail(event, owner + ": event " + std::to_string(e + 1) + " is " + type_name(event.type()) +
                                   ", expected events = [\"<event name>\"]");
            // Forwarded events take the first port numbers, in step with `forwarded`. With events
            // ["a", "b"] they are ports 0 and 1, and the kind's own in-ports start at 2.
            n.in_ports.push_back(event.c_str());
            n.forwarded.push_back(IdString32(event.c_str()).id());
        }
        if (*n.kind->in_ports != '-' && !script)
            for (const std::string &port : words_of(n.kind->in_ports)) {
                // Links find a port by its first match, so an event with the same name would hide
                // the node's own in-port.
                if (n.in_port(port) >= 0)
                    _f.fail(events, owner + " forwards an event named as its own in-port " + quoted(port));
                n.in_ports.push_back(port);
            }
        // An entry holds its port in 16 bits, of which the last two the engine keeps for itself.
        if (n.in_ports.size() > MAX_IN_PORTS)
            _f.fail(o, owner + " has more than " + std::to_string(MAX_IN_PORTS) + " in-ports");
        // From here on the number of fields is fixed. An input that is not given a value below
        // keeps NOT_CONNECTED until a link or a variable assigns it a slot.
        n.slots.assign(n.fields.size(), NOT_CONNECTED);
        n.lists.resize(n.fields.size());
        n.linked.assign(n.fields.size(), false);
        // Outputs with an offset add it to this block's start, so in the kind's fields the '^'
        // must come before them. With a block at 64, an output at offset 12 has slot 76.
        u32 block = NOT_CONNECTED;
        for (size_t k = 0; k < n.fields.size(); ++k) {
            const Field &field = n.fields[k];
            if (field.role == '^') {
                // A block of outputs the node writes whole.
                block = n.slots[k] = allocate_bytes(field.start);
            } else if (field.role == '$') {
                n.slots[k] = allocate_bytes(8); // the state block a Lua Script's functions are handed
            } else if (field.role == '>' && field.at != ~0u && field.at != BOUND) {
                n.slots[k] = block + field.at;
            } else if (field.role == '>' || field.role == '~') {
                n.slots[k] = allocate(field.type);
                if (field.role == '~') {
                    // A state without a member starts from the kind's own word. Only 4 bytes are
                    // copied, so the rest of a wider slot stays zero.
                    if (!o.get(field.name.c_str()).is_nil())
                        write_value(n, field.name.c_str(), field.type, n.slots[k]);
                    else
                        memcpy(_flow.image.data() + n.slots[k], &field.start, 4);
                }
            } else if ((field.role == ' ' || field.role == '*' || field.role == '?') &&
                       !o.get(field.name.c_str()).is_nil()) {
                const char type = n.type_of(k);
                // A type of 0 means an argument slot beyond those declared. Without a type there
                // is no size to allocate, so this has to be caught before the next step.
                if (!type)
                    _f.fail(o.get(field.name.c_str()),
                            owner + " gives `" + field.name + "`, which `arguments` does not declare");
                n.slots[k] = allocate(type);
                write_value(n, field.name.c_str(), type, n.slots[k]);
            }
        }
        // Stores an index and not a pointer, since adding nodes can move the vector's elements.
        _by_name[n.name] = _nodes.size();
        _nodes.push_back(std::move(n));
    }

    // Connects two ports. An event link adds an entry to the source's out list, while a value link
    // makes the input use the output's own slot, so no value is copied between nodes.
    void read_link(const ConfigValue &link) {
        static const char *FORM = "\"<node>.<port> -> <node>.<port>\"";
        if (link.type() != ConfigValue::STRING)
            _f.fail(link, std::string("a flow link is ") + type_name(link.type()) + ", expected " + FORM);
        const std::string text = link.c_str();
        const size_t arrow = text.find("->");
        // Also works on text of spaces alone: the first erase then removes everything, and the
        // second search finds nothing, where adding 1 to `npos` wraps to 0, a valid place to erase
        // from.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        // Without an arrow, `substr` takes the whole text as the left side. The error is raised by
        // the first call of `end`, which tests the arrow before it looks up a name.
        const std::string from = trim(text.substr(0, arrow)),
                          to = arrow == std::string::npos ? "" : trim(text.substr(arrow + 2));
        const std::string what = "flow link " + quoted(text);
        auto end = [&](const std::string &side, std::string &port) -> GraphNode & {
            // Splits at the first dot, so "hook.Door.open" is node "hook" and port "Door.open".
            const size_t dot = side.find('.');
            if (arrow == std::string::npos || dot == std::string::npos)
                _f.fail(link, what + " is not of the form " + FORM);
            port = side.substr(dot + 1);
            const auto it = _by_name.find(side.substr(0, dot));
            if (it == _by_name.end())
                _f.fail(link, what + " names node " + quoted(side.substr(0, dot)) +
                                  ", which the flow does not have");
            return _nodes[it->second];
        };
        std::string out_port, in_port;
        GraphNode &a = end(from, out_port);
        GraphNode &b = end(to, in_port);
        const int out = a.field(out_port);
        // A port that does not exist gets role 0, which matches none of the roles tested below and
        // so falls into the same error as a port of the wrong kind.
        const char role = out < 0 ? 0 : a.fields[size_t(out)].role;
        if (role != '>' && role != '~' && role != '!')
            _f.fail(link, what + ": " + a.label() + " has no output or out list " + quoted(out_port) +
                              " (its outputs and out lists: " + joined(a.ports(true)) + ")");
        if (role == '!') {
            const int port = b.in_port(in_port);
            if (port < 0) {
                if (b.is_data())
                    _f.fail(link, what + ": " + b.label() +
                                      " takes no events: it runs when a node reading its output runs");
                if (*b.kind->in_ports == '-')
                    _f.fail(link, what + ": " + b.label() + " takes no events: only its own event enters it");
                _f.fail(link, what + ": " + b.label() + " has no in-port " + quoted(in_port) +
                                  " (its in-ports: " + joined(b.in_ports) + ")");
            }
            // Uses the target's index in the writer, which is known although the target may not be
            // written yet.
            a.lists[size_t(out)].push_back(FlowWriter::entry(b.index, u32(port)));
            return;
        }
        const int input = b.field(in_port);
        const char in_role = input < 0 ? 0 : b.fields[size_t(input)].role;
        const char in_type = input < 0 ? 0 : b.type_of(size_t(input));
        if (in_role == '~')
            _f.fail(link, what + ": " + b.label() + " keeps its own " + quoted(in_port) +
                              ", which a link cannot feed");
        // Comes before the general test so that joining a value to an in-port gets its own message
        // and not just "has no input".
        if (input < 0 && b.in_port(in_port) >= 0)
            _f.fail(link, what + ": " + quoted(from) + " is a value and " + quoted(to) +
                              " an in-port: a value links to an input, an out list to an in-port");
        if (in_role != ' ' && in_role != '?' && !(in_role == '*' && in_type))
            _f.fail(link, what + ": " + b.label() + " has no input " + quoted(in_port) +
                              " (its inputs and in-ports: " + joined(b.ports(false)) + ")");
        const char out_type = a.fields[size_t(out)].type;
        // Types must match exactly; nothing converts them. Because both ports use one slot, an
        // integer output read as a float would be its raw bits.
        if (out_type != in_type)
            _f.fail(link, what + " joins a " + value_type(out_type)->name + " output to a " +
                              value_type(in_type)->name + " input");
        // Catches both a second link and a value given in the node. A given value already has a
        // slot, which the assignment below would replace.
        if (b.linked[size_t(input)] || !b.source->get(in_port.c_str()).is_nil())
            _f.fail(link, what + ": input " + quoted(b.name + "." + in_port) + " is given twice");
        b.linked[size_t(input)] = true;
        b.slots[size_t(input)] = a.slots[size_t(out)];
        // For a data node the slot alone is not enough: the reader must also list the node, so
        // that it runs before the value is read.
        if (a.is_data()) {
            const u32 from_node = u32(_by_name[a.name]), to_node = u32(_by_name[b.name]);
            std::vector<std::string> cycle;
            // Asks whether the source already depends on the target. If x reads y, a new link from
            // x to y is refused, and the message shows "y -> x -> y". A target run by events
            // cannot close a cycle, because `reads` never contains it.
            if (from_node == to_node || reaches(from_node, to_node, cycle)) {
                std::string path = b.name;
                for (const std::string &c : cycle)
                    path += " -> " + c;
                _f.fail(link, what + " closes a cycle of data nodes (" + path + " -> " + b.name +
                                  "): a data node runs the nodes it reads first, so it would never end");
            }
            // Two links from the same data node to one reader need a single entry.
            if (std::find(b.reads.begin(), b.reads.end(), from_node) == b.reads.end())
                b.reads.push_back(from_node);
        }
    }

    // Ports scripts read and set by name (Unit.flow_variable, Level.flow_variable): an output, a
    // state or an input; an input neither linked nor given gets a slot of its own, from zero.
    void read_variables(const ConfigValue &variables) {
        static const char *FORM = "variables = { <name> = \"<node>.<port>\" }";
        if (variables.is_nil()) return;
        if (variables.type() != ConfigValue::OBJECT)
            _f.fail(variables,
                    std::string("`variables` is ") + type_name(variables.type()) + ", expected " + FORM);
        for (ConfigValue::Iterator it = variables.begin(); it != variables.end(); ++it) {
            const std::string name = it.key().c_str(), what = "flow variable " + quoted(name);
            const ConfigValue &v = it.value();
            // Anything but a string becomes an empty text, which has no dot and so fails the form
            // check below.
            const std::string port = v.type() == ConfigValue::STRING ? v.c_str() : "";
            const size_t dot = port.find('.');
            if (dot == std::string::npos) _f.fail(v, what + " is not of the form " + FORM);
            const auto found = _by_name.find(port.substr(0, dot));
            if (found == _by_name.end())
                _f.fail(v, what + " names node " + quoted(port.substr(0, dot)) +
                               ", which the flow does not have");
            GraphNode &n = _nodes[found->second];
            const int k = n.field(port.substr(dot + 1));
            const char role = k < 0 ? 0 : n.fields[size_t(k)].role;
            const char type = k < 0 ? 0 : n.type_of(size_t(k));
            // The type test is what catches an unknown port. Its role is 0, and `strchr` would
            // find that in the string's own terminator.
            if (!type || !std::strchr(" >~?*", role))
                _f.fail(v,
                        what + ": " + n.label() + " has no input or output " + quoted(port.substr(dot + 1)));
            // Lights, meshes and materials have no script value.
            if (value_type(type)->code > 11)
                _f.fail(v, what + " is a " + value_type(type)->name + ", which a script cannot hold");
            // A reference, so a new slot is stored in the node as well. Script and node then use
            // the same bytes, and the node's data will name this slot.
            u32 &slot = n.slots[size_t(k)];
            if (slot == NOT_CONNECTED) slot = allocate(type);
            _flow.variables.push_back({IdString32(name.c_str()).id(), slot, value_type(type)->code});
        }
        // Sorts by the name's hash, not its text, and includes variables the writer already held.
        std::sort(
            _flow.variables.begin(), _flow.variables.end(),
            [](const FlowWriter::Variable &a, const FlowWriter::Variable &b) { return a.name < b.name; });
    }

    // Whether data node `from` reads, through its own reads, node `to`; `path` the nodes on the way.
    bool reaches(u32 from, u32 to, std::vector<std::string> &path) {
        path.push_back(_nodes[from].name);
        for (u32 r : _nodes[from].reads)
            if (r == to || reaches(r, to, path)) return true;
        path.pop_back();
        return false;
    }

    // An argument a Lua call passes has a value: the engine reads any declared slot.
    void check_arguments(const GraphNode &n) {
        // Skips arguments without a declared type. It runs after links and variables, since either
        // can give an argument its slot.
        for (size_t k = 0; k < n.fields.size(); ++k)
            if (n.fields[k].role == '*' && n.type_of(k) && n.slots[k] == NOT_CONNECTED)
                _f.fail(*n.source, n.label() + " declares `" + n.fields[k].name +
                                       "` in `arguments` but neither a link nor a member gives it");
    }

    // Writes a node as words in field order, with the out lists after all other words. Slots must
    // be final by now, except those of a Lua Script's cache, which is allocated here.
    void write_node(GraphNode &n) {
        const ConfigValue &o = *n.source;
        const std::string owner = n.label();
        // Out lists are gathered apart from `data` because their length varies. Each is its count
        // followed by its entries, so words {a, b} and lists of 2 and 0 entries become a, b, 2, x,
        // y, 0.
        std::vector<u32> data;
        std::vector<u32> lists;
        for (size_t k = 0; k < n.fields.size(); ++k) {
            const Field &field = n.fields[k];
            switch (field.role) {
            case '>':
                // An output inside a block is found through the block's word, and a bound one
                // through its variable record, so neither has a word here.
                if (field.at == ~0u) data.push_back(n.slots[k]);
                break;
            case ' ':
                if (field.at != BOUND) data.push_back(n.slots[k]);
                break;
            case '~':
            case '?':
            case '^':
                data.push_back(n.slots[k]);
                break;
            case '&':
                binding(n, data);
                break;
            case '$':
                script_records(n, k, data);
                break;
            case '*': {
                const char type = n.type_of(k);
                // Each argument takes two words, type code and slot, even when unused: the node's
                // later words must stay at the same place however many arguments are declared.
                data.push_back(type ? value_type(type)->code : 0);
                data.push_back(type ? n.slots[k] : NOT_CONNECTED);
                break;
            }
            case '_':
                data.push_back(0);
                break;
            case '!':
                lists.push_back(u32(n.lists[k].size()));
                lists.insert(lists.end(), n.lists[k].begin(), n.lists[k].end());
                break;
            case '%': {
                if (field.name == "level_unit" || field.name == "volume") level_part(n, field.name);
                // An event node is entered by name: the flow's event table gets the hash and an
                // entry to this node. A level's unit or volume instead goes to the level's parts,
                // and none of these adds a word to the node.
                if (field.name != "event") break; // an actor's events: the unit routes them
                const std::string event = _f.text(o, "event", owner, "\"<event name>\"");
                _flow.events.push_back({IdString32(event.c_str()).id(), FlowWriter::entry(n.index)});
                break;
            }
            case '=':
                constant(n, field, data);
                break;
            }
        }
        data.insert(data.end(), lists.begin(), lists.end());
        std::vector<u32> nested;
        // Changes graph indices into writer indices. A node that reads no data node stores offset
        // 0 and no list.
        for (u32 r : n.reads)
            nested.push_back(_nodes[r].index);
        const u32 nested_offset = nested.empty() ? 0 : _flow.add_list(nested);
        _flow.add_node(n.kind->type, data, nested_offset);
        if (n.kind->type == tarrowen::flow::kinds::SUBROUTINE.type) _flow.subroutines.push_back(n.index);
        if (n.kind->registration != FlowNodeKind::NONE)
            _flow.input_lists[n.kind->registration - 1].push_back(n.index);
    }

    // The ports of a node bound to another flow: `inputs` and `outputs` name that flow's variables
    // with their value types, each an input or an output of the node; `returns` names the out
    // lists its Return To Parent nodes fire, port 0 the first, before the node's own lists.
    // A Lua Script node's inputs and outputs are its arguments and results, its `events` its out
    // lists ("out" without any), and only script values pass.
    void read_binding_ports(GraphNode &n, const char *lists_key, bool script) {
        const ConfigValue &o = *n.source;
        const std::string owner = n.label();
        // Adds inputs before outputs, each in the order of the source. They go behind the kind's
        // own fields, and the order is kept in the records written for them.
        for (const char *key : {"inputs", "outputs"}) {
            const ConfigValue &ports = o.get(key);
            if (ports.is_nil()) continue;
            if (ports.type() != ConfigValue::OBJECT)
                _f.fail(ports, owner + ": `" + key + "` is " + type_name(ports.type()) + ", expected " + key +
                                   " = { <variable> = \"<value type>\" }");
            for (ConfigValue::Iterator it = ports.begin(); it != ports.end(); ++it) {
                const std::string name = it.key().c_str();
                const ValueType *type = nullptr;
                if (it.value().type() == ConfigValue::STRING)
                    for (const ValueType &vt : VALUE_TYPES)
                        if (it.value().c_str() == std::string(vt.name)) type = &vt;
                if (!type || (script && type->code > MAX_SCRIPT_TYPE))
                    _f.fail(it.value(), owner + ": " + key + " " + quoted(name) + " names no value type" +
                                            (script ? " a script takes" : ""));
                if (n.field(name) >= 0 || name == "name" || name == "kind")
                    _f.fail(it.value(),
                            owner + ": " + key + " " + quoted(name) + " takes the name of another port");
                Field f{key[0] == 'i' ? ' ' : '>', name, type->letter};
                // Marks the port as having a slot but no word in the node's data. `binding` and
                // `script_records` look for this mark to write its record instead.
                f.at = BOUND;
                n.fields.push_back(f);
            }
        }
        const ConfigValue &returns = _f.list(o, lists_key, owner, false);
        // Taken after the bound ports are added, because adding to the vector would invalidate the
        // iterator. With no out list of its own the node gets the new ones at the end.
        auto first_list =
            std::find_if(n.fields.begin(), n.fields.end(), [](const Field &f) { return f.role == '!'; });
        std::vector<Field> lists;
        for (u32 r = 0; r < returns.size(); ++r) {
            const ConfigValue &name = returns.element(r);
            if (name.type() != ConfigValue::STRING || n.field(name.c_str()) >= 0)
                _f.fail(name, owner + ": " + (script ? "event " : "return ") + std::to_string(r + 1) +
                                  " is not the name of a new out list");
            lists.push_back({'!', name.c_str()});
        }
        if (script && lists.empty()) lists.push_back({'!', "out"});
        // `binding` numbers this many out lists from 0 and treats the rest as the node's own,
        // which is why the new lists must be inserted in front of them.
        n.returns = u32(lists.size());
        n.fields.insert(first_list, lists.begin(), lists.end());
    }

    // A Lua Script node's in-ports, one a function: "<global function>" or "<table>.<function>".
    void read_script_functions(GraphNode &n) {
        const std::string owner = n.label();
        const ConfigValue &functions = _f.list(*n.source, "functions", owner, false);
        if (functions.size() == 0)
            _f.fail(*n.source, owner + " has no `functions` (expected functions = [\"<Lua function>\"])");
        for (u32 i = 0; i < functions.size(); ++i) {
            const ConfigValue &fn = functions.element(i);
            const std::string text = fn.type() == ConfigValue::STRING ? fn.c_str() : "";
            // A dot at either end would leave the table or the function without a name. A repeated
            // function is refused too, as links could reach only the first of two ports with one
            // name.
            if (text.empty() || text.front() == '.' || text.back() == '.' || n.in_port(text) >= 0)
                _f.fail(fn,
                        owner + ": function " + std::to_string(i + 1) + " is not a new Lua function's name");
            n.in_ports.push_back(text);
        }
        u32 arguments = 0, others = 0;
        for (const Field &f : n.fields)
            (f.at == BOUND && f.role == ' ' ? arguments : others) += f.at == BOUND || f.role == '!';
        if (arguments > MAX_SCRIPT_RECORDS || others > MAX_SCRIPT_RECORDS)
            _f.fail(*n.source, owner + " has more than " + std::to_string(MAX_SCRIPT_RECORDS) +
                                   " inputs, or outputs and events together");
    }

    // A Lua Script node's records: its state block, its functions' cache (each not built yet),
    // their descriptors, and its arguments, results and events by name.
    void script_records(const GraphNode &n, size_t k, std::vector<u32> &data) {
        // Takes 8 bytes per function, in port order. The slot area therefore still grows while
        // nodes are written, and its end is known only after the last one.
        const u32 cache = allocate_bytes(8 * u32(n.in_ports.size()));
        for (u32 p = 0; p < n.in_ports.size(); ++p) {
            const u32 unbuilt = 0xFFFFFFFE;
            memcpy(_flow.image.data() + cache + 8 * p, &unbuilt, 4);
        }
        std::string descriptors;
        for (const std::string &fn : n.in_ports) {
            const size_t dot = fn.find('.');
            // Each descriptor is a byte, 1 for a table's function and 0 for a global one, then the
            // names with their terminators. "Door.open" becomes 1, "Door", 0, "open", 0, which is
            // 11 bytes. The '\0' is added as a character, since a string literal of it would add
            // nothing.
            descriptors += char(dot == std::string::npos ? 0 : 1);
            descriptors +=
                (dot == std::string::npos ? fn : fn.substr(0, dot) + '\0' + fn.substr(dot + 1)) + '\0';
        }
        std::string arguments, results, events;
        u32 argument_count = 0, result_count = 0, event_count = 0;
        auto record = [&](std::string &to, char type, u32 slot, const std::string &name) {
            const u32 words[2] = {value_type(type)->code, slot};
            to.append(reinterpret_cast<const char *>(words), 8);
            to += name + '\0';
        };
        for (size_t f = 0; f < n.fields.size(); ++f) {
            const Field &field = n.fields[f];
            if (field.role == '!') {
                events += field.name + '\0';
                ++event_count;
            } else if (field.at == BOUND && field.role == ' ') {
                record(arguments, field.type, n.slots[f], field.name);
                // The next record starts with two words, so the name is padded with zeros. For
                // "speed" the record is 8 + 6 = 14 bytes, padded to 16.
                arguments.resize((arguments.size() + 3) & ~size_t(3), '\0'); // the next on a word
                ++argument_count;
            } else if (field.at == BOUND) {
                record(results, field.type, n.slots[f], field.name);
                ++result_count;
            }
        }
        auto offset = [&](const std::string &bytes) { return bytes.empty() ? 0u : _flow.add_bytes(bytes); };
        // The records go in as plain words, so this list must keep the structure's order, with
        // each count before its offset. Braces evaluate left to right, which fixes the order in
        // which the byte blocks are added to the flow.
        const tarrowen::flow::LuaScriptRecords r = {
            n.slots[k],        cache,        u32(n.in_ports.size()), offset(descriptors), argument_count,
            offset(arguments), result_count, offset(results),        event_count,         offset(events)};
        const u32 *words = reinterpret_cast<const u32 *>(&r);
        data.insert(data.end(), words, words + sizeof r / 4);
    }

    // A node's binding to another flow: the events it forwards, its out lists (the returns first,
    // by their port) and its bound ports' variable records {variable, slot, bytes}.
    void binding(const GraphNode &n, std::vector<u32> &data) {
        std::vector<u32> map, inputs, outputs;
        for (size_t k = 0; k < n.fields.size(); ++k) {
            const Field &field = n.fields[k];
            // With two returns and one list of the node's own the map is 0, 1, 0xFFFF. It depends
            // on the returns standing first among the out lists.
            if (field.role == '!') map.push_back(map.size() < n.returns ? u32(map.size()) : NO_RETURN);
            if (field.at != BOUND) continue;
            std::vector<u32> &records = field.role == '>' ? outputs : inputs;
            // Three words per port, which is why the counts below divide by 3. An input that
            // nothing feeds is still recorded, with NOT_CONNECTED as its slot.
            records.insert(records.end(),
                           {IdString32(field.name.c_str()).id(), n.slots[k], value_type(field.type)->size});
        }
        const u32 events = n.forwarded.empty() ? 0 : _flow.add_words(n.forwarded);
        tarrowen::flow::SubFlowBinding b;
        b.event_count = u32(n.forwarded.size());
        b.events = events;
        b.list_count = u32(map.size());
        b.port_map = map.empty() ? 0 : _flow.add_words(map);
        b.input_count = u32(inputs.size() / 3);
        b.inputs = inputs.empty() ? 0 : _flow.add_words(inputs);
        b.output_count = u32(outputs.size() / 3);
        b.outputs = outputs.empty() ? 0 : _flow.add_words(outputs);
        const u32 *words = reinterpret_cast<const u32 *>(&b);
        data.insert(data.end(), words, words + sizeof b / 4);
    }

    // What a level makes for a node of its own Flow: the level's unit a Unit Flow takes (checked by
    // the level), or a Physics Volume's trigger box, `volume = { position = [x, y, z] rotation = [...]
    // box = [<half extents>] template = "<actor template>" shape = "<shape template>" }`.
    void level_part(const GraphNode &n, const std::string &member) {
        const ConfigValue &o = *n.source;
        const std::string owner = n.label();
        // A null `_level` means the flow belongs to something other than a level, such as a
        // `.flow` file, and there is nowhere to put the part.
        if (!_level) _f.fail(o.get("kind"), owner + " is a level's node: only a level's `flow` holds it");
        if (member == "level_unit") {
            // Keeps the member's address beside the name, so the source must stay alive as long as
            // the level's parts are used.
            _level->unit_flows.push_back(
                {_f.text(o, "level_unit", owner, "\"<the level's unit>\""), n.index, &o.get("level_unit")});
            return;
        }
        const ConfigValue &v = o.get("volume");
        const std::string what = owner + "'s volume";
        if (v.type() != ConfigValue::OBJECT)
            _f.fail(SourceFile::place(o, "volume"),
                    owner + " has no volume = { box = [<x>, <y>, <z>] shape = \"<shape template>\" }");
        _f.only(v, what, {"position", "rotation", "box", "template", "shape"});
        LevelWriter::TriggerActor t;
        t.node = n.index;
        const std::array<float, 3> position = _f.numbers_or<3>(v, "position", what, {0, 0, 0});
        float rows[3][3];
        rotation_rows(_f.rotation_or_identity(v, what), rows);
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 3; ++c)
                t.pose[4 * r + c] = rows[r][c];
        std::copy(position.begin(), position.end(), t.pose.begin() + 12);
        t.box = _f.numbers<3>(v, "box", what);
        // Written as a negated test so that a value that is not a number fails as well, since
        // comparing it with 0 is false.
        if (!(t.box[0] > 0 && t.box[1] > 0 && t.box[2] > 0))
            _f.fail(v.get("box"), what + ": `box`'s half extents must be above 0");
        const std::string actor = _f.text_or(v, "template", what, "static");
        const std::string shape = _f.text(v, "shape", what, "\"<shape template>\"");
        // Names can be checked only against an index of the game. Without one they are hashed as
        // they stand.
        if (_game && !_game->actor_templates.count(actor))
            _f.fail(v.get("template"), what + " names actor template " + quoted(actor) +
                                           ", which physics_properties does not define");
        if (_game && !_game->shape_templates.count(shape))
            _f.fail(v.get("shape"), what + " names shape template " + quoted(shape) +
                                        ", which physics_properties does not define");
        t.actor_template = IdString32(actor.c_str()).id();
        t.shape_template = IdString32(shape.c_str()).id();
        _level->volumes.push_back(t);
    }

    // Member `type`, a value type by name.
    char read_type(const ConfigValue &o, const std::string &owner) {
        const std::string name = _f.text(o, "type", owner, "\"<value type>\"");
        for (const ValueType &vt : VALUE_TYPES)
            if (name == vt.name) return vt.letter;
        _f.fail(o.get("type"),
                owner + ": `type` is " + quoted(name) +
                    ", expected one of float, bool, integer, Vector3, quaternion, string, id, unit, "
                    "actor, mover, camera, light, mesh, material");
    }

    // Adds one constant's words, chosen by the field's type letter. These letters are a set of
    // their own: 'h' is a mesh and 'u' a unit among the value types, but here they are a flow
    // resource and a whole number.
    void constant(const GraphNode &n, const Field &field, std::vector<u32> &data) {
        const ConfigValue &o = *n.source;
        const std::string owner = n.label();
        const char *key = field.name.c_str();
        switch (field.type) {
        case 'h': {
            // The "flow" resource a subroutine runs.
            const std::string name =
                _game ? named_resource(_f, o, key, owner, "flow", *_game, "\"<flow name>\"")
                      : _f.text(o, key, owner, "\"<flow name>\"");
            const u64 id = IdString64(name.c_str()).id();
            // The low word goes first, so the two words together read as one little-endian 64-bit
            // id.
            data.insert(data.end(), {u32(id), u32(id >> 32)});
            break;
        }
        case 'y':
            data.push_back(value_type(n.generic)->code);
            break;
        case 'u': {
            const float x = _f.number_or(o, key, owner, 0);
            if (x < 0 || x > 4294967295.0f || x != float(u64(x)))
                _f.fail(o.get(key), owner + ": `" + field.name + "` is not a whole number from 0");
            data.push_back(u32(x));
            break;
        }
        case 'e': {
            const std::string name = _f.text_or(o, key, owner, "");
            data.push_back(name.empty() ? 0 : IdString32(name.c_str()).id());
            break;
        }
        case 't':
        case 'T': {
            const std::string text =
                field.type == 'T' ? _f.text(o, key, owner, "\"<name>\"") : _f.text_or(o, key, owner, "");
            // The node holds the offset of text stored elsewhere in the flow, with its terminator.
            // 'T' requires the member, while 't' allows it to be left out, and 0 then stands for
            // no text.
            data.push_back(text.empty() ? 0 : _flow.add_bytes(text + '\0'));
            break;
        }
        case 'V':
        case 'Q': {
            // Both types share one array of four; a vector gets a padding 0 that the loop below
            // does not write. The defaults are the zero vector, three words, and the identity
            // rotation, four.
            const std::array<float, 4> x = field.type == 'V' ? [&] {
                const std::array<float, 3> v = _f.numbers_or<3>(o, key, owner, {0, 0, 0});
                return std::array<float, 4>{v[0], v[1], v[2], 0};
            }()
                                                            : _f.numbers_or<4>(o, key, owner, {0, 0, 0, 1});
            for (u32 c = 0; c < (field.type == 'V' ? 3u : 4u); ++c) {
                u32 w;
                memcpy(&w, &x[c], 4);
                data.push_back(w);
            }
            break;
        }
        case 'p': {
            const std::array<float, 3> position = _f.numbers_or<3>(o, "position", owner, {0, 0, 0});
            float rows[3][3];
            rotation_rows(_f.rotation_or_identity(o, owner), rows);
            // Always 16 words: the three axes as rows, each closed by 0, then the position closed
            // by 1. A node with neither member gets the identity matrix.
            const float pose[16] = {rows[0][0],  rows[0][1],  rows[0][2],  0,          rows[1][0], rows[1][1],
                                    rows[1][2],  0,           rows[2][0],  rows[2][1], rows[2][2], 0,
                                    position[0], position[1], position[2], 1};
            for (float v : pose) {
                u32 w;
                memcpy(&w, &v, 4);
                data.push_back(w);
            }
            break;
        }
        }
    }

    const SourceFile &_f;
    FlowWriter &_flow;
    // The first free byte of the instance. It starts where the caller's slots end and is returned
    // at the end, so that the caller can go on from there.
    u32 _slot;
    // May be null, in which case names of resources and templates are not looked up.
    const GameIndex *_game;
    LevelFlowParts *_level;
    std::vector<GraphNode> _nodes;
    std::map<std::string, size_t> _by_name;
};

} // namespace

u32 add_flow_graph(const SourceFile &f, const ConfigValue &graph, FlowWriter &flow, u32 slot,
                   const GameIndex *game, LevelFlowParts *level) {
    // A source without a flow adds nothing and leaves the slot area as it was, so callers can call
    // this without testing for the member.
    if (graph.is_nil()) return slot;
    return GraphCompiler(f, flow, slot, game, level).compile(graph);
}

std::string compile_flow(const SourceFile &f, const GameIndex &game) {
    FlowWriter flow;
    // Slots start past the instance's parent link, as a unit's do.
    const u32 end = add_flow_graph(f, f.root(), flow, 32, &game);
    // Rounds the instance up to 16 bytes: an end of 100 gives 112. It also gives a graph without
    // any slots its first 32 bytes, since the image grows only when something is allocated.
    flow.image.resize((end + 15) & ~15u, 0);
    const std::vector<u8> bytes = flow.build();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
