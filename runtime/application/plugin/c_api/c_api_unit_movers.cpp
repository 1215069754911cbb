/*
 * Selects a unit's active mover, tests whether a mover fits at a position, and creates or destroys
 * joints. Names are looked up in the unit resource, whose record index then addresses the unit's
 * own movers or is handed to its joint methods. Changes are refused while the world is thread
 * locked, with the exception of removing the mover; queries do not test the lock.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/unit/unit_resource.h"
#include "application/world/world.h"
#include "engine/physics/mover.h"

// The unit C functions of a unit's character movers and joints.
namespace tarrowen::plugin_api::unit {

namespace {

// The limit is the resource's record count, while callers then index `unit.movers`, so the two
// must keep the same order and length. A failed name lookup arrives as UINT32_MAX and is printed
// as -1.
void check_mover(const Unit &unit, u32 index, int line, const char *function) {
    if (index >= unit.resource->movers.size())
        error_handler::assertion_failed("index < unit->num_movers()", SOURCE, line, function,
                                        "Mover %i not found in unit `%s`", int(index),
                                        unit.resource->name.to_string());
}
#define CHECK_MOVER(unit, index, function) check_mover(unit, index, __LINE__, UNIT_API function)

void check_mover_lock(const Unit &unit, int line, const char *function) {
    if (unit.world->is_thread_locked())
        error_handler::assertion_failed(
            "!unit->world().is_thread_locked()", SOURCE, line, function,
            "Trying to write to mover for a unit whose physics is being updated.");
}
#define CHECK_MOVER_LOCK(unit, function) check_mover_lock(unit, __LINE__, UNIT_API function)

// Duplicate names give the first record.
u32 mover_named(const Unit &unit, IdString32 name) {
    for (u32 i = 0; i < unit.resource->movers.size(); ++i)
        if (unit.resource->movers[i].name == name.id()) return i;
    return UINT32_MAX;
}

// The joint record of that name; a name the unit resource lacks is fatal.
u32 joint_named(const Unit &unit, IdString32 name, int line, const char *function) {
    u32 index = UINT32_MAX;
    // The second condition ends the loop at the first match.
    for (u32 i = 0; i < unit.resource->joints.size() && index == UINT32_MAX; ++i)
        if (unit.resource->joints[i].name == name.id()) index = i;
    // Tested before the missing name, so a call that is wrong in both ways reports the lock.
    if (unit.world->is_thread_locked())
        error_handler::assertion_failed(
            "!unit->world().is_thread_locked()", SOURCE, line, function,
            "Trying to modify a joint for a unit whose physics is being updated.");
    if (index == UINT32_MAX)
        error_handler::assertion_failed("index != UINT_MAX", SOURCE, line, function,
                                        "Joint `%s` not found in unit `%s`", name.to_string(),
                                        unit.resource->name.to_string());
    return index;
}

} // namespace

// Counts the movers the resource defines, whether or not one is active.
u32 num_movers(UnitReference reference) {
    return RESOLVE(reference, "num_movers").resource->movers.size();
}

u32 find_mover(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "find_mover");
    const u32 index = mover_named(unit, name);
    // A missing name is fatal here, so the returned index can go straight to `set_mover` or
    // `mover_fits_at` for the same unit.
    CHECK_MOVER(unit, index, "find_mover");
    return index;
}

Mover *set_mover(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "set_mover");
    CHECK_MOVER_LOCK(unit, "set_mover");
    const u32 index = mover_named(unit, name);
    CHECK_MOVER(unit, index, "set_mover");
    // Only the active mover changes; the array of movers stays as it is.
    unit.set_mover(unit.movers[index]);
    return unit.active_mover;
}

// UINT_MAX leaves the unit without a mover, even while its physics is being updated.
Mover *set_mover(UnitReference reference, u32 index) {
    Unit &unit = RESOLVE(reference, "set_mover");
    // Has to come before both checks, since the bounds check would refuse this value.
    if (index == UINT32_MAX) {
        unit.set_mover(nullptr);
        return nullptr;
    }
    CHECK_MOVER_LOCK(unit, "set_mover");
    CHECK_MOVER(unit, index, "set_mover");
    unit.set_mover(unit.movers[index]);
    return unit.active_mover;
}

bool mover_fits_at(UnitReference reference, u32 index, const Vector3 &position, float distance,
                   Vector3 &out) {
    Unit &unit = RESOLVE(reference, "mover_fits_at");
    CHECK_MOVER(unit, index, "mover_fits_at");
    const MoverFit fit = unit.movers[index]->fits_at(position, distance);
    // `out` is written only on success, so on false it still holds what the caller put there.
    if (fit.fits) out = fit.position;
    return fit.fits;
}

Mover *mover(UnitReference reference) {
    // Null when no mover is active.
    return RESOLVE(reference, "mover").active_mover;
}

JointHandle *create_joint(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "create_joint");
    // The line and name passed here make a joint failure point to this function and not to the
    // shared lookup.
    return unit.create_joint(joint_named(unit, name, __LINE__, UNIT_API "create_joint"));
}

void destroy_joint(UnitReference reference, IdString32 name) {
    Unit &unit = RESOLVE(reference, "destroy_joint");
    unit.destroy_joint(joint_named(unit, name, __LINE__, UNIT_API "destroy_joint"));
}

} // namespace tarrowen::plugin_api::unit
#undef CHECK_MOVER
#undef CHECK_MOVER_LOCK
