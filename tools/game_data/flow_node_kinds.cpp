// The node kinds of a game's Flow (flow_node_kinds.h has the notation). The words and their value
// sizes must be those the engine's node types read: flow_node_kinds_test.cpp holds them against the
// engine's own block check.

#include "game_data/flow_node_kinds.h"

#include <cstring>

namespace game_data {

namespace {

const char *const ONE_FLOAT = "a:f >output:f";
const char *const TWO_FLOATS = "a:f b:f >output:f";
const char *const FLOAT_TEST = "a:f b:f >output:b";
const char *const TWO_VECTORS = "a:v b:v >output:v";
const char *const VECTOR_SCALAR = "v:v f:f >output:v";
const char *const EIGHT_LISTS = "!out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8";
const char *const DATA = "", *const IN = "in", *const EVENT = "-";
// A node whose in-ports are only the events it forwards to another flow.
const char *const FORWARDED = " ";

std::vector<FlowNodeKind> make_kinds() {
    using R = FlowNodeKind::Registration;
    std::vector<FlowNodeKind> k = {
        // Events and the flows of other units and levels.
        {"External Event", 0, "%event ~disabled:b !out", "enable disable"},
        {"Unit Event", 7, "%event >unit:u !out", EVENT},
        {"Spawn Unit", 2, "resource:s =pose:p ~unit:u & !spawned !unspawned", "spawn unspawn"},
        {"Spawn Unit At", 28, "resource:s position:v rotation:q ~unit:u & !spawned !unspawned",
         "spawn unspawn"},
        {"Unit Flow", 10, "%level_unit >unit:u &", FORWARDED},
        {"Subroutine", 39, "=flow:h _ _ _ ~enabled:b=1 &", "enable disable"},
        {"Unspawn Unit", 21, "unit:u linked:b !out", IN},
        {"Trigger Unit Event", 22, "unit:u =event:e", IN},
        {"Return To Parent", 23, "=port:u", IN},
        {"Trigger Level Event", 37, "=event:e", IN},
        // Control.
        {"Delay", 6, "delay:f !out", IN},
        {"Once", 19, "~count:n !out", IN},
        {"Gate", 20, "~open:b !out", "enter open close toggle"},
        {"Flip Flop", 24, "~state:n !first !second", IN},
        {"Random Output", 25, "~last:n=4294967295 !out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8", IN},
        {"Shuffle Output", 281, "~mask:n !out1 !out2 !out3 !out4 !out5 !out6 !out7 !out8", IN},
        {"Sequence", 44, EIGHT_LISTS, IN},
        {"Branch", 55, "condition:b !true !false", IN},
        {"For Loop", 56, "from:f to:f step:f >index:f !body !completed", IN},
        {"While Loop", 169, "condition:b ~counter:f !body !completed", IN},
        {"Timer", 170, "interval:f repeat:b fire_on_start:b ~running:n ~pending:f ~skip:f !out",
         "tick start stop"},
        {"Raycast", 254,
         "=query:u collision_filter:s from:v direction:v max_distance:f ^48 >unit:u@0 >actor:a@8 >hit:b@16 "
         ">position:v@20 >distance:f@32 >normal:v@36 !out",
         IN},
        {"Compare Values", 36, "=type:y a:? =type:y b:? !equal !not_equal", IN},
        {"Compare Numbers", 31, "a:f b:f !less !less_or_equal !equal !greater_or_equal !greater", IN},
        // Lua.
        {"Call Lua Function", 16, "=table:t =function:T * !out", IN},
        {"Lua Code", 18, "=code:T ~chunk:n=4294967294 * !out", IN},
        {"Lua Script", 17, "_ $", "*"},
        {"Script Callback", 5, "=method:T unit:u !out", IN},
        // Scalars.
        {"Float Add", 53, TWO_FLOATS, DATA},
        {"Float Subtract", 85, TWO_FLOATS, DATA},
        {"Float Multiply", 54, TWO_FLOATS, DATA},
        {"Float Divide", 157, TWO_FLOATS, DATA},
        {"Float Power", 92, TWO_FLOATS, DATA},
        {"Float Modulo", 94, TWO_FLOATS, DATA},
        {"Float Max", 67, TWO_FLOATS, DATA},
        {"Float Min", 68, TWO_FLOATS, DATA},
        {"Float Clamp", 76, "value:f min:f max:f >output:f", DATA},
        {"Float Lerp", 93, "a:f b:f t:f >output:f", DATA},
        {"Normalize To Range", 95, "value:f min:f max:f >output:f", DATA},
        {"Float Ceil", 78, ONE_FLOAT, DATA},
        {"Float Floor", 79, ONE_FLOAT, DATA},
        {"Float Fraction", 80, ONE_FLOAT, DATA},
        {"Float Round", 81, ONE_FLOAT, DATA},
        {"Float Sign", 82, ONE_FLOAT, DATA},
        {"Float Square Root", 83, ONE_FLOAT, DATA},
        {"Float Square", 84, ONE_FLOAT, DATA},
        {"Float Absolute", 246, ONE_FLOAT, DATA},
        {"Cosine", 135, ONE_FLOAT, DATA},
        {"Sine", 136, ONE_FLOAT, DATA},
        {"Tangent", 137, ONE_FLOAT, DATA},
        {"Arc Cosine", 132, ONE_FLOAT, DATA},
        {"Arc Sine", 133, ONE_FLOAT, DATA},
        {"Arc Tangent 2", 134, TWO_FLOATS, DATA},
        {"Float Equal", 86, FLOAT_TEST, DATA},
        {"Float Not Equal", 87, FLOAT_TEST, DATA},
        {"Float Less", 88, FLOAT_TEST, DATA},
        {"Float Less Or Equal", 89, FLOAT_TEST, DATA},
        {"Float Greater", 90, FLOAT_TEST, DATA},
        {"Float Greater Or Equal", 91, FLOAT_TEST, DATA},
        {"Random Float", 42, "min:f max:f >output:f", DATA},
        {"Float Accumulator", 30, "set:f amount:f ~value:f !out", "add subtract set"},
        // Vectors and quaternions.
        {"Vector3 Add", 51, TWO_VECTORS, DATA},
        {"Vector3 Subtract", 73, TWO_VECTORS, DATA},
        {"Vector3 Multiply", 130, TWO_VECTORS, DATA},
        {"Vector3 Scale", 52, VECTOR_SCALAR, DATA},
        {"Vector3 Add Scalar", 127, VECTOR_SCALAR, DATA},
        {"Vector3 Subtract Scalar", 128, VECTOR_SCALAR, DATA},
        {"Vector3 Divide Scalar", 129, VECTOR_SCALAR, DATA},
        {"Vector3 Normalize", 74, "a:v >output:v", DATA},
        {"Vector3 Length", 118, "a:v >output:f", DATA},
        {"Vector3 Cross", 123, TWO_VECTORS, DATA},
        {"Vector3 Dot", 124, "a:v b:v >output:f", DATA},
        {"Vector3 Equal", 125, "a:v b:v >output:b", DATA},
        {"Vector3 Not Equal", 131, "a:v b:v >output:b", DATA},
        {"Vector3 Lerp", 126, "a:v b:v t:f >output:v", DATA},
        {"Split Vector3", 50, "v:v >x:f >y:f >z:f", DATA},
        {"Make Vector3", 62, "x:f y:f z:f >output:v", DATA},
        {"Random Unit Vector", 48, ">output:v", DATA},
        {"Random Vector3", 72, "min:v max:v >output:v", DATA},
        {"Quaternion From Euler", 70, "x:f y:f z:f >output:q", DATA},
        {"Quaternion To Euler", 71, "q:q >x:f >y:f >z:f", DATA},
        {"Quaternion From Axis Angle", 119, "axis:v angle:f >output:q", DATA},
        {"Quaternion To Axis Angle", 122, "q:q >axis:v >angle:f", DATA},
        {"Look Rotation", 120, "forward:v up:v >output:q", DATA},
        {"Quaternion Axes", 121, "q:q >x_axis:v >z_axis:v >y_axis:v", DATA},
        {"Quaternion Add Euler", 150, "a:q b:q >output:q", DATA},
        {"Quaternion Scale Euler", 151, "q:q factor:f >output:q", DATA},
        {"Quaternion Equal", 152, "a:q b:q >output:b", DATA},
        {"Quaternion Not Equal", 153, "a:q b:q >output:b", DATA},
        {"Quaternion Lerp", 156, "a:q b:q t:f >output:q", DATA},
        // Booleans.
        {"Bool And", 228, "a:b b:b >output:b", DATA},
        {"Bool Or", 229, "a:b b:b >output:b", DATA},
        {"Bool Xor", 230, "a:b b:b >output:b", DATA},
        {"Bool Not", 231, "a:b >output:b", DATA},
        {"Bool Equal", 232, "a:b b:b >output:b", DATA},
        {"Bool Not Equal", 233, "a:b b:b >output:b", DATA},
        // Conversions, texts and the application.
        {"Print", 1, "a:s b:s !out", IN},
        {"Vector3 To Text", 49, "value:v >output:s", DATA},
        {"Number To Text", 63, "value:f >output:s", DATA},
        {"Quaternion To Text", 148, "value:q >output:s", DATA},
        {"Bool To Text", 147, "value:b >output:s", DATA},
        {"Id To Text", 267, "value:i >output:s", DATA},
        {"Text To Id", 47, "value:s >output:i", DATA},
        {"Number To Vector3", 138, "value:f >output:v", DATA},
        {"Number To Bool", 139, "value:f >output:b", DATA},
        {"Integer To Number", 140, "value:n >output:f", DATA},
        {"Concatenate Text", 149, "a:s b:s >output:s", DATA},
        {"Text Equal", 234, "a:s b:s >output:b", DATA},
        {"Text Not Equal", 235, "a:s b:s >output:b", DATA},
        {"Text Length", 236, "value:s >output:f", DATA},
        {"Copy Text", 279, "value:s >output:s", DATA},
        {"Position And Rotation", 189, "=position:V =rotation:Q >position:v >rotation:q", DATA},
        {"Frame Time", 66, ">output:f", DATA},
        {"Time Since Launch", 261, ">output:f", DATA},
        {"Platform", 262, ">output:s", DATA},
        {"Build", 263, ">output:s", DATA},
        {"Source Platform", 264, ">output:s", DATA},
        {"Resolution", 265, ">width:f >height:f", DATA},
        {"Quit", 260, "", IN},
        // Unit transforms, links and visibility.
        {"Set Unit Pose", 4, "=pose:p unit:u !out", IN},
        {"Get Local Position", 26, "unit:u node:i >output:v", DATA},
        {"Set Local Position", 100, "position:v node:i teleport:b unit:u !out", IN},
        {"Get Local Rotation", 98, "unit:u node:i >output:q", DATA},
        {"Set Local Rotation", 97, "rotation:q node:i teleport:b unit:u !out", IN},
        {"Set Local Scale", 275, "scale:v node:i teleport:b unit:u !out", IN},
        {"Get Local Scale", 276, "unit:u node:i >output:v", DATA},
        {"Get World Position", 141, "unit:u node:i >output:v", DATA},
        {"Get World Rotation", 142, "unit:u node:i >output:q", DATA},
        {"Translate Node", 117, "unit:u node:i offset:v velocity:v teleport:b !out", IN},
        {"Rotate Node", 146, "unit:u node:i rotation:q angular_velocity:v teleport:b !out", IN},
        {"Link Unit", 41, "child:u =child_node:e parent:u =parent_node:e !linked !unlinked", "link unlink"},
        {"Set Unit Visibility", 27, "unit:u group:i visible:b !out", IN},
        {"Update Unit", 247, "unit:u !out", IN},
        // Unit data and queries.
        {"Get Unit Data Table", 168, "unit:u table:n key_id:n key:s >output:n", DATA},
        {"Get Unit Data Number", 159, "unit:u table:n key_id:n key:s >output:f", DATA},
        {"Get Unit Data Bool", 160, "unit:u table:n key_id:n key:s >output:b", DATA},
        {"Get Unit Data String", 162, "unit:u table:n key_id:n key:s >output:s", DATA},
        {"Get Unit Data Vector3", 164, "unit:u table:n key_id:n key:s >output:v", DATA},
        {"Get Unit Data Quaternion", 166, "unit:u table:n key_id:n key:s >output:q", DATA},
        {"Set Unit Data Number", 158, "unit:u key:s value:f !out", IN},
        {"Set Unit Data Bool", 161, "unit:u key:s value:b !out", IN},
        {"Set Unit Data String", 163, "unit:u key:s value:s !out", IN},
        {"Set Unit Data Vector3", 165, "unit:u key:s value:v !out", IN},
        {"Set Unit Data Quaternion", 167, "unit:u key:s value:q !out", IN},
        {"Get Actor Count", 143, "unit:u >output:f", DATA},
        {"Get Actor", 61, "unit:u index:f actor_name:s >output:a", DATA},
        {"Get Unit Mover", 109, "unit:u >output:m", DATA},
        {"Get Unit Light", 190, "unit:u light_name:s >output:l", DATA},
        {"Get Unit Camera", 96, "unit:u camera_name:s >output:c", DATA},
        {"Get Unit Mesh", 242, "unit:u mesh_name:s >output:h", DATA},
        {"Unit Is Resource", 75, "unit:u resource:s >output:b", DATA},
        {"Unit Is Alive", 239, "unit:u >output:b", DATA},
        {"Get Unit Name", 240, "unit:u >output:s", DATA},
        {"Get Unit Resource Name", 241, "unit:u >output:s", DATA},
        {"Set Unit Mover", 253, "unit:u mover:s !out", IN},
        // Scoped variables (scope 1 the application, 0 this flow, else the owner's environment).
        {"Set Flow Number", 214, "value:f variable:s =scope:u", IN},
        {"Set Flow Bool", 218, "value:b variable:s =scope:u", IN},
        {"Set Flow Vector3", 215, "value:v variable:s =scope:u", IN},
        {"Set Flow Quaternion", 216, "value:q variable:s =scope:u", IN},
        {"Set Flow String", 217, "value:s variable:s =scope:u", IN},
        {"Set Flow Unit", 34, "value:u variable:s =scope:u", IN},
        {"Set Flow Id", 219, "value:i variable:s =scope:u", IN},
        {"Get Flow Number", 269, "variable:s =scope:u >output:f", DATA},
        {"Get Flow Bool", 273, "variable:s =scope:u >output:b", DATA},
        {"Get Flow Vector3", 270, "variable:s =scope:u >output:v", DATA},
        {"Get Flow Quaternion", 271, "variable:s =scope:u >output:q", DATA},
        {"Get Flow String", 272, "variable:s =scope:u >output:s", DATA},
        {"Get Flow Unit", 268, "variable:s =scope:u >output:u", DATA},
        {"Get Flow Id", 274, "_ variable:s =scope:u >output:i", DATA},
        // Cameras: the camera, or without one every camera of the unit.
        {"Set Camera Local Position", 110, "unit:u camera:c position:v !out", IN},
        {"Get Camera Local Position", 111, "unit:u camera:c >output:v", DATA},
        {"Set Camera Local Rotation", 112, "unit:u camera:c rotation:q !out", IN},
        {"Get Camera Local Rotation", 113, "unit:u camera:c >output:q", DATA},
        {"Get Camera World Position", 114, "unit:u camera:c >output:v", DATA},
        {"Get Camera World Rotation", 115, "unit:u camera:c >output:q", DATA},
        {"Move Camera", 116, "unit:u camera:c offset:v velocity:v !out", IN},
        {"Camera Screen To World", 255, "unit:u camera:c screen_position:v depth:f >output:v", DATA},
        {"Camera World To Screen", 256, "unit:u camera:c world_position:v >screen_position:v >depth:f", DATA},
        {"Camera Point In View", 257, "unit:u camera:c world_position:v >inside:b >distance:f", DATA},
        {"Camera Screen Direction", 266, "unit:u camera:c screen_position:v depth:f >output:v", DATA},
        // Lights: the light, or without one every light of the unit.
        {"Set Light Intensity", 191, "unit:u light:l value:f !out", IN},
        {"Set Light Volumetric Intensity", 192, "unit:u light:l value:f !out", IN},
        {"Set Light Falloff Start", 206, "unit:u light:l value:f !out", IN},
        {"Set Light Falloff End", 207, "unit:u light:l value:f !out", IN},
        {"Set Light Color", 208, "unit:u light:l value:v !out", IN},
        {"Set Light Spot Angle Start", 210, "unit:u light:l value:f !out", IN},
        {"Set Light Spot Angle End", 211, "unit:u light:l value:f !out", IN},
        {"Set Light Enabled", 212, "unit:u light:l enabled:b !out", IN},
        {"Set Light Type", 213, "unit:u light:l type:s !out", IN},
        {"Set Light Local Position", 194, "unit:u light:l position:v !out", IN},
        {"Set Light Local Rotation", 196, "unit:u light:l rotation:q !out", IN},
        {"Move Light", 199, "unit:u light:l offset:v velocity:v !out", IN},
        {"Get Light Local Position", 193, "light:l >output:v", DATA},
        {"Get Light Local Rotation", 195, "light:l >output:q", DATA},
        {"Get Light World Position", 197, "light:l >output:v", DATA},
        {"Get Light World Rotation", 198, "light:l >output:q", DATA},
        {"Get Light Falloff Start", 200, "light:l >output:f", DATA},
        {"Get Light Falloff End", 201, "light:l >output:f", DATA},
        {"Get Light Color", 202, "light:l >output:v", DATA},
        {"Get Light Intensity", 203, "light:l >output:f", DATA},
        {"Get Light Volumetric Intensity", 204, "light:l >output:f", DATA},
        {"Get Light Material", 205, "light:l >output:t", DATA},
        // Materials.
        {"Get Mesh Material", 243, "mesh:h material_name:s >output:t", DATA},
        {"Set Material Variable", 244, "material:t variable:s value:f vector:v !out", IN},
        {"Set Material Shader Pass Flag", 245, "material:t flag:s enabled:b !out", IN},
        // Physics actors: the actor, or without one the unit's actors.
        {"Set Actor Collision Enabled", 171, "unit:u actor:a enabled:b !out", IN},
        {"Set Actor Linear Damping", 178, "unit:u actor:a value:f !out", IN},
        {"Set Actor Angular Damping", 179, "unit:u actor:a value:f !out", IN},
        {"Wake Actor", 180, "unit:u actor:a !out", IN},
        {"Put Actor To Sleep", 181, "unit:u actor:a !out", IN},
        {"Set Actor Velocity", 57, "unit:u actor:a velocity:v !out", IN},
        {"Set Actor Angular Velocity", 77, "unit:u actor:a velocity:v !out", IN},
        {"Set Actor Position", 58, "unit:u actor:a position:v !out", IN},
        {"Set Actor Rotation", 59, "unit:u actor:a rotation:q !out", IN},
        {"Add Actor Velocity", 186, "unit:u actor:a velocity:v position:v !out", IN},
        {"Add Actor Impulse", 187, "unit:u actor:a impulse:v position:v !out", IN},
        {"Add Actor Torque Impulse", 188, "unit:u actor:a torque:v !out", IN},
        {"Is Actor Static", 172, "actor:a >output:b", DATA},
        {"Is Actor Dynamic", 173, "actor:a >output:b", DATA},
        {"Is Actor Kinematic", 174, "actor:a >output:b", DATA},
        {"Is Actor Physical", 176, "actor:a >output:b", DATA},
        {"Is Actor Collision Enabled", 175, "actor:a >output:b", DATA},
        {"Is Actor Sleeping", 177, "actor:a >output:b", DATA},
        {"Get Actor Linear Damping", 182, "actor:a >output:f", DATA},
        {"Get Actor Angular Damping", 183, "actor:a >output:f", DATA},
        {"Get Actor Center Of Mass", 184, "actor:a >output:v", DATA},
        {"Get Actor Angular Velocity", 185, "actor:a >output:v", DATA},
        {"Get Actor Velocity", 99, "actor:a >output:v", DATA},
        {"Get Actor Position", 65, "actor:a >output:v", DATA},
        {"Get Actor Rotation", 69, "actor:a >output:q", DATA},
        {"Actor Unit", 258, "actor:a >output:u", DATA},
        {"Set Gravity", 60, "gravity:v !out", IN},
        {"Actor Contact Event", 13,
         "%actor ^60 >this_actor:a@0 >other_actor:a@8 >other_unit:u@16 !enter !stay !leave", EVENT},
        {"Actor Pair Event", 12, "%actor ^24 >other_unit:u@0 >other_actor:a@8 >this_actor:a@16 !enter !leave",
         EVENT},
        {"Physics Volume", 35, "%volume ^24 >other_unit:u@0 >other_actor:a@8 >this_actor:a@16 !enter !leave",
         "enable disable"},
        {"Create Actor", 144, "unit:u actor:s velocity_inheritance:f !out", IN},
        {"Destroy Actor", 145, "unit:u actor:s !out", IN},
        {"Spherical Push", 282,
         "unit:u node:i velocity_inheritance:f strength:f mass_offset:f offset_min:v offset_max:v !out", IN},
        {"Push Actors", 43, "unit:u actor:a push:v mass_offset:f local_offset:v !out", IN},
        {"Cleanup Actors", 283, "unit:u only_sleeping:b !out", IN},
        // What a unit's mover runs into: an actor's shape, or another mover.
        {"Mover Contact Event", 14,
         "%mover ^64 >other_unit:u@0 >other_actor:a@8 >this_mover:m@16 >position:v@24 >normal:v@36 "
         ">direction:v@48 >length:f@60 !out",
         EVENT},
        {"Mover Pair Event", 15, "%mover ^24 >other_unit:u@0 >other_mover:m@8 >this_mover:m@16 !out", EVENT},
        // Movers: the mover, or without one the unit's.
        {"Get Mover Radius", 102, "unit:u mover:m >output:f", DATA},
        {"Get Mover Max Slope Angle", 103, "unit:u mover:m >output:f", DATA},
        {"Set Mover Max Slope Angle", 104, "unit:u mover:m angle:f !out", IN},
        {"Get Mover Position", 105, "unit:u mover:m >output:v", DATA},
        {"Get Mover Center", 106, "unit:u mover:m >output:v", DATA},
        {"Set Mover Position", 107, "unit:u mover:m position:v !out", IN},
        {"Move Mover", 108, "unit:u mover:m displacement:v !out", IN},
        {"Get Mover Collision Flags", 249, "unit:u mover:m >up:b >down:b >sides:b", DATA},
        {"Get Mover Standing Frames", 250, "unit:u mover:m >output:f", DATA},
        {"Get Mover Flying Frames", 251, "unit:u mover:m >output:f", DATA},
        {"Get Mover Colliding Actor", 252, "unit:u mover:m >output:a", DATA},
        {"Mover Unit", 259, "mover:m >output:u", DATA},
        // Animation.
        {"Play Animation", 225,
         "animation:s speed:f blend_time:f loop:b unit:u ~playing:n !played !stopped "
         "!paused !resumed",
         "play stop pause resume"},
        {"Play Simple Animation", 8, "from:f to:f speed:f =loop:u unit:u group:i !played !stopped",
         "play stop"},
        {"Simple Animation Controller", 29,
         "from:f to:f speed:f =loop:u unit:u group:i ~position:f !forward_ended !backward_ended",
         "forward stop backward to_start to_end"},
        {"Animation Event", 9, "event:s unit:u !out", IN},
        {"Set Animation Variable", 154, "unit:u variable:s value:f !out", IN},
        {"Get Animation Variable", 155, "unit:u variable:s >output:f", DATA},
        {"Set Constraint Target", 237, "unit:u target:s position:v rotation:q !out", IN},
        // Level stories and particle effects.
        {"Play Level Story", 46,
         "=story:u start:f speed:f loop_mode:s loop_start:f loop_end:f ~id:n _ _ !played "
         "!stopped",
         "play stop"},
        {"Particle Effect", 11, "effect:s node:i link:b =policy:u position:v rotation:q unit:u ~id:n",
         "start stop destroy"},
        {"Level Particle Effect", 32, "=index:u ~id:n", "start stop destroy"},
        {"Set Particle Variable", 277, "id:n variable:s value:v !out", IN},
        // Input: the world's registry fires these from the device named.
        {"Button Input Event", 64, "device:s index:n button:s >value:f !pressed !released !held", EVENT,
         R::BUTTON},
        {"Axis Input Event", 101, "device:s index:n axis:s >value:v !changed", EVENT, R::AXIS},
        {"Touch Input Event", 221, "panel:f >contact:f !down !up !moved", EVENT, R::TOUCH},
        {"Touch Contact Count", 220, "panel:f >output:f", DATA},
        {"Touch Contact Location Delta", 222, "panel:f contact:f >output:v", DATA},
        {"Touch Contact Location", 223, "panel:f contact:f >output:v", DATA},
        {"Touch Contact Is Primary", 224, "panel:f contact:f >output:b", DATA},
        {"Touch Contact Pressure", 226, "panel:f contact:f >output:f", DATA},
        {"Touch Contact Edge", 227, "panel:f contact:f >output:s", DATA},
        {"Set Simulated Touch Panel Enabled", 248, "enabled:b !out", IN},
    };
    return k;
}

} // namespace

const std::vector<FlowNodeKind> &flow_node_kinds() {
    static const std::vector<FlowNodeKind> kinds = make_kinds();
    return kinds;
}

std::vector<FlowNodeField> flow_node_fields(const FlowNodeKind &kind) {
    std::vector<FlowNodeField> out;
    const std::string text = kind.fields;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string token = text.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        FlowNodeField f;
        f.role = std::strchr(">~=!*_%&^$", token[0]) ? token[0] : ' ';
        if (f.role != ' ') token.erase(0, 1);
        const size_t colon = token.find(':');
        f.name = token.substr(0, colon);
        if (colon != std::string::npos) {
            f.type = token[colon + 1];
            if (token.size() > colon + 3 && token[colon + 2] == '=')
                f.start = tarrowen::u32(std::stoul(token.substr(colon + 3)));
            if (token.size() > colon + 3 && token[colon + 2] == '@')
                f.at = tarrowen::u32(std::stoul(token.substr(colon + 3)));
        }
        if (f.role == '^') f.start = tarrowen::u32(std::stoul(f.name));
        if (f.role == ' ' && f.type == '?') f.role = '?';
        if (f.role == '*')
            for (int k = 1; k <= 5; ++k)
                out.push_back({'*', "arg" + std::to_string(k)});
        else
            out.push_back(f);
    }
    return out;
}

tarrowen::u32 flow_constant_words(char type) {
    return type == 'p' ? 16 : type == 'Q' ? 4 : type == 'V' ? 3 : type == 'h' ? 2 : 1;
}

const FlowNodeKind *find_flow_node_kind(const std::string &name) {
    for (const FlowNodeKind &k : flow_node_kinds())
        if (name == k.name) return &k;
    return nullptr;
}

} // namespace game_data
