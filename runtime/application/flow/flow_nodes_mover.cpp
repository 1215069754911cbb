/*
 * Finds the character mover a flow node refers to, then either copies a value from it into an
 * output slot or changes it and fires the node's list. Most nodes are instances of two templates,
 * get and set, which do the slot work around a small function given as template argument. Both
 * read many node kinds through the layout of one, which compile-time checks allow. mover_trigger
 * maps a node type to its function. With no mover nothing is read or changed, yet a setter still
 * fires its list.
 */
#include "application/flow/flow_nodes_mover.h"

#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_physics_slots.h"
#include "engine/physics/actor.h"
#include "foundation/memory/memory_globals.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list_at;
using flow::lists_at;
using flow::read_slot;
using flow::word;
using flow::write_slot;
namespace kinds = flow::kinds;

// The mover of the mover slot when it is connected, else the unit's active mover.
constexpr auto &UNIT_MOVER = kinds::GET_MOVER_RADIUS;
// selected reads these nodes through the slot positions of GET_MOVER_RADIUS, so a kind whose unit
// or mover word sits elsewhere has to fail here and not read a wrong slot at run time.
static_assert(flow::same_word("unit mover", UNIT_MOVER, kinds::SET_MOVER_MAX_SLOPE_ANGLE,
                              kinds::SET_MOVER_POSITION, kinds::MOVE_MOVER,
                              kinds::GET_MOVER_COLLISION_FLAGS));
Mover *selected(const FlowContext *context, const u32 *data) {
    // A connected mover slot decides alone: if it yields null, the unit's active mover is not
    // tried.
    if (connected(data[word(UNIT_MOVER, "mover")]))
        return flow::mover_at(context, data[word(UNIT_MOVER, "mover")]);
    const Unit *unit = flow::unit_at(context, data[word(UNIT_MOVER, "unit")]);
    return unit ? unit->active_mover : nullptr;
}

static_assert(flow::same_words(kinds::GET_MOVER_RADIUS, kinds::GET_MOVER_MAX_SLOPE_ANGLE,
                               kinds::GET_MOVER_POSITION, kinds::GET_MOVER_CENTER,
                               kinds::GET_MOVER_STANDING_FRAMES, kinds::GET_MOVER_FLYING_FRAMES,
                               kinds::GET_MOVER_COLLIDING_ACTOR));
// F is a template argument, so each instance is a plain function that fits TriggerFunction. T sets
// how many bytes are written and has to match the kind's output slot. Without a mover the output
// keeps its earlier value.
template <typename T, T (*F)(const Mover &)> void get(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_MOVER_RADIUS;
    if (const Mover *mover = selected(context, data))
        write_slot<T>(context, data[word(K, "output")], F(*mover));
}

// Counts the contact offset in, unlike center: a radius of 0.3 with an offset of 0.1 reads as 0.4.
float radius(const Mover &m) {
    return m.radius + m.contact_offset;
}
float max_slope_angle(const Mover &m) {
    return m.max_slope_angle();
}
Vector3 position(const Mover &m) {
    return m.position;
}
// The node's centre stands on the core capsule: the contact offset is not part of it.
Vector3 center(const Mover &m) {
    // Takes position as the lowest point of the capsule and height as the distance between its cap
    // centres: radius 0.4 and height 1 give 0.4 + 0.5 = 0.9 along up.
    const float above = m.radius + 0.5f * m.height;
    return {m.position.x + m.up.x * above, m.position.y + m.up.y * above, m.position.z + m.up.z * above};
}
float standing_frames(const Mover &m) {
    return float(m.standing_frames);
}
float flying_frames(const Mover &m) {
    return float(m.flying_frames);
}
u64 colliding_actor(const Mover &m) {
    // The slot carries the pointer's bits as a 64-bit number; null gives 0.
    return reinterpret_cast<u64>(m.actor_colliding_down());
}

// Setters: the value after the mover; without it only the list fires.
static_assert(word(kinds::SET_MOVER_MAX_SLOPE_ANGLE, "angle") ==
                  word(kinds::SET_MOVER_POSITION, "position") &&
              word(kinds::SET_MOVER_MAX_SLOPE_ANGLE, "angle") == word(kinds::MOVE_MOVER, "displacement") &&
              lists_at(kinds::SET_MOVER_MAX_SLOPE_ANGLE) == lists_at(kinds::SET_MOVER_POSITION) &&
              lists_at(kinds::SET_MOVER_MAX_SLOPE_ANGLE) == lists_at(kinds::MOVE_MOVER));
// The list fires outside the condition, so the nodes after it run whether or not the mover was
// changed.
template <typename T, void (*F)(Mover &, const T &)> void set(FlowContext *context, const u32 *data, u32) {
    constexpr u32 VALUE = word(kinds::SET_MOVER_MAX_SLOPE_ANGLE, "angle");
    Mover *mover = selected(context, data);
    if (mover && connected(data[VALUE])) F(*mover, read_slot<T>(context, data[VALUE]));
    fire_list_at(context, data, lists_at(kinds::SET_MOVER_MAX_SLOPE_ANGLE));
}

// Takes the float by reference because set requires F to have a const T & parameter.
void set_max_slope_angle(Mover &m, const float &angle) {
    m.set_max_slope_angle(angle);
}
void set_position(Mover &m, const Vector3 &p) {
    m.set_position(p);
}
void move(Mover &m, const Vector3 &displacement) {
    // Lives until the function returns, so it spans the whole move.
    memory_globals::NewDeleteTrapOff trap; // the physics layer calls into Bullet
    m.move(displacement);
}

// Turns the flags kept in last_move into 1 or 0, so the node tells of the latest move and tests
// nothing itself. Without a mover the three slots keep their values.
void collision_flags(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::GET_MOVER_COLLISION_FLAGS;
    const Mover *mover = selected(context, data);
    if (!mover) return;
    write_slot<u32>(context, data[word(K, "up")], mover->last_move.collides_up != 0);
    write_slot<u32>(context, data[word(K, "down")], mover->last_move.collides_down != 0);
    write_slot<u32>(context, data[word(K, "sides")], mover->last_move.collides_sides != 0);
}

// Needs the mover slot itself, with no way round through a unit, and relies on the mover's owner
// being a Unit.
void mover_unit(FlowContext *context, const u32 *data, u32) {
    constexpr auto &K = kinds::MOVER_UNIT;
    if (const Mover *mover = flow::mover_at(context, data[word(K, "mover")]))
        write_slot<u32>(context, data[word(K, "output")],
                        flow::reference_of(static_cast<const Unit *>(mover->owner)));
}

} // namespace

// A new getter needs its case here and its kind in the layout assertion above get.
TriggerFunction mover_trigger(u32 type) {
    switch (type) {
    case kinds::GET_MOVER_RADIUS.type:
        return get<float, radius>;
    case kinds::GET_MOVER_MAX_SLOPE_ANGLE.type:
        return get<float, max_slope_angle>;
    case kinds::SET_MOVER_MAX_SLOPE_ANGLE.type:
        return set<float, set_max_slope_angle>;
    case kinds::GET_MOVER_POSITION.type:
        return get<Vector3, position>;
    case kinds::GET_MOVER_CENTER.type:
        return get<Vector3, center>;
    case kinds::SET_MOVER_POSITION.type:
        return set<Vector3, set_position>;
    case kinds::MOVE_MOVER.type:
        return set<Vector3, move>;
    case kinds::GET_MOVER_COLLISION_FLAGS.type:
        return collision_flags;
    case kinds::GET_MOVER_STANDING_FRAMES.type:
        return get<float, standing_frames>;
    case kinds::GET_MOVER_FLYING_FRAMES.type:
        return get<float, flying_frames>;
    case kinds::GET_MOVER_COLLIDING_ACTOR.type:
        return get<u64, colliding_actor>;
    case kinds::MOVER_UNIT.type:
        return mover_unit;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
