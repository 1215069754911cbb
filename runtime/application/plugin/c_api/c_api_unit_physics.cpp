/*
 * Gives access to a unit's script data, actors and vehicle, and switches its physics, proximity
 * and frozen state. Most calls resolve the reference and forward to a method of the unit; what is
 * added here is the checking. Many changes to physics are refused while the world is thread
 * locked, mostly through one shared helper. Actors and the vehicle depend on each other: the actor
 * a vehicle names cannot be destroyed until the vehicle is gone.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/animation/simple_animation_player.h"
#include "engine/physics/actor.h"
#include "engine/physics/physx/vehicle.h"

// The unit C functions of a unit's script data, its actors, its physics as a whole and its frozen
// state.
namespace tarrowen::plugin_api::unit {

namespace {

const char PHYSICS_LOCKED[] = "Trying to access physics for a unit whose physics is being updated.";

// The reference is checked first because the lock is read through the unit's world. The line and
// function come from the macro below, so a report names the C function.
Unit &resolve_unlocked(UnitReference reference, int line, const char *function) {
    Unit &unit = resolve(reference, line, function);
    if (unit.world->is_thread_locked())
        error_handler::assertion_failed("!unit->world().is_thread_locked()", SOURCE, line, function,
                                        PHYSICS_LOCKED);
    return unit;
}
#define RESOLVE_UNLOCKED(reference, function) resolve_unlocked(reference, __LINE__, UNIT_API function)

} // namespace

DynamicDataStore *get_data(UnitReference reference) {
    // Points into the unit, so it must not be kept longer than the unit lives.
    return &RESOLVE(reference, "get_data").script_data;
}

void terrain_update_height_field(UnitReference reference, const void *samples) {
    RESOLVE(reference, "terrain_update_height_field").set_height_field_samples(samples);
}

u32 num_actors(UnitReference reference) {
    // Counts slots, not live actors: a slot may be null.
    return RESOLVE(reference, "num_actors").actors.size();
}

u32 find_actor(UnitReference reference, IdString32 name) {
    return RESOLVE(reference, "find_actor").find_actor(name.id());
}

Actor *actor(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "actor");
    // Null means either an index out of range or an empty slot; neither is fatal here, unlike in
    // `create_actor` and `destroy_actor`.
    return index < unit.actors.size() ? unit.actors[index] : nullptr;
}

Actor *create_actor(UnitReference reference, u32 index, float inherit_velocity) {
    Unit &unit = RESOLVE(reference, "create_actor");
    UNIT_API_CHECK(index < unit.actors.size(), "index < unit->num_actors()", "create_actor",
                   "UnitApi create_actor failed, index %i is out of bounds in unit `%s`", int(index),
                   unit.name.to_string());
    Actor *made = unit.create_actor(index, inherit_velocity);
    // A failed creation is fatal too, so callers never receive null.
    UNIT_API_CHECK(made, "ac", "create_actor",
                   "UnitApi create_actor failed, could not create actor with index %i in unit `%s`",
                   int(index), unit.name.to_string());
    return made;
}

// The vehicle's chassis stays while the vehicle does.
void destroy_actor(UnitReference reference, u32 index) {
    Unit &unit = RESOLVE(reference, "destroy_actor");
    // Written out instead of using the shared helper because this report also names the unit.
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "destroy_actor",
                   "Trying to write to scene graph for a unit `%s` whose physics is being updated.",
                   unit.name.to_string());
    UNIT_API_CHECK(index < unit.actors.size(), "index < unit->num_actors()", "destroy_actor",
                   "UnitApi destroy_actor failed, index %i is out of bounds in unit `%s`", int(index),
                   unit.name.to_string());
    // Destroying an empty slot does nothing, so repeating the call is harmless. An index out of
    // range has already been refused above.
    if (!unit.actors[index]) return;
    // Compares indices: if the vehicle's actor name is found at 2, only index 2 is refused. The
    // condition fails only when there is a vehicle, and the report's arguments are evaluated only
    // then, so reading `unit.vehicle` for the message is valid.
    UNIT_API_CHECK(!unit.vehicle || unit.find_actor(unit.vehicle->actor_name) != index,
                   "unit->vehicle()->actor_name() != ac->name()", "destroy_actor",
                   "UnitApi destroy_actor failed, actor `%s` index %i is used by vehicle in unit `%s` and "
                   "cannot be destroyed.",
                   IdString32(unit.vehicle->actor_name).to_string(), int(index), unit.name.to_string());
    unit.destroy_actor(index);
}

Vehicle *create_vehicle(UnitReference reference) {
    Unit &unit = RESOLVE(reference, "create_vehicle");
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "create_vehicle",
                   "Trying to create a vehicle for a unit whose physics is being updated.");
    UNIT_API_CHECK(!unit.vehicle, "!unit->has_vehicle()", "create_vehicle", "Vehicle exists in unit `%s`",
                   unit.name.to_string());
    // A vehicle is made only when the resource lists exactly one. With none or several, null is
    // returned without an assertion, so the caller has to test the result.
    if (unit.resource->vehicles.size() == 1) unit.vehicle = unit.create_vehicle(*unit.resource->vehicles[0]);
    return unit.vehicle;
}

Vehicle *vehicle(UnitReference reference) {
    return RESOLVE(reference, "vehicle").vehicle;
}

void destroy_vehicle(UnitReference reference) {
    RESOLVE_UNLOCKED(reference, "destroy_vehicle").destroy_vehicle();
}

void disable_physics(UnitReference reference) {
    RESOLVE_UNLOCKED(reference, "disable_physics").disable_physics();
}

void enable_physics(UnitReference reference) {
    Unit &unit = RESOLVE_UNLOCKED(reference, "enable_physics");
    // Does nothing when the unit already has actors, joints or an active mover. Physics that is
    // only partly present is therefore not completed by this call.
    if (!is_any_physics_enabled(unit)) unit.enable_physics();
}

void enable_proximity_unit(UnitReference reference) {
    RESOLVE_UNLOCKED(reference, "enable_proximity_unit").enable_proximity();
}

void disable_proximity_unit(UnitReference reference) {
    RESOLVE_UNLOCKED(reference, "disable_proximity_unit").disable_proximity();
}

void apply_initial_actor_velocities(UnitReference reference, bool autowake) {
    RESOLVE_UNLOCKED(reference, "apply_initial_actor_velocities").apply_initial_actor_velocities(autowake);
}

void set_frozen(UnitReference reference, bool frozen) {
    Unit &unit = RESOLVE(reference, "set_frozen");
    unit.frozen = frozen;
    // Runs for both values of `frozen`, so unfreezing also stops the simple animations of this
    // scene graph and starts none again; a caller that wants them must play them afterwards.
    unit.world->simple_animation_player->stop_all(unit.scene_graph);
}

bool is_frozen(UnitReference reference) {
    return RESOLVE(reference, "is_frozen").frozen != 0;
}

} // namespace tarrowen::plugin_api::unit
#undef RESOLVE_UNLOCKED
