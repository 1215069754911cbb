// The node kinds of a game's Flow: the engine's kinds (application/flow/flow_node_kinds.h has their
// words and the notation) with the ports events enter them by. The slots' value sizes must be those the
// engine's block check holds: flow_graph_source_test.cpp compares them.

#include "game_data/flow_node_kinds.h"

#include "application/flow/flow_node_kinds.h"

#include <cstring>

namespace game_data {

namespace {

// Builds the table that pairs the engine's node kinds with the ports events enter them by, and
// answers questions about it. make_kinds() fills the table through kind(), flow_node_kinds() keeps
// the one copy, and find_flow_node_kind() searches that copy by name. An entry found there can be
// given to flow_node_fields(), which parses its notation text into field records afresh on each
// call. The table is the only shared state and does not change once built, so pointers to its
// entries stay good. flow_constant_words() stands apart from it and passes its question on to the
// engine.
const char *const DATA = "", *const IN = "in", *const EVENT = "-";
// A node whose in-ports are only the events it forwards to another flow.
const char *const FORWARDED = " ";

// Joins the engine's half of a kind with the tool's half: name, type and notation come from `k`,
// so a change to them in the engine reaches the table without an edit here. Only the button, axis
// and touch input events pass a registration; the other rows keep NONE. The texts are held as
// pointers and not copied, so they must live as long as the table, which string literals do.
FlowNodeKind kind(const tarrowen::flow::NodeKind &k, const char *in_ports,
                  FlowNodeKind::Registration registration = FlowNodeKind::NONE) {
    // Filled by position, so this order must follow the members of FlowNodeKind. Name, fields and
    // in_ports are all plain char pointers, and exchanging two of them would still compile.
    return {k.name, k.type, k.fields, in_ports, registration};
}

// Where a row lists several ports, the order of the words gives the port numbers: in "enter open
// close toggle", enter is port 0 and toggle port 3. FlowWriter::entry puts that number above the
// low 16 bits, so port 3 of node 5 is 5 | 3 << 16 = 196613. Reordering the words would therefore
// change which port a name stands for.
std::vector<FlowNodeKind> make_kinds() {
    namespace kinds = tarrowen::flow::kinds;
    using R = FlowNodeKind::Registration;
    // A row brings its type number with it from the engine, so its place in the list does not
    // decide its type and the groups serve the reader. Place matters to the lookup by name only if
    // two rows share a name: the earlier one then hides the later. A kind without a row here
    // cannot be found by find_flow_node_kind().
    std::vector<FlowNodeKind> k = {
        // Events and the flows of other units and levels.
        kind(kinds::EXTERNAL_EVENT, "enable disable"),
        kind(kinds::UNIT_EVENT, EVENT),
        kind(kinds::SPAWN_UNIT, "spawn unspawn"),
        kind(kinds::SPAWN_UNIT_AT, "spawn unspawn"),
        kind(kinds::UNIT_FLOW, FORWARDED),
        kind(kinds::SUBROUTINE, "enable disable"),
        kind(kinds::UNSPAWN_UNIT, IN),
        kind(kinds::TRIGGER_UNIT_EVENT, IN),
        kind(kinds::RETURN_TO_PARENT, IN),
        kind(kinds::TRIGGER_LEVEL_EVENT, IN),
        // Control.
        kind(kinds::DELAY, IN),
        kind(kinds::ONCE, IN),
        kind(kinds::GATE, "enter open close toggle"),
        kind(kinds::FLIP_FLOP, IN),
        kind(kinds::RANDOM_OUTPUT, IN),
        kind(kinds::SHUFFLE_OUTPUT, IN),
        kind(kinds::SEQUENCE, IN),
        kind(kinds::BRANCH, IN),
        kind(kinds::FOR_LOOP, IN),
        kind(kinds::WHILE_LOOP, IN),
        kind(kinds::TIMER, "tick start stop"),
        kind(kinds::RAYCAST, IN),
        kind(kinds::COMPARE_VALUES, IN),
        kind(kinds::COMPARE_NUMBERS, IN),
        // Lua.
        kind(kinds::CALL_LUA_FUNCTION, IN),
        kind(kinds::LUA_CODE, IN),
        kind(kinds::LUA_SCRIPT, "*"),
        kind(kinds::SCRIPT_CALLBACK, IN),
        // Scalars.
        kind(kinds::FLOAT_ADD, DATA),
        kind(kinds::FLOAT_SUBTRACT, DATA),
        kind(kinds::FLOAT_MULTIPLY, DATA),
        kind(kinds::FLOAT_DIVIDE, DATA),
        kind(kinds::FLOAT_POWER, DATA),
        kind(kinds::FLOAT_MODULO, DATA),
        kind(kinds::FLOAT_MAX, DATA),
        kind(kinds::FLOAT_MIN, DATA),
        kind(kinds::FLOAT_CLAMP, DATA),
        kind(kinds::FLOAT_LERP, DATA),
        kind(kinds::NORMALIZE_TO_RANGE, DATA),
        kind(kinds::FLOAT_CEIL, DATA),
        kind(kinds::FLOAT_FLOOR, DATA),
        kind(kinds::FLOAT_FRACTION, DATA),
        kind(kinds::FLOAT_ROUND, DATA),
        kind(kinds::FLOAT_SIGN, DATA),
        kind(kinds::FLOAT_SQUARE_ROOT, DATA),
        kind(kinds::FLOAT_SQUARE, DATA),
        kind(kinds::FLOAT_ABSOLUTE, DATA),
        kind(kinds::COSINE, DATA),
        kind(kinds::SINE, DATA),
        kind(kinds::TANGENT, DATA),
        kind(kinds::ARC_COSINE, DATA),
        kind(kinds::ARC_SINE, DATA),
        kind(kinds::ARC_TANGENT_2, DATA),
        kind(kinds::FLOAT_EQUAL, DATA),
        kind(kinds::FLOAT_NOT_EQUAL, DATA),
        kind(kinds::FLOAT_LESS, DATA),
        kind(kinds::FLOAT_LESS_OR_EQUAL, DATA),
        kind(kinds::FLOAT_GREATER, DATA),
        kind(kinds::FLOAT_GREATER_OR_EQUAL, DATA),
        kind(kinds::RANDOM_FLOAT, DATA),
        kind(kinds::FLOAT_ACCUMULATOR, "add subtract set"),
        // Vectors and quaternions.
        kind(kinds::VECTOR3_ADD, DATA),
        kind(kinds::VECTOR3_SUBTRACT, DATA),
        kind(kinds::VECTOR3_MULTIPLY, DATA),
        kind(kinds::VECTOR3_SCALE, DATA),
        kind(kinds::VECTOR3_ADD_SCALAR, DATA),
        kind(kinds::VECTOR3_SUBTRACT_SCALAR, DATA),
        kind(kinds::VECTOR3_DIVIDE_SCALAR, DATA),
        kind(kinds::VECTOR3_NORMALIZE, DATA),
        kind(kinds::VECTOR3_LENGTH, DATA),
        kind(kinds::VECTOR3_CROSS, DATA),
        kind(kinds::VECTOR3_DOT, DATA),
        kind(kinds::VECTOR3_EQUAL, DATA),
        kind(kinds::VECTOR3_NOT_EQUAL, DATA),
        kind(kinds::VECTOR3_LERP, DATA),
        kind(kinds::SPLIT_VECTOR3, DATA),
        kind(kinds::MAKE_VECTOR3, DATA),
        kind(kinds::RANDOM_UNIT_VECTOR, DATA),
        kind(kinds::RANDOM_VECTOR3, DATA),
        kind(kinds::QUATERNION_FROM_EULER, DATA),
        kind(kinds::QUATERNION_TO_EULER, DATA),
        kind(kinds::QUATERNION_FROM_AXIS_ANGLE, DATA),
        kind(kinds::QUATERNION_TO_AXIS_ANGLE, DATA),
        kind(kinds::LOOK_ROTATION, DATA),
        kind(kinds::QUATERNION_AXES, DATA),
        kind(kinds::QUATERNION_ADD_EULER, DATA),
        kind(kinds::QUATERNION_SCALE_EULER, DATA),
        kind(kinds::QUATERNION_EQUAL, DATA),
        kind(kinds::QUATERNION_NOT_EQUAL, DATA),
        kind(kinds::QUATERNION_LERP, DATA),
        // Booleans.
        kind(kinds::BOOL_AND, DATA),
        kind(kinds::BOOL_OR, DATA),
        kind(kinds::BOOL_XOR, DATA),
        kind(kinds::BOOL_NOT, DATA),
        kind(kinds::BOOL_EQUAL, DATA),
        kind(kinds::BOOL_NOT_EQUAL, DATA),
        // Conversions, texts and the application.
        kind(kinds::PRINT, IN),
        kind(kinds::VECTOR3_TO_TEXT, DATA),
        kind(kinds::NUMBER_TO_TEXT, DATA),
        kind(kinds::QUATERNION_TO_TEXT, DATA),
        kind(kinds::BOOL_TO_TEXT, DATA),
        kind(kinds::ID_TO_TEXT, DATA),
        kind(kinds::TEXT_TO_ID, DATA),
        kind(kinds::NUMBER_TO_VECTOR3, DATA),
        kind(kinds::NUMBER_TO_BOOL, DATA),
        kind(kinds::INTEGER_TO_NUMBER, DATA),
        kind(kinds::CONCATENATE_TEXT, DATA),
        kind(kinds::TEXT_EQUAL, DATA),
        kind(kinds::TEXT_NOT_EQUAL, DATA),
        kind(kinds::TEXT_LENGTH, DATA),
        kind(kinds::COPY_TEXT, DATA),
        kind(kinds::POSITION_AND_ROTATION, DATA),
        kind(kinds::FRAME_TIME, DATA),
        kind(kinds::TIME_SINCE_LAUNCH, DATA),
        kind(kinds::PLATFORM, DATA),
        kind(kinds::BUILD, DATA),
        kind(kinds::SOURCE_PLATFORM, DATA),
        kind(kinds::RESOLUTION, DATA),
        kind(kinds::QUIT, IN),
        // Unit transforms, links and visibility.
        kind(kinds::SET_UNIT_POSE, IN),
        kind(kinds::GET_LOCAL_POSITION, DATA),
        kind(kinds::SET_LOCAL_POSITION, IN),
        kind(kinds::GET_LOCAL_ROTATION, DATA),
        kind(kinds::SET_LOCAL_ROTATION, IN),
        kind(kinds::SET_LOCAL_SCALE, IN),
        kind(kinds::GET_LOCAL_SCALE, DATA),
        kind(kinds::GET_WORLD_POSITION, DATA),
        kind(kinds::GET_WORLD_ROTATION, DATA),
        kind(kinds::TRANSLATE_NODE, IN),
        kind(kinds::ROTATE_NODE, IN),
        kind(kinds::LINK_UNIT, "link unlink"),
        kind(kinds::SET_UNIT_VISIBILITY, IN),
        kind(kinds::UPDATE_UNIT, IN),
        // Unit data and queries.
        kind(kinds::GET_UNIT_DATA_TABLE, DATA),
        kind(kinds::GET_UNIT_DATA_NUMBER, DATA),
        kind(kinds::GET_UNIT_DATA_BOOL, DATA),
        kind(kinds::GET_UNIT_DATA_STRING, DATA),
        kind(kinds::GET_UNIT_DATA_VECTOR3, DATA),
        kind(kinds::GET_UNIT_DATA_QUATERNION, DATA),
        kind(kinds::SET_UNIT_DATA_NUMBER, IN),
        kind(kinds::SET_UNIT_DATA_BOOL, IN),
        kind(kinds::SET_UNIT_DATA_STRING, IN),
        kind(kinds::SET_UNIT_DATA_VECTOR3, IN),
        kind(kinds::SET_UNIT_DATA_QUATERNION, IN),
        kind(kinds::GET_ACTOR_COUNT, DATA),
        kind(kinds::GET_ACTOR, DATA),
        kind(kinds::GET_UNIT_MOVER, DATA),
        kind(kinds::GET_UNIT_LIGHT, DATA),
        kind(kinds::GET_UNIT_CAMERA, DATA),
        kind(kinds::GET_UNIT_MESH, DATA),
        kind(kinds::UNIT_IS_RESOURCE, DATA),
        kind(kinds::UNIT_IS_ALIVE, DATA),
        kind(kinds::GET_UNIT_NAME, DATA),
        kind(kinds::GET_UNIT_RESOURCE_NAME, DATA),
        kind(kinds::SET_UNIT_MOVER, IN),
        // Scoped variables (scope 1 the application, 0 this flow, else the owner's environment).
        kind(kinds::SET_FLOW_NUMBER, IN),
        kind(kinds::SET_FLOW_BOOL, IN),
        kind(kinds::SET_FLOW_VECTOR3, IN),
        kind(kinds::SET_FLOW_QUATERNION, IN),
        kind(kinds::SET_FLOW_STRING, IN),
        kind(kinds::SET_FLOW_UNIT, IN),
        kind(kinds::SET_FLOW_ID, IN),
        kind(kinds::GET_FLOW_NUMBER, DATA),
        kind(kinds::GET_FLOW_BOOL, DATA),
        kind(kinds::GET_FLOW_VECTOR3, DATA),
        kind(kinds::GET_FLOW_QUATERNION, DATA),
        kind(kinds::GET_FLOW_STRING, DATA),
        kind(kinds::GET_FLOW_UNIT, DATA),
        kind(kinds::GET_FLOW_ID, DATA),
        // Cameras: the camera, or without one every camera of the unit.
        kind(kinds::SET_CAMERA_LOCAL_POSITION, IN),
        kind(kinds::GET_CAMERA_LOCAL_POSITION, DATA),
        kind(kinds::SET_CAMERA_LOCAL_ROTATION, IN),
        kind(kinds::GET_CAMERA_LOCAL_ROTATION, DATA),
        kind(kinds::GET_CAMERA_WORLD_POSITION, DATA),
        kind(kinds::GET_CAMERA_WORLD_ROTATION, DATA),
        kind(kinds::MOVE_CAMERA, IN),
        kind(kinds::CAMERA_SCREEN_TO_WORLD, DATA),
        kind(kinds::CAMERA_WORLD_TO_SCREEN, DATA),
        kind(kinds::CAMERA_POINT_IN_VIEW, DATA),
        kind(kinds::CAMERA_SCREEN_DIRECTION, DATA),
        // Lights: the light, or without one every light of the unit.
        kind(kinds::SET_LIGHT_INTENSITY, IN),
        kind(kinds::SET_LIGHT_VOLUMETRIC_INTENSITY, IN),
        kind(kinds::SET_LIGHT_FALLOFF_START, IN),
        kind(kinds::SET_LIGHT_FALLOFF_END, IN),
        kind(kinds::SET_LIGHT_COLOR, IN),
        kind(kinds::SET_LIGHT_SPOT_ANGLE_START, IN),
        kind(kinds::SET_LIGHT_SPOT_ANGLE_END, IN),
        kind(kinds::SET_LIGHT_ENABLED, IN),
        kind(kinds::SET_LIGHT_TYPE, IN),
        kind(kinds::SET_LIGHT_LOCAL_POSITION, IN),
        kind(kinds::SET_LIGHT_LOCAL_ROTATION, IN),
        kind(kinds::MOVE_LIGHT, IN),
        kind(kinds::GET_LIGHT_LOCAL_POSITION, DATA),
        kind(kinds::GET_LIGHT_LOCAL_ROTATION, DATA),
        kind(kinds::GET_LIGHT_WORLD_POSITION, DATA),
        kind(kinds::GET_LIGHT_WORLD_ROTATION, DATA),
        kind(kinds::GET_LIGHT_FALLOFF_START, DATA),
        kind(kinds::GET_LIGHT_FALLOFF_END, DATA),
        kind(kinds::GET_LIGHT_COLOR, DATA),
        kind(kinds::GET_LIGHT_INTENSITY, DATA),
        kind(kinds::GET_LIGHT_VOLUMETRIC_INTENSITY, DATA),
        kind(kinds::GET_LIGHT_MATERIAL, DATA),
        // Materials.
        kind(kinds::GET_MESH_MATERIAL, DATA),
        kind(kinds::SET_MATERIAL_VARIABLE, IN),
        kind(kinds::SET_MATERIAL_SHADER_PASS_FLAG, IN),
        // Physics actors: the actor, or without one the unit's actors.
        kind(kinds::SET_ACTOR_COLLISION_ENABLED, IN),
        kind(kinds::SET_ACTOR_LINEAR_DAMPING, IN),
        kind(kinds::SET_ACTOR_ANGULAR_DAMPING, IN),
        kind(kinds::WAKE_ACTOR, IN),
        kind(kinds::PUT_ACTOR_TO_SLEEP, IN),
        kind(kinds::SET_ACTOR_VELOCITY, IN),
        kind(kinds::SET_ACTOR_ANGULAR_VELOCITY, IN),
        kind(kinds::SET_ACTOR_POSITION, IN),
        kind(kinds::SET_ACTOR_ROTATION, IN),
        kind(kinds::ADD_ACTOR_VELOCITY, IN),
        kind(kinds::ADD_ACTOR_IMPULSE, IN),
        kind(kinds::ADD_ACTOR_TORQUE_IMPULSE, IN),
        kind(kinds::IS_ACTOR_STATIC, DATA),
        kind(kinds::IS_ACTOR_DYNAMIC, DATA),
        kind(kinds::IS_ACTOR_KINEMATIC, DATA),
        kind(kinds::IS_ACTOR_PHYSICAL, DATA),
        kind(kinds::IS_ACTOR_COLLISION_ENABLED, DATA),
        kind(kinds::IS_ACTOR_SLEEPING, DATA),
        kind(kinds::GET_ACTOR_LINEAR_DAMPING, DATA),
        kind(kinds::GET_ACTOR_ANGULAR_DAMPING, DATA),
        kind(kinds::GET_ACTOR_CENTER_OF_MASS, DATA),
        kind(kinds::GET_ACTOR_ANGULAR_VELOCITY, DATA),
        kind(kinds::GET_ACTOR_VELOCITY, DATA),
        kind(kinds::GET_ACTOR_POSITION, DATA),
        kind(kinds::GET_ACTOR_ROTATION, DATA),
        kind(kinds::ACTOR_UNIT, DATA),
        kind(kinds::SET_GRAVITY, IN),
        kind(kinds::ACTOR_CONTACT_EVENT, EVENT),
        kind(kinds::ACTOR_PAIR_EVENT, EVENT),
        kind(kinds::PHYSICS_VOLUME, "enable disable"),
        kind(kinds::CREATE_ACTOR, IN),
        kind(kinds::DESTROY_ACTOR, IN),
        kind(kinds::SPHERICAL_PUSH, IN),
        kind(kinds::PUSH_ACTORS, IN),
        kind(kinds::CLEANUP_ACTORS, IN),
        // What a unit's mover runs into: an actor's shape, or another mover.
        kind(kinds::MOVER_CONTACT_EVENT, EVENT),
        kind(kinds::MOVER_PAIR_EVENT, EVENT),
        // Movers: the mover, or without one the unit's.
        kind(kinds::GET_MOVER_RADIUS, DATA),
        kind(kinds::GET_MOVER_MAX_SLOPE_ANGLE, DATA),
        kind(kinds::SET_MOVER_MAX_SLOPE_ANGLE, IN),
        kind(kinds::GET_MOVER_POSITION, DATA),
        kind(kinds::GET_MOVER_CENTER, DATA),
        kind(kinds::SET_MOVER_POSITION, IN),
        kind(kinds::MOVE_MOVER, IN),
        kind(kinds::GET_MOVER_COLLISION_FLAGS, DATA),
        kind(kinds::GET_MOVER_STANDING_FRAMES, DATA),
        kind(kinds::GET_MOVER_FLYING_FRAMES, DATA),
        kind(kinds::GET_MOVER_COLLIDING_ACTOR, DATA),
        kind(kinds::MOVER_UNIT, DATA),
        // Animation.
        kind(kinds::PLAY_ANIMATION, "play stop pause resume"),
        kind(kinds::PLAY_SIMPLE_ANIMATION, "play stop"),
        kind(kinds::SIMPLE_ANIMATION_CONTROLLER, "forward stop backward to_start to_end"),
        kind(kinds::ANIMATION_EVENT, IN),
        kind(kinds::SET_ANIMATION_VARIABLE, IN),
        kind(kinds::GET_ANIMATION_VARIABLE, DATA),
        kind(kinds::SET_CONSTRAINT_TARGET, IN),
        // Level stories and particle effects.
        kind(kinds::PLAY_LEVEL_STORY, "play stop"),
        kind(kinds::PARTICLE_EFFECT, "start stop destroy"),
        kind(kinds::LEVEL_PARTICLE_EFFECT, "start stop destroy"),
        kind(kinds::SET_PARTICLE_VARIABLE, IN),
        // Input: the world's registry fires these from the device named.
        kind(kinds::BUTTON_INPUT_EVENT, EVENT, R::BUTTON),
        kind(kinds::AXIS_INPUT_EVENT, EVENT, R::AXIS),
        kind(kinds::TOUCH_INPUT_EVENT, EVENT, R::TOUCH),
        kind(kinds::TOUCH_CONTACT_COUNT, DATA),
        kind(kinds::TOUCH_CONTACT_LOCATION_DELTA, DATA),
        kind(kinds::TOUCH_CONTACT_LOCATION, DATA),
        kind(kinds::TOUCH_CONTACT_IS_PRIMARY, DATA),
        kind(kinds::TOUCH_CONTACT_PRESSURE, DATA),
        kind(kinds::TOUCH_CONTACT_EDGE, DATA),
        kind(kinds::SET_SIMULATED_TOUCH_PANEL_ENABLED, IN),
    };
    return k;
}

} // namespace

// Hands out the table by reference. Callers should bind it by reference too, since the entries of
// a copied vector have other addresses and die with the copy.
const std::vector<FlowNodeKind> &flow_node_kinds() {
    // Built on the first call and kept until the program ends; the language makes threads that
    // arrive together wait for a single build. It must stay const, because adding a row could move
    // the vector's storage and leave pointers from find_flow_node_kind() dangling.
    static const std::vector<FlowNodeKind> kinds = make_kinds();
    return kinds;
}

// Cuts the notation at spaces and reads each token as an optional role mark, a name, and an
// optional colon with a type letter and a `=` or `@` number. For example "a:f >b:f ~c:u=2" gives
// input a of type f, output b of type f, and state c of type u starting at 2. Apart from '?', type
// letters are passed on without being interpreted or checked. Empty text gives an empty list.
std::vector<FlowNodeField> flow_node_fields(const FlowNodeKind &kind) {
    std::vector<FlowNodeField> out;
    // Copied into a string for find and substr; `fields` must not be null, as a string cannot be
    // made from a null pointer.
    const std::string text = kind.fields;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        // The last token has no space after it, so it runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        std::string token = text.substr(at, end - at);
        // Moves on before the empty check below, so that its `continue` cannot loop forever on the
        // same place. After the last token this is one past the size, which still ends the loop.
        at = end + 1;
        // Leading or doubled spaces give empty tokens. They must be dropped before the role is
        // read: the first character of an empty string is the terminator, which strchr would find
        // in the list of marks and so take for a role.
        if (token.empty()) continue;
        FlowNodeField f;
        // A first character that is not one of the marks belongs to the name, and the field is a
        // plain input. A new mark has to be added to this list, or it would end up as part of the
        // name.
        f.role = std::strchr(">~=!*_%&^$", token[0]) ? token[0] : ' ';
        // The mark comes off before the colon is sought, so the name and all positions below count
        // from the character after it.
        if (f.role != ' ') token.erase(0, 1);
        const size_t colon = token.find(':');
        // Without a colon the count is npos, which takes the whole token as the name and leaves
        // the type 0.
        f.name = token.substr(0, colon);
        if (colon != std::string::npos) {
            // A colon at the very end is harmless here: indexing a string at its size yields the
            // terminator, so the type stays 0.
            f.type = token[colon + 1];
            // This `=` stands after the type letter and gives a start value, unlike a leading `=`,
            // which is the constant role. In "c:u=2" the colon is at 1, the sign at 3 and the
            // digits start at 4. The size check wants at least one character after the sign, so
            // "c:u=" leaves the start at 0. stoul reads decimal digits and stops at the first
            // other character, so 1.5 would give 1 and 0x10 would give 0; text with no leading
            // number throws.
            if (token.size() > colon + 3 && token[colon + 2] == '=')
                f.start = tarrowen::u32(std::stoul(token.substr(colon + 3)));
            // Sits in the same position as `=`, so a token can carry a start value or a place in a
            // block, not both. With neither, `at` keeps ~0u, which is distinct from place 0, the
            // first in the block.
            if (token.size() > colon + 3 && token[colon + 2] == '@')
                f.at = tarrowen::u32(std::stoul(token.substr(colon + 3)));
        }
        // A block's name is its size: "^12" gives the name "12" and start 12. A name that does not
        // begin with a number makes stoul throw.
        if (f.role == '^') f.start = tarrowen::u32(std::stoul(f.name));
        // Only a plain input changes role here. An output written ">v:?" keeps '>' and carries '?'
        // as its type alone, so code that looks for such fields by role will find just the inputs.
        if (f.role == ' ' && f.type == '?') f.role = '?';
        // One token becomes five records, so the list can be longer than the count of tokens and
        // an index into it is not a token's index. Whatever followed the mark is dropped: the five
        // carry only role and name, with type 0, start 0 and no place in a block.
        if (f.role == '*')
            for (int k = 1; k <= 5; ++k)
                out.push_back({'*', "arg" + std::to_string(k)});
        else
            out.push_back(f);
    }
    return out;
}

// Asks the engine instead of keeping sizes here, so the tool and the engine cannot disagree on how
// many words a constant takes.
tarrowen::u32 flow_constant_words(char type) {
    return tarrowen::flow::constant_words(type);
}

// Compares whole names, case included, from the front of the table. The pointer refers to the
// shared table, so the caller must not free it and may keep it for the rest of the program.
const FlowNodeKind *find_flow_node_kind(const std::string &name) {
    // The loop variable has to be a reference: with a copy, the address returned would be that of
    // a local that is gone after the return.
    for (const FlowNodeKind &k : flow_node_kinds())
        if (name == k.name) return &k;
    // An unknown name is an ordinary result and raises no error, so callers must test for null
    // before they use the kind or pass it to flow_node_fields().
    return nullptr;
}

} // namespace game_data
