/*
 * Each function turns a unit reference into its unit and then reads or changes one thing about
 * that unit. The reference functions form a group: one adds another reference to the same unit,
 * one makes a given reference the unit's own, and one removes a reference that is not the unit's
 * own. To swap a unit's own reference, create the new one, assign it, then remove the old one;
 * removing first is refused.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/unit/unit_resource.h"
#include "application/world/world.h"

// The unit C functions of a unit's moving state, names, ids and references.
namespace tarrowen::plugin_api::unit {

void set_moving(UnitReference reference, u32 frames) {
    Unit &unit = RESOLVE(reference, "set_moving");
    // Tested before the world is called, so that no unit is set moving while the world is thread
    // locked.
    UNIT_API_CHECK(!unit.world->is_thread_locked(), "!unit->world().is_thread_locked()", "set_moving",
                   "Modifying a unit whose physics is being updated.");
    unit.world->set_moving(&unit, frames);
}

const char *debug_name(UnitReference reference) {
    return RESOLVE(reference, "debug_name").resource->name.to_string();
}

// Undoes MurmurHash64A (seed 0) of an 8-byte key: each step inverts one of its own.
u64 name_hash(UnitReference reference) {
    // Multiplying by this undoes the hash's own multiplication, as the two factors give 1 modulo
    // 2^64. The shift-xor undoes itself, since shifting by 47 twice moves out all 64 bits.
    const u64 m_inverse = 0x5F7A0EA7E59B19BDull;
    u64 h = RESOLVE(reference, "name_hash").resource->name.id();
    h = (h ^ (h >> 47)) * m_inverse;
    h = (h ^ (h >> 47)) * m_inverse;
    // The constant is the hash's start value, key length 8 times its factor modulo 2^64; the xor
    // leaves just the mixed key.
    h = (h ^ 0x35253C9ADE8F4CA8ull) * m_inverse;
    return (h ^ (h >> 47)) * m_inverse;
}

UnitReference create_new_reference(UnitReference reference) {
    const Unit &unit = RESOLVE(reference, "create_new_reference");
    const UnitReference added = unit_reference::add_reference(UNIT_API "create_new_reference", reference);
    // A reference equal to the unit's own would give the caller nothing that `remove_reference`
    // accepts.
    UNIT_API_CHECK(added != unit.reference, "unit_ref_new != unit->reference()", "create_new_reference",
                   "%s failed, Didn't regenerate unit reference for `%s`.", UNIT_API "create_new_reference",
                   unit.resource->name.to_string());
    return added;
}

void remove_reference(UnitReference reference) {
    const Unit &unit = resolve(reference, __LINE__, UNIT_API "remove_reference",
                               "unit_reference::dereference(unit_ref) != nullptr");
    // Removing the own reference would leave the unit unreachable and its slot free to reuse.
    UNIT_API_CHECK(reference != unit.reference, "unit_ref != unit->reference()", "remove_reference",
                   "%s failed, the unit's own reference goes only with the unit.",
                   UNIT_API "remove_reference");
    unit_reference::remove_reference(UNIT_API "remove_reference", reference);
}

void assign_reference(UnitReference reference) {
    RESOLVE(reference, "assign_reference").reference = reference;
}

bool has_id(UnitReference reference) {
    return RESOLVE(reference, "has_id").id != 0;
}

double id(UnitReference reference) {
    // Low 31 bits, which a double holds exactly: id 0x0000000500000007 gives 7 here and 5 from
    // `id32`.
    return double(RESOLVE(reference, "id").id & 0x7FFFFFFF);
}

double id32(UnitReference reference) {
    return double(RESOLVE(reference, "id32").id >> 32);
}

const char *id_as_hex_string(UnitReference reference) {
    return IdString64(RESOLVE(reference, "id_as_hex_string").id).to_string();
}

bool is_a(UnitReference reference, IdString64 resource_name) {
    return RESOLVE(reference, "is_a").resource->name == resource_name;
}

const char *level_id_as_hex_string(UnitReference reference) {
    return IdString64(RESOLVE(reference, "level_id_as_hex_string").level_id).to_string();
}

} // namespace tarrowen::plugin_api::unit
