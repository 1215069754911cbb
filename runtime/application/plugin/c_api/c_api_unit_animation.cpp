/*
 * Resolves a unit reference and forwards the request to the unit's simple animation player, its
 * animation blender or its animation state machine. Small lookup helpers fetch the group, blender
 * or machine, and stop with an assertion naming the unit and the calling function when it is
 * absent. Names go through the find functions to become indices, and the get and set functions
 * check those indices against the machine's tables before reading. A state machine needs a blender
 * on the same unit, so the functions that install one look for the blender first. Merge options
 * live on the unit itself, where both simple animations and the blender get them.
 */
#include "application/plugin/c_api/c_api_unit_animation.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/animation_blender.h"
#include "engine/animation/animation_state_machine.h"
#include "engine/animation/bones_resource.h"
#include "engine/animation/simple_animation_player.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cfloat>
#include <cstring>

// The unit C functions of simple animations, the blender and the animation state machine.
namespace tarrowen::plugin_api::unit {

namespace {

// The unit resource's name when it is known, else its id text.
const char *unit_name(const Unit &unit) {
    return id_names::text(unit.resource->name);
}

// The node list of the unit's simple animation group.
const i32 *simple_group(const Unit &unit, IdString32 group, int line, const char *function) {
    const UnitResource &r = *unit.resource;
    if (r.simple_animation.empty())
        error_handler::assertion_failed("ur.has_simple_animation()", SOURCE, line, function,
                                        "Unit `%s` does not have a simple animation", unit_name(unit));
    const Array<UnitIndexList> &groups = r.simple_animation_groups;
    // Lower-bound search, which needs the groups sorted by ascending name id. It narrows to the
    // first group whose name is not less than the wanted one.
    u32 low = 0, high = groups.size();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (groups[mid].name < group.id())
            low = mid + 1;
        else
            high = mid;
    }
    // The size test has to come first: when the wanted id is above all the others, low ends at the
    // size and groups[low] would be read past the end. This also covers a unit with no groups,
    // where the loop never runs.
    if (low == groups.size() || groups[low].name != group.id())
        error_handler::assertion_failed("groups.has(group)", SOURCE, line, function,
                                        "No such animation group `%s` in unit `%s`", group.to_string(),
                                        unit_name(unit));
    // The pointer leads into the unit resource's own index array, so nothing is copied and it is
    // valid only while that resource stays in place.
    return reinterpret_cast<const i32 *>(groups[low].indices.data());
}
// The helper is wrapped in a macro so that __LINE__ is taken at the calling function, and the
// report points there instead of into the helper. The function argument must be a string literal,
// because it is joined to UNIT_API by literal concatenation.
#define SIMPLE_GROUP(unit, group, function) simple_group(unit, group, __LINE__, UNIT_API function)

// Gives the blender by reference, so callers need no null test of their own. The expression is the
// condition text put in the report; callers that pass none share the default.
AnimationBlender &blender_of(const Unit &unit, int line, const char *function,
                             const char *expression = "unit->animation_blender()") {
    if (!unit.animation_blender)
        error_handler::assertion_failed(expression, SOURCE, line, function,
                                        "Unit `%s` has no animation blender", unit_name(unit));
    return *unit.animation_blender;
}
#define BLENDER(unit, function) blender_of(unit, __LINE__, UNIT_API function)

// The wording of the missing machine differs by function.
enum MachineWording { NO_MACHINE, NO_ACTIVE_MACHINE, SEEDS_GET, SEEDS_SET };

// Returns the machine or reports its absence in the wording the caller picked. The switch has no
// break and nothing is returned after it, so it relies on assertion_failed not coming back.
AnimationStateMachine &machine_of(const Unit &unit, MachineWording wording, int line, const char *function) {
    if (unit.animation_state_machine) return *unit.animation_state_machine;
    switch (wording) {
    case NO_ACTIVE_MACHINE:
        error_handler::assertion_failed("unit->animation_state_machine() != nullptr", SOURCE, line, function,
                                        "%s failed, unit `%s` does not have an active state machine.",
                                        function, unit_name(unit));
    case SEEDS_GET:
        error_handler::assertion_failed("unit->animation_state_machine()", SOURCE, line, function,
                                        "UnitApi animation_get_seeds failed, unit `%s` has no animation "
                                        "state machine",
                                        unit_name(unit));
    case SEEDS_SET:
        error_handler::assertion_failed("unit->animation_state_machine()", SOURCE, line, function,
                                        "UnitApi animation_set_seeds failed, unit `%s` has no animation "
                                        "state machine",
                                        unit_name(unit));
    // NO_MACHINE lands here, and so would a wording added to the enum without a case of its own.
    default:
        error_handler::assertion_failed("unit->animation_state_machine()", SOURCE, line, function,
                                        "Unit `%s` has no animation state machine", unit_name(unit));
    }
}
#define MACHINE(unit, wording, function) machine_of(unit, wording, __LINE__, UNIT_API function)

// An index the machine's tables are read at: past their count it would read outside them.
void check_index(const Unit &unit, u32 index, u32 count, const char *what, int line, const char *function) {
    // The index is unsigned, so a caller's -1 arrives as 4294967295 and fails here too. With a
    // count of 3 the indices 0 to 2 pass; with a count of 0 none does.
    if (index >= count)
        error_handler::assertion_failed("index < count", SOURCE, line, function,
                                        "Animation %s index %u is out of range (%u in all) in unit `%s`",
                                        what, index, count, unit_name(unit));
}
#define CHECK_INDEX(unit, index, count, what, function)                                                      \
    check_index(unit, index, count, what, __LINE__, UNIT_API function)

// The position in the table is the mode code, and it works as a set of bits: 1 for position, 2 for
// rotation, 4 for scale. Code 5 is 4 + 1, hence delta_position_and_scale, and 7 has all three.
// Reordering the entries would change the codes written to the blender.
const char *const ROOT_MODE_NAMES[8] = {
    "ignore",      "delta_position",           "delta_rotation",           "delta_position_and_rotation",
    "delta_scale", "delta_position_and_scale", "delta_rotation_and_scale", "delta_transform"};
// Same bit layout as the root names, without the delta_ prefix: code 6 is 4 + 2,
// rotation_and_scale.
const char *const BONE_MODE_NAMES[8] = {
    "ignore", "position",           "rotation",           "position_and_rotation",
    "scale",  "position_and_scale", "rotation_and_scale", "transform"};

// The code of the mode name, compared exactly; 8 for none.
u32 mode_code(const char *const (&names)[8], const char *text) {
    // The text must be a valid string, since strcmp reads it at once. Case counts: "position"
    // gives 1 with the bone names, while "Position" matches nothing and gives 8.
    for (u32 code = 0; code < 8; ++code)
        if (strcmp(names[code], text) == 0) return code;
    return 8;
}

// The loaded "state_machine" resource, or fatal naming it by `text` (its name when known).
void check_machine_loaded(const Unit &unit, IdString64 name, const char *text, int line,
                          const char *function) {
    // Built on the first call and kept, so the type name is not turned into an id each time.
    static const IdString64 STATE_MACHINE("state_machine");
    // Reads the unit's resource manager without a null test, so callers run can_have_machine
    // first, which turns away a unit that has none.
    if (!unit.resource_manager->can_get(STATE_MACHINE, name))
        error_handler::assertion_failed(
            "resource_manager().can_get(state_machine_type, name)", SOURCE, line, function,
            "State machine not loaded: `%s` (state_machine) for unit `%s`", text, unit_name(unit));
}

// A machine drives a blender: without one none is made.
bool can_have_machine(const Unit &unit, const char *function) {
    // The world and the resource manager are required along with the blender. Missing any of the
    // three is only a warning, so the caller goes on without a machine rather than stopping.
    if (unit.animation_blender && unit.world && unit.resource_manager) return true;
    logging::log(LOG_WARNING, "Unit",
                 temp_printf("%s: unit `%s` has no animation blender, so it gets no animation state machine",
                             function, unit_name(unit)));
    return false;
}

} // namespace

void play_simple_animation(UnitReference reference, float from, float to, bool loop, float speed,
                           IdString32 group) {
    Unit &unit = RESOLVE(reference, "play_simple_animation");
    // The group is looked up before anything starts, so an unknown group stops the call with no
    // playback begun.
    const i32 *nodes = SIMPLE_GROUP(unit, group, "play_simple_animation");
    // Value initialisation zeroes whatever fields are not assigned below, so the player does not
    // read indeterminate values.
    SimpleAnimationParameters p = {};
    p.from = from;
    p.to = to;
    p.start = FLT_MAX;
    p.speed = speed;
    p.loop = loop;
    // The unit's three merge options go along with each play, so set_animation_merge_options has
    // to be called beforehand to affect this playback.
    unit.world->simple_animation_player->play(unit.scene_graph, unit.resource->simple_animation.data(), nodes,
                                              p, {unit.max_start_time, unit.max_drift, unit.clock_fidelity});
    unit.world->set_moving(&unit, 5);
}

void stop_simple_animation(UnitReference reference, IdString32 group) {
    Unit &unit = RESOLVE(reference, "stop_simple_animation");
    // The playback is identified by scene graph and node list, so the caller passes the same group
    // it gave to play_simple_animation.
    unit.world->simple_animation_player->stop(unit.scene_graph,
                                              SIMPLE_GROUP(unit, group, "stop_simple_animation"));
}

void set_simple_animation_speed(UnitReference reference, float speed, IdString32 group) {
    Unit &unit = RESOLVE(reference, "set_simple_animation_speed");
    unit.world->simple_animation_player->set_speed(
        unit.scene_graph, SIMPLE_GROUP(unit, group, "set_simple_animation_speed"), speed);
}

i32 crossfade_animation(UnitReference reference, IdString64 animation, u32 layer, float blend_time, bool loop,
                        u32 blend_type) {
    Unit &unit = RESOLVE(reference, "crossfade_animation");
    AnimationBlender &blender = BLENDER(unit, "crossfade_animation");
    static const IdString64 ANIMATION("animation");
    // Checked before the clip is fetched, so an animation that is not loaded is reported by name
    // and never reaches the blender.
    UNIT_API_CHECK(unit.resource_manager->can_get(ANIMATION, animation),
                   "_application->resource_manager().can_get(animation_type, animation_name)",
                   "crossfade_animation", "Animation not loaded: `%s` for unit `%s`", animation.to_string(),
                   unit_name(unit));
    const void *clip = unit.resource_manager->get_void_ptr(ANIMATION, animation);
    return i32(blender.crossfade(clip, layer, blend_time, loop, blend_type, nullptr, 0));
}

void crossfade_animation_set_time(UnitReference reference, u32 id, float time) {
    Unit &unit = RESOLVE(reference, "crossfade_animation_set_time");
    BLENDER(unit, "crossfade_animation_set_time").set_time(id, time);
}

void crossfade_animation_set_speed(UnitReference reference, u32 id, float speed) {
    Unit &unit = RESOLVE(reference, "crossfade_animation_set_speed");
    // An id the blender cannot find is ignored, so setting the speed of an animation that is gone
    // does nothing. A missing blender still stops the call.
    if (PlayingAnimation *playing = BLENDER(unit, "crossfade_animation_set_speed").find_animation(id))
        playing->speed = speed;
}

bool is_crossfading_animation(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "is_crossfading_animation");
    return BLENDER(unit, "is_crossfading_animation").is_crossfading();
}

namespace {
// Root and bone modes: a code of the blender and its name in the kind's table.
struct ModeKind {
    // Pointer to a member of the blender: it says which of its fields holds the code, so one
    // getter and one setter serve both root and bone modes.
    u32 AnimationBlender::*code;
    // A reference to an array of exactly eight keeps the length in the type, so a table of another
    // size does not compile.
    const char *const (&names)[8];
    const char *kind; // "root" or "bone"
};
const ModeKind ROOT_MODE = {&AnimationBlender::root_mode, ROOT_MODE_NAMES, "root"};
const ModeKind BONE_MODE = {&AnimationBlender::bone_mode, BONE_MODE_NAMES, "bone"};

const char *mode_name(UnitReference reference, const ModeKind &mode, const char *function) {
    Unit &unit = resolve(reference, __LINE__, function);
    // The member access binds tighter than the pointer-to-member operator, so this reads as
    // blender.*(mode.code).
    const u32 code = blender_of(unit, __LINE__, function).*mode.code;
    // Guards the table read below, as the code comes from a plain integer field of the blender
    // that could hold a value past the eight names.
    if (code >= 8)
        error_handler::assertion_failed("false", SOURCE, __LINE__, function, "Unknown animation %s mode %d",
                                        mode.kind, int(code));
    return mode.names[code];
}

void set_mode(UnitReference reference, const ModeKind &mode, const char *text, const char *function) {
    Unit &unit = resolve(reference, __LINE__, function);
    AnimationBlender &blender = blender_of(unit, __LINE__, function);
    // The name is turned into a code and checked before the blender is written, so an unknown name
    // leaves the current mode as it was.
    const u32 code = mode_code(mode.names, text);
    if (code >= 8)
        error_handler::assertion_failed("false", SOURCE, __LINE__, function, "Unknown animation %s mode `%s`",
                                        mode.kind, text);
    blender.*mode.code = code;
}
} // namespace

const char *animation_root_node(UnitReference reference) {
    return mode_name(reference, ROOT_MODE, UNIT_API "animation_root_node");
}

void set_animation_root_mode(UnitReference reference, const char *mode) {
    set_mode(reference, ROOT_MODE, mode, UNIT_API "set_animation_root_mode");
}

// Computes a pose for the caller and moves nothing: the blender is only read and the scene graph's
// root keeps its value.
Matrix4x4 animation_wanted_root_pose(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "animation_wanted_root_pose");
    const AnimationBlender &blender = BLENDER(unit, "animation_wanted_root_pose");
    const LocalTransform &root = unit.scene_graph.local[0];
    // With a mode other than 0, "ignore", the root's stored local pose is returned as it stands.
    // Only under "ignore" is the root motion composed onto it here.
    if (blender.root_mode != 0) return matrix4x4_from_local_transform(root);
    // The pose the root would take if the blender applied this update's root motion.
    LocalTransform delta;
    // The blender keeps the rotation as a quaternion while a local transform holds a 3x3 matrix,
    // so it is converted before the multiplication.
    math::matrix3x3_from_quaternion(&delta.rot, blender.root_rotation);
    delta.pos = blender.root_translation;
    delta.scale = blender.root_scale;
    // The delta is the left operand. Transforms do not commute, so swapping the two would give a
    // different pose as soon as rotation and translation are both involved.
    return matrix4x4_from_local_transform(LocalTransform::multiply(delta, root));
}

const char *animation_bone_mode(UnitReference reference) {
    return mode_name(reference, BONE_MODE, UNIT_API "animation_bone_mode");
}

void set_animation_bone_mode(UnitReference reference, const char *mode) {
    set_mode(reference, BONE_MODE, mode, UNIT_API "set_animation_bone_mode");
}

void set_animation_merge_options(UnitReference reference, float max_start_time, float max_drift,
                                 float clock_fidelity) {
    Unit &unit = RESOLVE(reference, "set_animation_merge_options");
    // Stored on the unit even when it has no blender, because play_simple_animation reads them
    // from there. That is why a missing blender is no error here, unlike in the other blender
    // functions.
    unit.max_start_time = max_start_time;
    unit.max_drift = max_drift;
    unit.clock_fidelity = clock_fidelity;
    if (unit.animation_blender)
        unit.animation_blender->set_merge_options(max_start_time, max_drift, clock_fidelity);
}

void set_bones_lod(UnitReference reference, u32 level) {
    Unit &unit = RESOLVE(reference, "set_bones_lod");
    AnimationBlender &blender = blender_of(unit, __LINE__, UNIT_API "set_bones_lod", "ab");
    // Turns a detail level into a bone count. With two levels of 60 and 30 bones, level 1 gives
    // 30, while level 2 is past the table and gives 0 instead of reading outside it.
    const u32 count = level < bones_resource::lod_count(blender.bones)
                          ? bones_resource::lod_bone_counts(blender.bones)[level]
                          : 0;
    blender.set_bones_lod(count);
}

bool has_animation_state_machine(UnitReference reference) {
    return RESOLVE(reference, "has_animation_state_machine").animation_state_machine != nullptr;
}

bool has_animation_event(UnitReference reference, IdString32 event) {
    Unit &unit = RESOLVE(reference, "has_animation_event");
    // The event itself may be unknown and then gives false, but the unit must have a machine.
    // Callers that are not sure of that ask has_animation_state_machine first.
    return MACHINE(unit, NO_MACHINE, "has_animation_event").has_event(event.id());
}

void animation_event(UnitReference reference, IdString32 event) {
    Unit &unit = RESOLVE(reference, "animation_event");
    MACHINE(unit, NO_ACTIVE_MACHINE, "animation_event").event(event.id());
}

const IdString32 *animation_event_by_index(UnitReference reference, u32 index) {
    Unit &unit = RESOLVE(reference, "animation_event_by_index");
    const AnimationStateMachine &machine = MACHINE(unit, NO_ACTIVE_MACHINE, "animation_event_by_index");
    CHECK_INDEX(unit, index, machine.resource->events.size(), "event", "animation_event_by_index");
    // The resource stores events as bare u32 ids, and the pointer returned views one of them as an
    // IdString32. The cast depends on the two having the same size.
    static_assert(sizeof(IdString32) == sizeof(u32));
    // Points into the machine's resource rather than to a copy, so it must not be kept beyond that
    // resource.
    return reinterpret_cast<const IdString32 *>(&machine.resource->events[index]);
}

namespace {
// Binary search over the resource's events, which must be in ascending order. With events 10, 20,
// 30, looking for 20 ends at low = 1 and returns 1. Looking for 25 ends at low = 2, where 30 does
// not match, and returns -1.
i32 event_index(const AnimationStateMachine &machine, IdString32 event) {
    const Array<u32> &events = machine.resource->events;
    u32 low = 0, high = events.size();
    while (low < high) {
        const u32 mid = (low + high) / 2;
        if (events[mid] < event.id())
            low = mid + 1;
        else
            high = mid;
    }
    // The bound is tested before the element is read, since low equals the size when the id is
    // above them all or the list is empty. The result has the same numbering that
    // animation_event_by_index takes.
    return low < events.size() && events[low] == event.id() ? i32(low) : -1;
}
} // namespace

i32 index_by_animtion_event(UnitReference reference, IdString32 event) {
    Unit &unit = RESOLVE(reference, "index_by_animtion_event");
    return event_index(MACHINE(unit, NO_ACTIVE_MACHINE, "index_by_animtion_event"), event);
}

u32 animation_event_count(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "animation_event_count");
    return MACHINE(unit, NO_ACTIVE_MACHINE, "animation_event_count").resource->events.size();
}

void animation_event(UnitReference reference, IdString32 event, float parameter) {
    Unit &unit = RESOLVE(reference, "animation_event");
    // Lives on the stack for the length of this call, and the machine is given its address.
    const AnimationEventParameter p = {1, 0, parameter};
    MACHINE(unit, NO_ACTIVE_MACHINE, "animation_event").event(event.id(), &p);
}

// Sends the event, then returns its index in the resource's list. An event that is not listed is
// still passed to the machine, and the result is -1.
i32 trigger_animation_event(UnitReference reference, IdString32 event, const float *parameter) {
    Unit &unit = RESOLVE(reference, "animation_event");
    AnimationStateMachine &machine = MACHINE(unit, NO_ACTIVE_MACHINE, "animation_event");
    const AnimationEventParameter p = {1, 0, parameter ? *parameter : 0.0f};
    // A null parameter sends the event with none at all, which differs from sending 0; the 0.0f
    // above only fills the struct and is not passed on in that case.
    machine.event(event.id(), parameter ? &p : nullptr);
    return event_index(machine, event);
}

u32 animation_find_variable(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "animation_find_variable");
    const u32 index = MACHINE(unit, NO_MACHINE, "animation_find_variable").find_variable(name.id());
    // The machine signals an unknown name with UINT32_MAX. Stopping here keeps that value from
    // going round as an index, so a caller always gets one that was found.
    UNIT_API_CHECK(index != UINT32_MAX, "index != UINT_MAX", "animation_find_variable",
                   "State machine has no variable named `%s` in unit `%s`", name.to_string(),
                   unit_name(unit));
    return index;
}

float animation_get_variable(UnitReference reference, u32 index) {
    Unit &unit = RESOLVE(reference, "animation_get_variable");
    const AnimationStateMachine &machine = MACHINE(unit, NO_MACHINE, "animation_get_variable");
    // Indices belong to one machine's tables. An index kept from before the unit changed its
    // machine may pass this check and still mean another variable, so look it up again after a
    // change.
    CHECK_INDEX(unit, index, machine.variables.size(), "variable", "animation_get_variable");
    return machine.variables[index];
}

void animation_set_variable(UnitReference reference, u32 index, float value) {
    Unit &unit = RESOLVE(reference, "animation_set_variable");
    AnimationStateMachine &machine = MACHINE(unit, NO_MACHINE, "animation_set_variable");
    CHECK_INDEX(unit, index, machine.variables.size(), "variable", "animation_set_variable");
    machine.variables[index] = value;
}

u32 animation_variable_count(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "animation_variable_count");
    return MACHINE(unit, NO_MACHINE, "animation_variable_count").resource->variable_names.size();
}

bool animation_has_constraint_target(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "animation_has_constraint_target");
    // The probe to use before animation_find_constraint_target, which stops on an unknown name
    // where this returns false.
    return MACHINE(unit, NO_MACHINE, "animation_has_constraint_target").find_target(name.id()) != UINT32_MAX;
}

u32 animation_find_constraint_target(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "animation_find_constraint_target");
    const u32 index = MACHINE(unit, NO_MACHINE, "animation_find_constraint_target").find_target(name.id());
    UNIT_API_CHECK(index != UINT32_MAX, "index != UINT_MAX", "animation_find_constraint_target",
                   "State machine has no constraint target named `%s` in unit `%s`", name.to_string(),
                   unit_name(unit));
    return index;
}

namespace {
// Shared by the constraint target getter and the three setters. The caller's line and function are
// handed through, so both the missing machine and the bad index are reported against the C
// function.
Matrix4x4 &target_at(Unit &unit, u32 index, int line, const char *function) {
    AnimationStateMachine &machine = machine_of(unit, NO_MACHINE, line, function);
    check_index(unit, index, machine.targets.size(), "constraint target", line, function);
    return machine.targets[index];
}
#define TARGET_AT(unit, index, function) target_at(unit, index, __LINE__, UNIT_API function)
} // namespace

const Matrix4x4 *animation_get_constraint_target(UnitReference reference, u32 index) {
    Unit &unit = RESOLVE(reference, "animation_get_constraint_target");
    // The address of the machine's own matrix, not a copy: later sets of this target show through
    // it, and it is good only as long as the machine's target array stays where it is.
    return &TARGET_AT(unit, index, "animation_get_constraint_target");
}

void animation_set_constraint_target(UnitReference reference, u32 index, const Matrix4x4 *pose) {
    Unit &unit = RESOLVE(reference, "animation_set_constraint_target");
    TARGET_AT(unit, index, "animation_set_constraint_target") = *pose;
}

// Replaces the rotation part and leaves the translation in m[3][0] to m[3][2] alone, so it can be
// combined with the position overload in either order. Scale held in the upper 3x3 is lost.
void animation_set_constraint_target(UnitReference reference, u32 index, const Quaternion *rotation) {
    Unit &unit = RESOLVE(reference, "animation_set_constraint_target");
    Matrix4x4 &t = TARGET_AT(unit, index, "animation_set_constraint_target");
    const float x = rotation->x, y = rotation->y, z = rotation->z, w = rotation->w;
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length makes any non-zero quaternion usable without a square root.
    // For (0, 0, 2, 2), n is 8 and s is 0.25, so the first row becomes 0, 1, 0: a quarter turn
    // about z. An all-zero quaternion avoids the division, and as its products are all 0 the
    // result is the identity.
    const float s = n == 0.0f ? 1.0f : 2.0f / n; // normalises the quaternion
    const float rows[3][3] = {{1 - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y)},
                              {s * (x * y - w * z), 1 - s * (x * x + z * z), s * (y * z + w * x)},
                              {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y)}};
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c)
            t.m[r][c] = rows[r][c];
        // The last column is rewritten as well, with the 1 at m[3][3] below, so the matrix is
        // affine whatever the target held before.
        t.m[r][3] = 0.0f;
    }
    t.m[3][3] = 1.0f;
}

// Writes only the translation row, so a rotation set earlier stays.
void animation_set_constraint_target(UnitReference reference, u32 index, const Vector3 *position) {
    Unit &unit = RESOLVE(reference, "animation_set_constraint_target");
    Matrix4x4 &t = TARGET_AT(unit, index, "animation_set_constraint_target");
    t.m[3][0] = position->x;
    t.m[3][1] = position->y;
    t.m[3][2] = position->z;
}

void disable_animation_state_machine(UnitReference reference) {
    RESOLVE(reference, "disable_animation_state_machine").disable_animation_state_machine();
}

void enable_animation_state_machine(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "enable_animation_state_machine");
    const DynamicString &name = unit.resource->state_machine;
    // Nothing to do when a machine is already running or the resource names none. The blender test
    // comes last because it logs a warning, which should appear only when a machine would
    // otherwise have been made.
    if (unit.animation_state_machine || name.empty() ||
        !can_have_machine(unit, UNIT_API "enable_animation_state_machine"))
        return;
    check_machine_loaded(unit, IdString64(name.c_str()), name.c_str(), __LINE__,
                         UNIT_API "enable_animation_state_machine");
    unit.enable_animation_state_machine();
}

void set_animation_state_machine(UnitReference reference, IdString64 state_machine) {
    Unit &unit = RESOLVE(reference, "set_animation_state_machine");
    if (!can_have_machine(unit, UNIT_API "set_animation_state_machine")) return;
    // Unlike the enable function, this does not return early when the unit already has a machine.
    // It has only the id, so the report uses the name known for it.
    check_machine_loaded(unit, state_machine, id_names::text(state_machine), __LINE__,
                         UNIT_API "set_animation_state_machine");
    unit.set_animation_state_machine(state_machine);
}

void animation_get_state(UnitReference reference, Array<u32> &state) {
    Unit &unit = RESOLVE(reference, "animation_get_state");
    const AnimationStateMachine &machine = MACHINE(unit, NO_MACHINE, "animation_get_state");
    // Grows to at least MAX_LAYERS, or to twice the capacity plus 10 if that is more. An array
    // reused between calls is then large enough and skips this.
    if (state.capacity() < MAX_LAYERS) {
        const u32 grown = state.capacity() * 2 + 10;
        state.set_capacity(grown > MAX_LAYERS ? grown : MAX_LAYERS);
    }
    // Sized to the maximum first so that the machine can write straight into the storage, then cut
    // down to the number of layers it reports. Earlier contents of the array are overwritten.
    state.resize(MAX_LAYERS);
    const u32 n = machine.get_layer_states(state.data(), MAX_LAYERS);
    UNIT_API_CHECK(n <= MAX_LAYERS, "n <= MAX_LAYERS", "animation_get_state",
                   "Too many layers in state machine for unit `%s`", unit_name(unit));
    state.resize(n);
}

void animation_set_state(UnitReference reference, const Array<u32> &state) {
    Unit &unit = RESOLVE(reference, "animation_set_state");
    AnimationStateMachine &machine = MACHINE(unit, NO_MACHINE, "animation_set_state");
    // Fewer entries than layers are accepted, more are not. This must precede the loop, which uses
    // the entry number to index the resource's layers.
    UNIT_API_CHECK(state.size() <= machine.num_layers(), "state.size() <= am.num_layers()",
                   "animation_set_state", "Animation state of %u layers for the %u layers of unit `%s`",
                   state.size(), machine.num_layers(), unit_name(unit));
    for (u32 i = 0; i < state.size(); ++i) {
        const u32 states = machine.resource->layers[i].states.size();
        // UINT32_MAX is let through as a value that names no state; any other entry must be below
        // that layer's state count. With 4 states, 0 to 3 pass and 4 stops the call. The whole
        // array is checked before the machine is changed, so a bad entry does not leave half of it
        // applied.
        UNIT_API_CHECK(state[i] == UINT32_MAX || state[i] < states, "state[i] < layer.num_states()",
                       "animation_set_state", "Animation layer %u of unit `%s` has no state %u (%u states)",
                       i, unit_name(unit), state[i], states);
    }
    machine.set_layer_states(state.data(), state.size());
}

AnimationLayerSeeds animation_get_seeds(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "animation_get_seeds");
    const AnimationStateMachine &machine = MACHINE(unit, SEEDS_GET, "animation_get_seeds");
    AnimationLayerSeeds result;
    // The limit is passed in so the machine knows the room in the array, and the count it returns
    // is checked afterwards. Only the first num_seeds entries of the result are meaningful.
    result.num_seeds = machine.get_seeds(result.seeds, MAX_ANIMATION_LAYER_SEEDS);
    UNIT_API_CHECK(result.num_seeds <= MAX_ANIMATION_LAYER_SEEDS,
                   "result.num_seeds <= MAX_ANIMATION_LAYER_SEEDS", "animation_get_seeds",
                   "UnitApi animation_get_seeds failed, Too many seeds %i in state "
                   "machine for unit `%s`",
                   int(result.num_seeds), unit_name(unit));
    return result;
}

void animation_set_seeds(UnitReference reference, const AnimationLayerSeeds *seeds) {
    Unit &unit = RESOLVE(reference, "animation_set_seeds");
    // The null test has to stay ahead of the checks below, which read num_seeds through the
    // pointer.
    UNIT_API_CHECK(seeds, "seeds", "animation_set_seeds",
                   "UnitApi animation_set_seeds failed, the AnimationLayerSeeds must not be nullptr.");
    UNIT_API_CHECK(seeds->num_seeds <= MAX_ANIMATION_LAYER_SEEDS,
                   "seeds->num_seeds <= MAX_ANIMATION_LAYER_SEEDS", "animation_set_seeds",
                   "UnitApi animation_set_seeds failed, Too many seeds %i in state "
                   "machine for unit `%s`",
                   int(seeds->num_seeds), unit_name(unit));
    AnimationStateMachine &machine = MACHINE(unit, SEEDS_SET, "animation_set_seeds");
    // Two limits apply: the fixed array in the struct, checked above, and the layers of this
    // machine. A count that fits the array can still be too large for a machine with few layers.
    UNIT_API_CHECK(seeds->num_seeds <= machine.num_layers(), "seeds->num_seeds <= am.num_layers()",
                   "animation_set_seeds",
                   "UnitApi animation_set_seeds failed, %i seeds for the %u layers of "
                   "unit `%s`",
                   int(seeds->num_seeds), machine.num_layers(), unit_name(unit));
    machine.set_seeds(seeds->seeds, seeds->num_seeds);
}

void animation_layer_info(UnitReference reference, u32 layer, double *time, float *length) {
    Unit &unit = RESOLVE(reference, "animation_layer_info");
    const AnimationStateMachine &machine = MACHINE(unit, NO_MACHINE, "animation_layer_info");
    UNIT_API_CHECK(layer < machine.num_layers(), "layer < am.num_layers()", "animation_layer_info",
                   "Unit `%s` does not have an animation layer %d", unit_name(unit), int(layer));
    // Both outputs are dereferenced to form references, so neither pointer may be null, even if
    // the caller wants just one of the values.
    machine.layer_info(layer, *time, *length);
}

} // namespace tarrowen::plugin_api::unit
#undef SIMPLE_GROUP
#undef BLENDER
#undef MACHINE
#undef CHECK_INDEX
#undef TARGET_AT
