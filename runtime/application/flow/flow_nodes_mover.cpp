#include "application/flow/flow_nodes_mover.h"

#include "application/flow/flow_physics_slots.h"
#include "engine/physics/actor.h"
#include "foundation/memory/memory_globals.h"

namespace tarrowen {
namespace flow_nodes {

namespace {

using flow::connected;
using flow::fire_list_at;
using flow::read_slot;
using flow::write_slot;

// The mover of the mover slot when it is connected, else the unit's active mover; data is
// {unit slot, mover slot}.
Mover *selected(const FlowContext *context, const u32 *data) {
    if (connected(data[1])) return flow::mover_at(context, data[1]);
    const Unit *unit = flow::unit_at(context, data[0]);
    return unit ? unit->active_mover : nullptr;
}

template <typename T, T (*F)(const Mover &)> void get(FlowContext *context, const u32 *data, u32) {
    if (const Mover *mover = selected(context, data)) write_slot<T>(context, data[2], F(*mover));
}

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
    return reinterpret_cast<u64>(m.actor_colliding_down());
}

// Setters: without the value only the list fires.
template <typename T, void (*F)(Mover &, const T &)> void set(FlowContext *context, const u32 *data, u32) {
    Mover *mover = selected(context, data);
    if (mover && connected(data[2])) F(*mover, read_slot<T>(context, data[2]));
    fire_list_at(context, data, 3);
}

void set_max_slope_angle(Mover &m, const float &angle) {
    m.set_max_slope_angle(angle);
}
void set_position(Mover &m, const Vector3 &p) {
    m.set_position(p);
}
void move(Mover &m, const Vector3 &displacement) {
    memory_globals::NewDeleteTrapOff trap; // the physics layer calls into Bullet
    m.move(displacement);
}

void collision_flags(FlowContext *context, const u32 *data, u32) {
    const Mover *mover = selected(context, data);
    if (!mover) return;
    write_slot<u32>(context, data[2], mover->last_move.collides_up != 0);
    write_slot<u32>(context, data[3], mover->last_move.collides_down != 0);
    write_slot<u32>(context, data[4], mover->last_move.collides_sides != 0);
}

void mover_unit(FlowContext *context, const u32 *data, u32) {
    if (const Mover *mover = flow::mover_at(context, data[0]))
        write_slot<u32>(context, data[1], flow::reference_of(static_cast<const Unit *>(mover->owner)));
}

} // namespace

TriggerFunction mover_trigger(u32 type) {
    switch (type) {
    case 102:
        return get<float, radius>;
    case 103:
        return get<float, max_slope_angle>;
    case 104:
        return set<float, set_max_slope_angle>;
    case 105:
        return get<Vector3, position>;
    case 106:
        return get<Vector3, center>;
    case 107:
        return set<Vector3, set_position>;
    case 108:
        return set<Vector3, move>;
    case 249:
        return collision_flags;
    case 250:
        return get<float, standing_frames>;
    case 251:
        return get<float, flying_frames>;
    case 252:
        return get<u64, colliding_actor>;
    case 259:
        return mover_unit;
    default:
        return nullptr;
    }
}

} // namespace flow_nodes
} // namespace tarrowen
