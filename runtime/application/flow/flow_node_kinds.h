#pragma once

// The Flow node kinds: each kind's name, its node type and the words of its node data in order. The
// data writer's table of kinds is built from these and the node functions find their words in them
// by name (`word`, `lists_at`, `list_index`, `place`), both at compile time, so the two sides read one
// layout.
//
// A field is one token: "name:T" an input slot of value type T, ">name:T" an output slot,
// "~name:T" a slot the node keeps its state in (an output other nodes may read, its start value
// from the member of that name; "=N" after the type is its start value without one), "=name:K" a
// constant, "!name" an out list, "*" the five typed argument slots of a Lua call ("arguments"),
// "_" a word the node does not read, "%event" (no word) the event the node fires for ("%actor":
// the unit's actor whose events it takes; "%level_unit": the level's unit a level hands it;
// "%volume": the trigger box a level makes for it), "&" a spawn node's binding to the spawned
// unit's Flow (the events it forwards, "events"), "name:?" an input of the value type member
// "type" names, "^N" a block of N bytes whose word is its slot, each ">name:T@K" after it an
// output K bytes into the block (no word of its own), "$" a Lua Script's records (its in-ports
// "*": its `functions`).
// Value types: f float, b bool, n integer, v Vector3, q quaternion, s string, i id, u unit,
// a actor, m mover, c camera, l light, h mesh, t material.
// Constants: u a number, y the code of the value type "type" names, e the 32-bit id of a name,
// h the 64-bit id of a "flow" resource's name, t the text of a name (absent: none), T the same,
// required, p a pose (members position, rotation), V three numbers, Q four.
// The out lists follow the fixed words, each a port list (flow_data.h), in their order.

#include "foundation/types.h"

#include <string_view>

namespace tarrowen {
namespace flow {

// A Lua Script's records ("$"), in its node data: slots, and offsets from the compiled block's start.
struct LuaScriptRecords {
    u32 state; // slot of the script's state
    u32 cache; // slot of the in-ports' functions, 8 bytes a port
    u32 port_count;
    u32 ports; // a kind byte and the names of each in-port
    u32 argument_count;
    u32 arguments; // {value type, slot, name} a record, each on a word
    u32 result_count;
    u32 results;
    u32 event_count;
    u32 events; // the out lists' names
};
static_assert(sizeof(LuaScriptRecords) == 40);

// A node's binding to the Flow it owns ("&"), in its node data: offsets are into the compiled block;
// the variable records are {variable id32, parent instance offset, byte size}.
struct SubFlowBinding {
    u32 event_count;
    u32 events; // the ids of the events it forwards, by in-port
    u32 list_count;
    u32 port_map; // per out list: the nested flow's return port that fires it
    u32 input_count;
    u32 inputs;
    u32 output_count;
    u32 outputs;
};
static_assert(sizeof(SubFlowBinding) == 32);

struct NodeKind {
    const char *name;
    u32 type;
    const char *fields;
};

// The words a constant of that type takes.
constexpr u32 constant_words(char type) {
    return type == 'p' ? 16 : type == 'Q' ? 4 : type == 'V' ? 3 : type == 'h' ? 2 : 1;
}

namespace layout {

constexpr bool is_role(char c) {
    return std::string_view(">~=!*_%&^$").find(c) != std::string_view::npos;
}

// One token of a kind's fields, read.
struct Field {
    char role = 0;         // ' ' input, else the token's first character
    std::string_view name; // a nameless token's name is its role: "&", "$", "*", "^", "_"
    char type = 0;
    u32 words = 0;   // fixed words it takes
    u32 place = ~0u; // a block output's byte in the block
    u32 bytes = 0;   // a block's size
};

constexpr Field field(std::string_view token) {
    Field f;
    f.role = is_role(token[0]) ? token[0] : ' ';
    std::string_view rest = f.role == ' ' ? token : token.substr(1);
    const size_t end = rest.find_first_of(":@=");
    f.name = rest.substr(0, end);
    if (end != std::string_view::npos && rest[end] == ':') f.type = rest[end + 1];
    const size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        f.place = 0;
        for (size_t k = at + 1; k < rest.size(); ++k)
            f.place = f.place * 10 + u32(rest[k] - '0');
    }
    if (f.role == '^')
        for (char c : rest)
            f.bytes = f.bytes * 10 + u32(c - '0');
    if (f.role == '&' || f.role == '$' || f.role == '*' || f.role == '^' || f.role == '_')
        f.name = token.substr(0, 1);
    switch (f.role) {
    case '!':
    case '%':
        f.words = 0;
        break;
    case '$':
        f.words = sizeof(LuaScriptRecords) / 4;
        break;
    case '*':
        f.words = 10; // five of a type and a slot of that type
        break;
    case '&':
        f.words = sizeof(SubFlowBinding) / 4;
        break;
    case '=':
        f.words = constant_words(f.type);
        break;
    case '>':
        f.words = f.place == ~0u ? 1 : 0;
        break;
    default:
        f.words = 1;
    }
    return f;
}

// Calls `visit(field, word, list)` for each field with its first word and, for an out list, its
// index among the lists; stops when `visit` returns true.
template <typename Visit> constexpr bool each_field(std::string_view fields, Visit visit) {
    u32 word = 0, list = 0;
    size_t at = 0;
    while (at < fields.size()) {
        size_t end = fields.find(' ', at);
        if (end == std::string_view::npos) end = fields.size();
        if (end > at) {
            const Field f = field(fields.substr(at, end - at));
            if (visit(f, word, list)) return true;
            word += f.words;
            list += f.role == '!';
        }
        at = end + 1;
    }
    return false;
}

// Not a constant expression: a name the kind does not have stops the build there.
inline void no_such_field() {}

} // namespace layout

// The word of the field of that name (`nth`: of its later ones of that name, 0 the first).
consteval u32 word(std::string_view fields, std::string_view name, u32 nth = 0) {
    u32 out = ~0u;
    if (!layout::each_field(fields, [&](const layout::Field &f, u32 w, u32) {
            if (f.name != name || !f.words || nth-- != 0) return false;
            out = w;
            return true;
        }))
        layout::no_such_field();
    return out;
}
consteval u32 word(const NodeKind &kind, std::string_view name, u32 nth = 0) {
    return word(kind.fields, name, nth);
}

// The fixed words: the word the out lists start at.
consteval u32 lists_at(std::string_view fields) {
    u32 out = 0;
    layout::each_field(fields, [&](const layout::Field &f, u32 w, u32) {
        out = w + f.words;
        return false;
    });
    return out;
}
consteval u32 lists_at(const NodeKind &kind) {
    return lists_at(kind.fields);
}

// The kind's out lists.
consteval u32 list_count(const NodeKind &kind) {
    u32 out = 0;
    layout::each_field(kind.fields, [&](const layout::Field &f, u32, u32 l) {
        out = l + (f.role == '!');
        return false;
    });
    return out;
}

// The index of the out list of that name among the kind's lists.
consteval u32 list_index(std::string_view fields, std::string_view name) {
    u32 out = ~0u;
    if (!layout::each_field(fields, [&](const layout::Field &f, u32, u32 l) {
            if (f.role != '!' || f.name != name) return false;
            out = l;
            return true;
        }))
        layout::no_such_field();
    return out;
}
consteval u32 list_index(const NodeKind &kind, std::string_view name) {
    return list_index(kind.fields, name);
}

// The byte of a block's output of that name in its block.
consteval u32 place(std::string_view fields, std::string_view name) {
    u32 out = ~0u;
    if (!layout::each_field(fields, [&](const layout::Field &f, u32, u32) {
            if (f.name != name || f.place == ~0u) return false;
            out = f.place;
            return true;
        }))
        layout::no_such_field();
    return out;
}
consteval u32 place(const NodeKind &kind, std::string_view name) {
    return place(kind.fields, name);
}

// The bytes of the kind's block of outputs.
consteval u32 block_bytes(const NodeKind &kind) {
    u32 out = 0;
    if (!layout::each_field(kind.fields, [&](const layout::Field &f, u32, u32) {
            out = f.bytes;
            return f.role == '^';
        }))
        layout::no_such_field();
    return out;
}

// Whether the kinds lay out their data alike, the value types aside: one node function reads them all.
consteval bool same_words(std::string_view a, std::string_view b, bool names = true) {
    size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && a[i] == ' ')
            ++i;
        while (j < b.size() && b[j] == ' ')
            ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        const size_t ei = a.find(' ', i) == std::string_view::npos ? a.size() : a.find(' ', i);
        const size_t ej = b.find(' ', j) == std::string_view::npos ? b.size() : b.find(' ', j);
        const layout::Field x = layout::field(a.substr(i, ei - i)), y = layout::field(b.substr(j, ej - j));
        if (x.role != y.role || (names && x.name != y.name) || x.words != y.words || x.place != y.place)
            return false;
        i = ei;
        j = ej;
    }
}
template <typename... Kinds> consteval bool same_words(const NodeKind &a, const Kinds &...others) {
    return (same_words(a.fields, others.fields) && ...);
}
// The same, the names aside too: the kinds' words stand in the order of those of `fields`.
template <typename... Kinds> consteval bool same_places(std::string_view fields, const Kinds &...kinds) {
    return (same_words(fields, kinds.fields, false) && ...);
}

// Whether each field of those names (space-separated) takes the same word in each kind: one helper
// reads it for them all.
template <typename... Kinds>
consteval bool same_word(std::string_view names, const NodeKind &a, const Kinds &...others) {
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find(' ', at);
        if (end == std::string_view::npos) end = names.size();
        const std::string_view name = names.substr(at, end - at);
        if (!((word(a, name) == word(others, name)) && ...)) return false;
        at = end + 1;
    }
    return true;
}

// Fields several kinds share, read by one node function.
inline constexpr const char *ONE_FLOAT = "a:f >output:f";
inline constexpr const char *TWO_FLOATS = "a:f b:f >output:f";
inline constexpr const char *FLOAT_TEST = "a:f b:f >output:b";
inline constexpr const char *TWO_VECTORS = "a:v b:v >output:v";
inline constexpr const char *VECTOR_SCALAR = "v:v f:f >output:v";
inline constexpr const char *EIGHT_LISTS = "!out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8";

namespace kinds {

// Events and the flows of other units and levels.
inline constexpr NodeKind EXTERNAL_EVENT{"External Event", 0, "%event ~disabled:b !out"};
inline constexpr NodeKind UNIT_EVENT{"Unit Event", 7, "%event >unit:u !out"};
inline constexpr NodeKind SPAWN_UNIT{"Spawn Unit", 2, "resource:s =pose:p ~unit:u & !spawned !unspawned"};
inline constexpr NodeKind SPAWN_UNIT_AT{"Spawn Unit At", 28,
                                        "resource:s position:v rotation:q ~unit:u & !spawned !unspawned"};
inline constexpr NodeKind UNIT_FLOW{"Unit Flow", 10, "%level_unit >unit:u &"};
inline constexpr NodeKind SUBROUTINE{"Subroutine", 39, "=flow:h _ _ _ ~enabled:b=1 &"};
inline constexpr NodeKind UNSPAWN_UNIT{"Unspawn Unit", 21, "unit:u linked:b !out"};
inline constexpr NodeKind TRIGGER_UNIT_EVENT{"Trigger Unit Event", 22, "unit:u =event:e"};
inline constexpr NodeKind RETURN_TO_PARENT{"Return To Parent", 23, "=port:u"};
inline constexpr NodeKind TRIGGER_LEVEL_EVENT{"Trigger Level Event", 37, "=event:e"};
// Control.
inline constexpr NodeKind DELAY{"Delay", 6, "delay:f !out"};
inline constexpr NodeKind ONCE{"Once", 19, "~count:n !out"};
inline constexpr NodeKind GATE{"Gate", 20, "~open:b !out"};
inline constexpr NodeKind FLIP_FLOP{"Flip Flop", 24, "~state:n !first !second"};
inline constexpr NodeKind RANDOM_OUTPUT{"Random Output", 25,
                                        "~last:n=4294967295 !out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8"};
inline constexpr NodeKind SHUFFLE_OUTPUT{"Shuffle Output", 281,
                                         "~mask:n !out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8"};
inline constexpr NodeKind SEQUENCE{"Sequence", 44, EIGHT_LISTS};
inline constexpr NodeKind BRANCH{"Branch", 55, "condition:b !true !false"};
inline constexpr NodeKind FOR_LOOP{"For Loop", 56, "from:f to:f step:f >index:f !body !completed"};
inline constexpr NodeKind WHILE_LOOP{"While Loop", 169, "condition:b ~counter:f !body !completed"};
inline constexpr NodeKind TIMER{"Timer", 170,
                                "interval:f repeat:b fire_on_start:b ~running:n ~pending:f ~skip:f !out"};
inline constexpr NodeKind RAYCAST{
    "Raycast", 254,
    "=query:u collision_filter:s from:v direction:v max_distance:f ^48 >unit:u@0 >actor:a@8 >hit:b@16 "
    ">position:v@20 >distance:f@32 >normal:v@36 !out"};
inline constexpr NodeKind COMPARE_VALUES{"Compare Values", 36, "=type:y a:? =type:y b:? !equal !not_equal"};
inline constexpr NodeKind COMPARE_NUMBERS{"Compare Numbers", 31,
                                          "a:f b:f !less !less_or_equal !equal !greater_or_equal !greater"};
// Lua.
inline constexpr NodeKind CALL_LUA_FUNCTION{"Call Lua Function", 16, "=table:t =function:T * !out"};
inline constexpr NodeKind LUA_CODE{"Lua Code", 18, "=code:T ~chunk:n=4294967294 * !out"};
inline constexpr NodeKind LUA_SCRIPT{"Lua Script", 17, "_ $"};
inline constexpr NodeKind SCRIPT_CALLBACK{"Script Callback", 5, "=method:T unit:u !out"};
// Scalars.
inline constexpr NodeKind FLOAT_ADD{"Float Add", 53, TWO_FLOATS};
inline constexpr NodeKind FLOAT_SUBTRACT{"Float Subtract", 85, TWO_FLOATS};
inline constexpr NodeKind FLOAT_MULTIPLY{"Float Multiply", 54, TWO_FLOATS};
inline constexpr NodeKind FLOAT_DIVIDE{"Float Divide", 157, TWO_FLOATS};
inline constexpr NodeKind FLOAT_POWER{"Float Power", 92, TWO_FLOATS};
inline constexpr NodeKind FLOAT_MODULO{"Float Modulo", 94, TWO_FLOATS};
inline constexpr NodeKind FLOAT_MAX{"Float Max", 67, TWO_FLOATS};
inline constexpr NodeKind FLOAT_MIN{"Float Min", 68, TWO_FLOATS};
inline constexpr NodeKind FLOAT_CLAMP{"Float Clamp", 76, "value:f min:f max:f >output:f"};
inline constexpr NodeKind FLOAT_LERP{"Float Lerp", 93, "a:f b:f t:f >output:f"};
inline constexpr NodeKind NORMALIZE_TO_RANGE{"Normalize To Range", 95, "value:f min:f max:f >output:f"};
inline constexpr NodeKind FLOAT_CEIL{"Float Ceil", 78, ONE_FLOAT};
inline constexpr NodeKind FLOAT_FLOOR{"Float Floor", 79, ONE_FLOAT};
inline constexpr NodeKind FLOAT_FRACTION{"Float Fraction", 80, ONE_FLOAT};
inline constexpr NodeKind FLOAT_ROUND{"Float Round", 81, ONE_FLOAT};
inline constexpr NodeKind FLOAT_SIGN{"Float Sign", 82, ONE_FLOAT};
inline constexpr NodeKind FLOAT_SQUARE_ROOT{"Float Square Root", 83, ONE_FLOAT};
inline constexpr NodeKind FLOAT_SQUARE{"Float Square", 84, ONE_FLOAT};
inline constexpr NodeKind FLOAT_ABSOLUTE{"Float Absolute", 246, ONE_FLOAT};
inline constexpr NodeKind COSINE{"Cosine", 135, ONE_FLOAT};
inline constexpr NodeKind SINE{"Sine", 136, ONE_FLOAT};
inline constexpr NodeKind TANGENT{"Tangent", 137, ONE_FLOAT};
inline constexpr NodeKind ARC_COSINE{"Arc Cosine", 132, ONE_FLOAT};
inline constexpr NodeKind ARC_SINE{"Arc Sine", 133, ONE_FLOAT};
inline constexpr NodeKind ARC_TANGENT_2{"Arc Tangent 2", 134, TWO_FLOATS};
inline constexpr NodeKind FLOAT_EQUAL{"Float Equal", 86, FLOAT_TEST};
inline constexpr NodeKind FLOAT_NOT_EQUAL{"Float Not Equal", 87, FLOAT_TEST};
inline constexpr NodeKind FLOAT_LESS{"Float Less", 88, FLOAT_TEST};
inline constexpr NodeKind FLOAT_LESS_OR_EQUAL{"Float Less Or Equal", 89, FLOAT_TEST};
inline constexpr NodeKind FLOAT_GREATER{"Float Greater", 90, FLOAT_TEST};
inline constexpr NodeKind FLOAT_GREATER_OR_EQUAL{"Float Greater Or Equal", 91, FLOAT_TEST};
inline constexpr NodeKind RANDOM_FLOAT{"Random Float", 42, "min:f max:f >output:f"};
inline constexpr NodeKind FLOAT_ACCUMULATOR{"Float Accumulator", 30, "set:f amount:f ~value:f !out"};
// Vectors and quaternions.
inline constexpr NodeKind VECTOR3_ADD{"Vector3 Add", 51, TWO_VECTORS};
inline constexpr NodeKind VECTOR3_SUBTRACT{"Vector3 Subtract", 73, TWO_VECTORS};
inline constexpr NodeKind VECTOR3_MULTIPLY{"Vector3 Multiply", 130, TWO_VECTORS};
inline constexpr NodeKind VECTOR3_SCALE{"Vector3 Scale", 52, VECTOR_SCALAR};
inline constexpr NodeKind VECTOR3_ADD_SCALAR{"Vector3 Add Scalar", 127, VECTOR_SCALAR};
inline constexpr NodeKind VECTOR3_SUBTRACT_SCALAR{"Vector3 Subtract Scalar", 128, VECTOR_SCALAR};
inline constexpr NodeKind VECTOR3_DIVIDE_SCALAR{"Vector3 Divide Scalar", 129, VECTOR_SCALAR};
inline constexpr NodeKind VECTOR3_NORMALIZE{"Vector3 Normalize", 74, "a:v >output:v"};
inline constexpr NodeKind VECTOR3_LENGTH{"Vector3 Length", 118, "a:v >output:f"};
inline constexpr NodeKind VECTOR3_CROSS{"Vector3 Cross", 123, TWO_VECTORS};
inline constexpr NodeKind VECTOR3_DOT{"Vector3 Dot", 124, "a:v b:v >output:f"};
inline constexpr NodeKind VECTOR3_EQUAL{"Vector3 Equal", 125, "a:v b:v >output:b"};
inline constexpr NodeKind VECTOR3_NOT_EQUAL{"Vector3 Not Equal", 131, "a:v b:v >output:b"};
inline constexpr NodeKind VECTOR3_LERP{"Vector3 Lerp", 126, "a:v b:v t:f >output:v"};
inline constexpr NodeKind SPLIT_VECTOR3{"Split Vector3", 50, "v:v >x:f >y:f >z:f"};
inline constexpr NodeKind MAKE_VECTOR3{"Make Vector3", 62, "x:f y:f z:f >output:v"};
inline constexpr NodeKind RANDOM_UNIT_VECTOR{"Random Unit Vector", 48, ">output:v"};
inline constexpr NodeKind RANDOM_VECTOR3{"Random Vector3", 72, "min:v max:v >output:v"};
inline constexpr NodeKind QUATERNION_FROM_EULER{"Quaternion From Euler", 70, "x:f y:f z:f >output:q"};
inline constexpr NodeKind QUATERNION_TO_EULER{"Quaternion To Euler", 71, "q:q >x:f >y:f >z:f"};
inline constexpr NodeKind QUATERNION_FROM_AXIS_ANGLE{"Quaternion From Axis Angle", 119,
                                                     "axis:v angle:f >output:q"};
inline constexpr NodeKind QUATERNION_TO_AXIS_ANGLE{"Quaternion To Axis Angle", 122, "q:q >axis:v >angle:f"};
inline constexpr NodeKind LOOK_ROTATION{"Look Rotation", 120, "forward:v up:v >output:q"};
inline constexpr NodeKind QUATERNION_AXES{"Quaternion Axes", 121, "q:q >x_axis:v >z_axis:v >y_axis:v"};
inline constexpr NodeKind QUATERNION_ADD_EULER{"Quaternion Add Euler", 150, "a:q b:q >output:q"};
inline constexpr NodeKind QUATERNION_SCALE_EULER{"Quaternion Scale Euler", 151, "q:q factor:f >output:q"};
inline constexpr NodeKind QUATERNION_EQUAL{"Quaternion Equal", 152, "a:q b:q >output:b"};
inline constexpr NodeKind QUATERNION_NOT_EQUAL{"Quaternion Not Equal", 153, "a:q b:q >output:b"};
inline constexpr NodeKind QUATERNION_LERP{"Quaternion Lerp", 156, "a:q b:q t:f >output:q"};
// Booleans.
inline constexpr NodeKind BOOL_AND{"Bool And", 228, "a:b b:b >output:b"};
inline constexpr NodeKind BOOL_OR{"Bool Or", 229, "a:b b:b >output:b"};
inline constexpr NodeKind BOOL_XOR{"Bool Xor", 230, "a:b b:b >output:b"};
inline constexpr NodeKind BOOL_NOT{"Bool Not", 231, "a:b >output:b"};
inline constexpr NodeKind BOOL_EQUAL{"Bool Equal", 232, "a:b b:b >output:b"};
inline constexpr NodeKind BOOL_NOT_EQUAL{"Bool Not Equal", 233, "a:b b:b >output:b"};
// Conversions, texts and the application.
inline constexpr NodeKind PRINT{"Print", 1, "a:s b:s !out"};
inline constexpr NodeKind VECTOR3_TO_TEXT{"Vector3 To Text", 49, "value:v >output:s"};
inline constexpr NodeKind NUMBER_TO_TEXT{"Number To Text", 63, "value:f >output:s"};
inline constexpr NodeKind QUATERNION_TO_TEXT{"Quaternion To Text", 148, "value:q >output:s"};
inline constexpr NodeKind BOOL_TO_TEXT{"Bool To Text", 147, "value:b >output:s"};
inline constexpr NodeKind ID_TO_TEXT{"Id To Text", 267, "value:i >output:s"};
inline constexpr NodeKind TEXT_TO_ID{"Text To Id", 47, "value:s >output:i"};
inline constexpr NodeKind NUMBER_TO_VECTOR3{"Number To Vector3", 138, "value:f >output:v"};
inline constexpr NodeKind NUMBER_TO_BOOL{"Number To Bool", 139, "value:f >output:b"};
inline constexpr NodeKind INTEGER_TO_NUMBER{"Integer To Number", 140, "value:n >output:f"};
inline constexpr NodeKind CONCATENATE_TEXT{"Concatenate Text", 149, "a:s b:s >output:s"};
inline constexpr NodeKind TEXT_EQUAL{"Text Equal", 234, "a:s b:s >output:b"};
inline constexpr NodeKind TEXT_NOT_EQUAL{"Text Not Equal", 235, "a:s b:s >output:b"};
inline constexpr NodeKind TEXT_LENGTH{"Text Length", 236, "value:s >output:f"};
inline constexpr NodeKind COPY_TEXT{"Copy Text", 279, "value:s >output:s"};
inline constexpr NodeKind POSITION_AND_ROTATION{"Position And Rotation", 189,
                                                "=position:V =rotation:Q >position:v >rotation:q"};
inline constexpr NodeKind FRAME_TIME{"Frame Time", 66, ">output:f"};
inline constexpr NodeKind TIME_SINCE_LAUNCH{"Time Since Launch", 261, ">output:f"};
inline constexpr NodeKind PLATFORM{"Platform", 262, ">output:s"};
inline constexpr NodeKind BUILD{"Build", 263, ">output:s"};
inline constexpr NodeKind SOURCE_PLATFORM{"Source Platform", 264, ">output:s"};
inline constexpr NodeKind RESOLUTION{"Resolution", 265, ">width:f >height:f"};
inline constexpr NodeKind QUIT{"Quit", 260, ""};
// Unit transforms, links and visibility.
inline constexpr NodeKind SET_UNIT_POSE{"Set Unit Pose", 4, "=pose:p unit:u !out"};
inline constexpr NodeKind GET_LOCAL_POSITION{"Get Local Position", 26, "unit:u node:i >output:v"};
inline constexpr NodeKind SET_LOCAL_POSITION{"Set Local Position", 100,
                                             "position:v node:i teleport:b unit:u !out"};
inline constexpr NodeKind GET_LOCAL_ROTATION{"Get Local Rotation", 98, "unit:u node:i >output:q"};
inline constexpr NodeKind SET_LOCAL_ROTATION{"Set Local Rotation", 97,
                                             "rotation:q node:i teleport:b unit:u !out"};
inline constexpr NodeKind SET_LOCAL_SCALE{"Set Local Scale", 275, "scale:v node:i teleport:b unit:u !out"};
inline constexpr NodeKind GET_LOCAL_SCALE{"Get Local Scale", 276, "unit:u node:i >output:v"};
inline constexpr NodeKind GET_WORLD_POSITION{"Get World Position", 141, "unit:u node:i >output:v"};
inline constexpr NodeKind GET_WORLD_ROTATION{"Get World Rotation", 142, "unit:u node:i >output:q"};
inline constexpr NodeKind TRANSLATE_NODE{"Translate Node", 117,
                                         "unit:u node:i offset:v velocity:v teleport:b !out"};
inline constexpr NodeKind ROTATE_NODE{"Rotate Node", 146,
                                      "unit:u node:i rotation:q angular_velocity:v teleport:b !out"};
inline constexpr NodeKind LINK_UNIT{"Link Unit", 41,
                                    "child:u =child_node:e parent:u =parent_node:e !linked !unlinked"};
inline constexpr NodeKind SET_UNIT_VISIBILITY{"Set Unit Visibility", 27, "unit:u group:i visible:b !out"};
inline constexpr NodeKind UPDATE_UNIT{"Update Unit", 247, "unit:u !out"};
// Unit data and queries.
inline constexpr NodeKind GET_UNIT_DATA_TABLE{"Get Unit Data Table", 168,
                                              "unit:u table:n key_id:n key:s >output:n"};
inline constexpr NodeKind GET_UNIT_DATA_NUMBER{"Get Unit Data Number", 159,
                                               "unit:u table:n key_id:n key:s >output:f"};
inline constexpr NodeKind GET_UNIT_DATA_BOOL{"Get Unit Data Bool", 160,
                                             "unit:u table:n key_id:n key:s >output:b"};
inline constexpr NodeKind GET_UNIT_DATA_STRING{"Get Unit Data String", 162,
                                               "unit:u table:n key_id:n key:s >output:s"};
inline constexpr NodeKind GET_UNIT_DATA_VECTOR3{"Get Unit Data Vector3", 164,
                                                "unit:u table:n key_id:n key:s >output:v"};
inline constexpr NodeKind GET_UNIT_DATA_QUATERNION{"Get Unit Data Quaternion", 166,
                                                   "unit:u table:n key_id:n key:s >output:q"};
inline constexpr NodeKind SET_UNIT_DATA_NUMBER{"Set Unit Data Number", 158, "unit:u key:s value:f !out"};
inline constexpr NodeKind SET_UNIT_DATA_BOOL{"Set Unit Data Bool", 161, "unit:u key:s value:b !out"};
inline constexpr NodeKind SET_UNIT_DATA_STRING{"Set Unit Data String", 163, "unit:u key:s value:s !out"};
inline constexpr NodeKind SET_UNIT_DATA_VECTOR3{"Set Unit Data Vector3", 165, "unit:u key:s value:v !out"};
inline constexpr NodeKind SET_UNIT_DATA_QUATERNION{"Set Unit Data Quaternion", 167,
                                                   "unit:u key:s value:q !out"};
inline constexpr NodeKind GET_ACTOR_COUNT{"Get Actor Count", 143, "unit:u >output:f"};
inline constexpr NodeKind GET_ACTOR{"Get Actor", 61, "unit:u index:f actor_name:s >output:a"};
inline constexpr NodeKind GET_UNIT_MOVER{"Get Unit Mover", 109, "unit:u >output:m"};
inline constexpr NodeKind GET_UNIT_LIGHT{"Get Unit Light", 190, "unit:u light_name:s >output:l"};
inline constexpr NodeKind GET_UNIT_CAMERA{"Get Unit Camera", 96, "unit:u camera_name:s >output:c"};
inline constexpr NodeKind GET_UNIT_MESH{"Get Unit Mesh", 242, "unit:u mesh_name:s >output:h"};
inline constexpr NodeKind UNIT_IS_RESOURCE{"Unit Is Resource", 75, "unit:u resource:s >output:b"};
inline constexpr NodeKind UNIT_IS_ALIVE{"Unit Is Alive", 239, "unit:u >output:b"};
inline constexpr NodeKind GET_UNIT_NAME{"Get Unit Name", 240, "unit:u >output:s"};
inline constexpr NodeKind GET_UNIT_RESOURCE_NAME{"Get Unit Resource Name", 241, "unit:u >output:s"};
inline constexpr NodeKind SET_UNIT_MOVER{"Set Unit Mover", 253, "unit:u mover:s !out"};
// Scoped variables (scope 1 the application, 0 this flow, else the owner's environment).
inline constexpr NodeKind SET_FLOW_NUMBER{"Set Flow Number", 214, "value:f variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_BOOL{"Set Flow Bool", 218, "value:b variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_VECTOR3{"Set Flow Vector3", 215, "value:v variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_QUATERNION{"Set Flow Quaternion", 216, "value:q variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_STRING{"Set Flow String", 217, "value:s variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_UNIT{"Set Flow Unit", 34, "value:u variable:s =scope:u"};
inline constexpr NodeKind SET_FLOW_ID{"Set Flow Id", 219, "value:i variable:s =scope:u"};
inline constexpr NodeKind GET_FLOW_NUMBER{"Get Flow Number", 269, "variable:s =scope:u >output:f"};
inline constexpr NodeKind GET_FLOW_BOOL{"Get Flow Bool", 273, "variable:s =scope:u >output:b"};
inline constexpr NodeKind GET_FLOW_VECTOR3{"Get Flow Vector3", 270, "variable:s =scope:u >output:v"};
inline constexpr NodeKind GET_FLOW_QUATERNION{"Get Flow Quaternion", 271, "variable:s =scope:u >output:q"};
inline constexpr NodeKind GET_FLOW_STRING{"Get Flow String", 272, "variable:s =scope:u >output:s"};
inline constexpr NodeKind GET_FLOW_UNIT{"Get Flow Unit", 268, "variable:s =scope:u >output:u"};
inline constexpr NodeKind GET_FLOW_ID{"Get Flow Id", 274, "_ variable:s =scope:u >output:i"};
// Cameras: the camera, or without one every camera of the unit.
inline constexpr NodeKind SET_CAMERA_LOCAL_POSITION{"Set Camera Local Position", 110,
                                                    "unit:u camera:c position:v !out"};
inline constexpr NodeKind GET_CAMERA_LOCAL_POSITION{"Get Camera Local Position", 111,
                                                    "unit:u camera:c >output:v"};
inline constexpr NodeKind SET_CAMERA_LOCAL_ROTATION{"Set Camera Local Rotation", 112,
                                                    "unit:u camera:c rotation:q !out"};
inline constexpr NodeKind GET_CAMERA_LOCAL_ROTATION{"Get Camera Local Rotation", 113,
                                                    "unit:u camera:c >output:q"};
inline constexpr NodeKind GET_CAMERA_WORLD_POSITION{"Get Camera World Position", 114,
                                                    "unit:u camera:c >output:v"};
inline constexpr NodeKind GET_CAMERA_WORLD_ROTATION{"Get Camera World Rotation", 115,
                                                    "unit:u camera:c >output:q"};
inline constexpr NodeKind MOVE_CAMERA{"Move Camera", 116, "unit:u camera:c offset:v velocity:v !out"};
inline constexpr NodeKind CAMERA_SCREEN_TO_WORLD{"Camera Screen To World", 255,
                                                 "unit:u camera:c screen_position:v depth:f >output:v"};
inline constexpr NodeKind CAMERA_WORLD_TO_SCREEN{
    "Camera World To Screen", 256, "unit:u camera:c world_position:v >screen_position:v >depth:f"};
inline constexpr NodeKind CAMERA_POINT_IN_VIEW{"Camera Point In View", 257,
                                               "unit:u camera:c world_position:v >inside:b >distance:f"};
inline constexpr NodeKind CAMERA_SCREEN_DIRECTION{"Camera Screen Direction", 266,
                                                  "unit:u camera:c screen_position:v depth:f >output:v"};
// Lights: the light, or without one every light of the unit.
inline constexpr NodeKind SET_LIGHT_INTENSITY{"Set Light Intensity", 191, "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_VOLUMETRIC_INTENSITY{"Set Light Volumetric Intensity", 192,
                                                         "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_FALLOFF_START{"Set Light Falloff Start", 206,
                                                  "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_FALLOFF_END{"Set Light Falloff End", 207, "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_COLOR{"Set Light Color", 208, "unit:u light:l value:v !out"};
inline constexpr NodeKind SET_LIGHT_SPOT_ANGLE_START{"Set Light Spot Angle Start", 210,
                                                     "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_SPOT_ANGLE_END{"Set Light Spot Angle End", 211,
                                                   "unit:u light:l value:f !out"};
inline constexpr NodeKind SET_LIGHT_ENABLED{"Set Light Enabled", 212, "unit:u light:l enabled:b !out"};
inline constexpr NodeKind SET_LIGHT_TYPE{"Set Light Type", 213, "unit:u light:l type:s !out"};
inline constexpr NodeKind SET_LIGHT_LOCAL_POSITION{"Set Light Local Position", 194,
                                                   "unit:u light:l position:v !out"};
inline constexpr NodeKind SET_LIGHT_LOCAL_ROTATION{"Set Light Local Rotation", 196,
                                                   "unit:u light:l rotation:q !out"};
inline constexpr NodeKind MOVE_LIGHT{"Move Light", 199, "unit:u light:l offset:v velocity:v !out"};
inline constexpr NodeKind GET_LIGHT_LOCAL_POSITION{"Get Light Local Position", 193, "light:l >output:v"};
inline constexpr NodeKind GET_LIGHT_LOCAL_ROTATION{"Get Light Local Rotation", 195, "light:l >output:q"};
inline constexpr NodeKind GET_LIGHT_WORLD_POSITION{"Get Light World Position", 197, "light:l >output:v"};
inline constexpr NodeKind GET_LIGHT_WORLD_ROTATION{"Get Light World Rotation", 198, "light:l >output:q"};
inline constexpr NodeKind GET_LIGHT_FALLOFF_START{"Get Light Falloff Start", 200, "light:l >output:f"};
inline constexpr NodeKind GET_LIGHT_FALLOFF_END{"Get Light Falloff End", 201, "light:l >output:f"};
inline constexpr NodeKind GET_LIGHT_COLOR{"Get Light Color", 202, "light:l >output:v"};
inline constexpr NodeKind GET_LIGHT_INTENSITY{"Get Light Intensity", 203, "light:l >output:f"};
inline constexpr NodeKind GET_LIGHT_VOLUMETRIC_INTENSITY{"Get Light Volumetric Intensity", 204,
                                                         "light:l >output:f"};
inline constexpr NodeKind GET_LIGHT_MATERIAL{"Get Light Material", 205, "light:l >output:t"};
// Materials.
inline constexpr NodeKind GET_MESH_MATERIAL{"Get Mesh Material", 243, "mesh:h material_name:s >output:t"};
inline constexpr NodeKind SET_MATERIAL_VARIABLE{"Set Material Variable", 244,
                                                "material:t variable:s value:f vector:v !out"};
inline constexpr NodeKind SET_MATERIAL_SHADER_PASS_FLAG{"Set Material Shader Pass Flag", 245,
                                                        "material:t flag:s enabled:b !out"};
// Physics actors: the actor, or without one the unit's actors.
inline constexpr NodeKind SET_ACTOR_COLLISION_ENABLED{"Set Actor Collision Enabled", 171,
                                                      "unit:u actor:a enabled:b !out"};
inline constexpr NodeKind SET_ACTOR_LINEAR_DAMPING{"Set Actor Linear Damping", 178,
                                                   "unit:u actor:a value:f !out"};
inline constexpr NodeKind SET_ACTOR_ANGULAR_DAMPING{"Set Actor Angular Damping", 179,
                                                    "unit:u actor:a value:f !out"};
inline constexpr NodeKind WAKE_ACTOR{"Wake Actor", 180, "unit:u actor:a !out"};
inline constexpr NodeKind PUT_ACTOR_TO_SLEEP{"Put Actor To Sleep", 181, "unit:u actor:a !out"};
inline constexpr NodeKind SET_ACTOR_VELOCITY{"Set Actor Velocity", 57, "unit:u actor:a velocity:v !out"};
inline constexpr NodeKind SET_ACTOR_ANGULAR_VELOCITY{"Set Actor Angular Velocity", 77,
                                                     "unit:u actor:a velocity:v !out"};
inline constexpr NodeKind SET_ACTOR_POSITION{"Set Actor Position", 58, "unit:u actor:a position:v !out"};
inline constexpr NodeKind SET_ACTOR_ROTATION{"Set Actor Rotation", 59, "unit:u actor:a rotation:q !out"};
inline constexpr NodeKind ADD_ACTOR_VELOCITY{"Add Actor Velocity", 186,
                                             "unit:u actor:a velocity:v position:v !out"};
inline constexpr NodeKind ADD_ACTOR_IMPULSE{"Add Actor Impulse", 187,
                                            "unit:u actor:a impulse:v position:v !out"};
inline constexpr NodeKind ADD_ACTOR_TORQUE_IMPULSE{"Add Actor Torque Impulse", 188,
                                                   "unit:u actor:a torque:v !out"};
inline constexpr NodeKind IS_ACTOR_STATIC{"Is Actor Static", 172, "actor:a >output:b"};
inline constexpr NodeKind IS_ACTOR_DYNAMIC{"Is Actor Dynamic", 173, "actor:a >output:b"};
inline constexpr NodeKind IS_ACTOR_KINEMATIC{"Is Actor Kinematic", 174, "actor:a >output:b"};
inline constexpr NodeKind IS_ACTOR_PHYSICAL{"Is Actor Physical", 176, "actor:a >output:b"};
inline constexpr NodeKind IS_ACTOR_COLLISION_ENABLED{"Is Actor Collision Enabled", 175, "actor:a >output:b"};
inline constexpr NodeKind IS_ACTOR_SLEEPING{"Is Actor Sleeping", 177, "actor:a >output:b"};
inline constexpr NodeKind GET_ACTOR_LINEAR_DAMPING{"Get Actor Linear Damping", 182, "actor:a >output:f"};
inline constexpr NodeKind GET_ACTOR_ANGULAR_DAMPING{"Get Actor Angular Damping", 183, "actor:a >output:f"};
inline constexpr NodeKind GET_ACTOR_CENTER_OF_MASS{"Get Actor Center Of Mass", 184, "actor:a >output:v"};
inline constexpr NodeKind GET_ACTOR_ANGULAR_VELOCITY{"Get Actor Angular Velocity", 185, "actor:a >output:v"};
inline constexpr NodeKind GET_ACTOR_VELOCITY{"Get Actor Velocity", 99, "actor:a >output:v"};
inline constexpr NodeKind GET_ACTOR_POSITION{"Get Actor Position", 65, "actor:a >output:v"};
inline constexpr NodeKind GET_ACTOR_ROTATION{"Get Actor Rotation", 69, "actor:a >output:q"};
inline constexpr NodeKind ACTOR_UNIT{"Actor Unit", 258, "actor:a >output:u"};
inline constexpr NodeKind SET_GRAVITY{"Set Gravity", 60, "gravity:v !out"};
inline constexpr NodeKind ACTOR_CONTACT_EVENT{
    "Actor Contact Event", 13,
    "%actor ^60 >this_actor:a@0 >other_actor:a@8 >other_unit:u@16 !enter !stay !leave"};
inline constexpr NodeKind ACTOR_PAIR_EVENT{
    "Actor Pair Event", 12, "%actor ^24 >other_unit:u@0 >other_actor:a@8 >this_actor:a@16 !enter !leave"};
inline constexpr NodeKind PHYSICS_VOLUME{
    "Physics Volume", 35, "%volume ^24 >other_unit:u@0 >other_actor:a@8 >this_actor:a@16 !enter !leave"};
inline constexpr NodeKind CREATE_ACTOR{"Create Actor", 144, "unit:u actor:s velocity_inheritance:f !out"};
inline constexpr NodeKind DESTROY_ACTOR{"Destroy Actor", 145, "unit:u actor:s !out"};
inline constexpr NodeKind SPHERICAL_PUSH{
    "Spherical Push", 282,
    "unit:u node:i velocity_inheritance:f strength:f mass_offset:f offset_min:v offset_max:v !out"};
inline constexpr NodeKind PUSH_ACTORS{"Push Actors", 43,
                                      "unit:u actor:a push:v mass_offset:f local_offset:v !out"};
inline constexpr NodeKind CLEANUP_ACTORS{"Cleanup Actors", 283, "unit:u only_sleeping:b !out"};
// What a unit's mover runs into: an actor's shape, or another mover.
inline constexpr NodeKind MOVER_CONTACT_EVENT{
    "Mover Contact Event", 14,
    "%mover ^64 >other_unit:u@0 >other_actor:a@8 >this_mover:m@16 >position:v@24 >normal:v@36 "
    ">direction:v@48 >length:f@60 !out"};
inline constexpr NodeKind MOVER_PAIR_EVENT{
    "Mover Pair Event", 15, "%mover ^24 >other_unit:u@0 >other_mover:m@8 >this_mover:m@16 !out"};
// Movers: the mover, or without one the unit's.
inline constexpr NodeKind GET_MOVER_RADIUS{"Get Mover Radius", 102, "unit:u mover:m >output:f"};
inline constexpr NodeKind GET_MOVER_MAX_SLOPE_ANGLE{"Get Mover Max Slope Angle", 103,
                                                    "unit:u mover:m >output:f"};
inline constexpr NodeKind SET_MOVER_MAX_SLOPE_ANGLE{"Set Mover Max Slope Angle", 104,
                                                    "unit:u mover:m angle:f !out"};
inline constexpr NodeKind GET_MOVER_POSITION{"Get Mover Position", 105, "unit:u mover:m >output:v"};
inline constexpr NodeKind GET_MOVER_CENTER{"Get Mover Center", 106, "unit:u mover:m >output:v"};
inline constexpr NodeKind SET_MOVER_POSITION{"Set Mover Position", 107, "unit:u mover:m position:v !out"};
inline constexpr NodeKind MOVE_MOVER{"Move Mover", 108, "unit:u mover:m displacement:v !out"};
inline constexpr NodeKind GET_MOVER_COLLISION_FLAGS{"Get Mover Collision Flags", 249,
                                                    "unit:u mover:m >up:b >down:b >sides:b"};
inline constexpr NodeKind GET_MOVER_STANDING_FRAMES{"Get Mover Standing Frames", 250,
                                                    "unit:u mover:m >output:f"};
inline constexpr NodeKind GET_MOVER_FLYING_FRAMES{"Get Mover Flying Frames", 251, "unit:u mover:m >output:f"};
inline constexpr NodeKind GET_MOVER_COLLIDING_ACTOR{"Get Mover Colliding Actor", 252,
                                                    "unit:u mover:m >output:a"};
inline constexpr NodeKind MOVER_UNIT{"Mover Unit", 259, "mover:m >output:u"};
// Animation.
inline constexpr NodeKind PLAY_ANIMATION{
    "Play Animation", 225,
    "animation:s speed:f blend_time:f loop:b unit:u ~playing:n !played !stopped "
    "!paused !resumed"};
inline constexpr NodeKind PLAY_SIMPLE_ANIMATION{
    "Play Simple Animation", 8, "from:f to:f speed:f =loop:u unit:u group:i !played !stopped"};
inline constexpr NodeKind SIMPLE_ANIMATION_CONTROLLER{
    "Simple Animation Controller", 29,
    "from:f to:f speed:f =loop:u unit:u group:i ~position:f !forward_ended !backward_ended"};
inline constexpr NodeKind ANIMATION_EVENT{"Animation Event", 9, "event:s unit:u !out"};
inline constexpr NodeKind SET_ANIMATION_VARIABLE{"Set Animation Variable", 154,
                                                 "unit:u variable:s value:f !out"};
inline constexpr NodeKind GET_ANIMATION_VARIABLE{"Get Animation Variable", 155,
                                                 "unit:u variable:s >output:f"};
inline constexpr NodeKind SET_CONSTRAINT_TARGET{"Set Constraint Target", 237,
                                                "unit:u target:s position:v rotation:q !out"};
// Level stories and particle effects.
inline constexpr NodeKind PLAY_LEVEL_STORY{
    "Play Level Story", 46,
    "=story:u start:f speed:f loop_mode:s loop_start:f loop_end:f ~id:n _ _ !played "
    "!stopped"};
inline constexpr NodeKind PARTICLE_EFFECT{
    "Particle Effect", 11, "effect:s node:i link:b =policy:u position:v rotation:q unit:u ~id:n"};
inline constexpr NodeKind LEVEL_PARTICLE_EFFECT{"Level Particle Effect", 32, "=index:u ~id:n"};
inline constexpr NodeKind SET_PARTICLE_VARIABLE{"Set Particle Variable", 277, "id:n variable:s value:v !out"};
// Input: the world's registry fires these from the device named.
inline constexpr NodeKind BUTTON_INPUT_EVENT{"Button Input Event", 64,
                                             "device:s index:n button:s >value:f !pressed !released !held"};
inline constexpr NodeKind AXIS_INPUT_EVENT{"Axis Input Event", 101,
                                           "device:s index:n axis:s >value:v !changed"};
inline constexpr NodeKind TOUCH_INPUT_EVENT{"Touch Input Event", 221, "panel:f >contact:f !down !up !moved"};
inline constexpr NodeKind TOUCH_CONTACT_COUNT{"Touch Contact Count", 220, "panel:f >output:f"};
inline constexpr NodeKind TOUCH_CONTACT_LOCATION_DELTA{"Touch Contact Location Delta", 222,
                                                       "panel:f contact:f >output:v"};
inline constexpr NodeKind TOUCH_CONTACT_LOCATION{"Touch Contact Location", 223,
                                                 "panel:f contact:f >output:v"};
inline constexpr NodeKind TOUCH_CONTACT_IS_PRIMARY{"Touch Contact Is Primary", 224,
                                                   "panel:f contact:f >output:b"};
inline constexpr NodeKind TOUCH_CONTACT_PRESSURE{"Touch Contact Pressure", 226,
                                                 "panel:f contact:f >output:f"};
inline constexpr NodeKind TOUCH_CONTACT_EDGE{"Touch Contact Edge", 227, "panel:f contact:f >output:s"};
inline constexpr NodeKind SET_SIMULATED_TOUCH_PANEL_ENABLED{"Set Simulated Touch Panel Enabled", 248,
                                                            "enabled:b !out"};

} // namespace kinds

} // namespace flow
} // namespace tarrowen
