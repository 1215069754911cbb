/*
 * Keeps a two-way table between game object ids and units and moves poses across it. `spawn_unit`
 * fills a record from a pose, creates the object and lists the unit in `_owned`; `update_owned`
 * then writes moved units into their objects, while `apply_interpolated` places units at the poses
 * their objects hold. `game_object_callback` makes, replaces and destroys units as objects come,
 * migrate and go. The byte offsets found per object type in the constructor serve wherever a
 * record is read or built. `pair` and `forget` keep both directions of the table in step, and a
 * unit found gone leaves through `stale`.
 */
#include "application/network/unit_synchronizer.h"

#include "application/network/game_session.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "GameSession";
const u32 POSITION_ID = IdString32("position").id();
const u32 ROTATION_ID = IdString32("rotation").id();
const u32 UNIT_NAME_ID = IdString32("unit_name").id();
const u32 SYNCHRONIZER_ID = IdString32("synchronizer_id").id();

// Copies instead of casting the pointer: an offset is the sum of the field sizes before it and
// need not suit T's alignment.
template <class T> T read(const u8 *record, u32 offset) {
    T value;
    memcpy(&value, record + offset, sizeof(T));
    return value;
}

// Rotation without the axis scales, and the translation.
void split_pose(const Matrix4x4 &pose, Quaternion &rotation, Vector3 &position) {
    rotation = math::quaternion_from_scaled_matrix4x4(pose);
    position = {pose.m[3][0], pose.m[3][1], pose.m[3][2]};
}

Matrix4x4 pose_of(const Quaternion &rotation, const Vector3 &position) {
    return math::pose_from_quaternion(rotation, position);
}

bool finite(const Quaternion &q, const Vector3 &p) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

UnitSynchronizer::UnitSynchronizer(GameSession &session, u32 id, Allocator &parent)
    : _allocator("unit_synchronizer", parent), _session(&session), _config(&session.config()),
      _world(nullptr), _id(id), _unit_to_object(_allocator), _object_to_unit(), _owned(_allocator),
      _fields(_allocator) {
    _fields.resize(_config->objects.size());
    for (u32 type = 0; type < _fields.size(); ++type)
        _fields[type] = find_fields(type);
}

UnitSynchronizer::~UnitSynchronizer() {
    // Tables exist just for the peer indices that `pair` has met; the others are still null from
    // the constructor.
    for (u32 *units : _object_to_unit)
        if (units) _allocator.deallocate(units);
}

void UnitSynchronizer::set_world(World *world, const Application *application) {
    _engine.world = world;
    _engine.application = application;
    _world = world ? &_engine : nullptr;
}

// Leaving a dead world also nulls `_world`, so after a null result no method may use `_world`, and
// after any other result it can be used directly.
SynchronizedWorld *UnitSynchronizer::world() {
    if (_world && !_world->live()) set_world(static_cast<World *>(nullptr));
    return _world;
}

void UnitSynchronizer::set_world(SynchronizedWorld *world) {
    _engine.world = nullptr;
    _world = world;
}

// Every field advances the offset, matched or not, so the result is the field's place in the
// packed record. A field with the right name but another type is passed over and its offset stays
// NO_FIELD.
UnitSynchronizer::Fields UnitSynchronizer::find_fields(u32 type) const {
    const NetworkObjectDef &object = _config->objects[type];
    Fields f = {NO_FIELD, NO_FIELD, NO_FIELD, NO_FIELD};
    u32 offset = 0;
    for (u32 i = 0; i < object.field_count; ++i) {
        const NetworkTypeDef &t = _config->types[object.fields[i]];
        const u32 name = object.field_ids[i];
        if (name == POSITION_ID && (t.type == VECTOR3 || t.type == VECTOR3PURE)) f.position = offset;
        if (name == ROTATION_ID && t.type == QUATERNION) f.rotation = offset;
        if (name == UNIT_NAME_ID && t.type == RESOURCE_ID) f.unit_name = offset;
        // The id is written and compared as four raw bytes, whichever of these types the field
        // has.
        if (name == SYNCHRONIZER_ID && (t.type == INT || t.type == PURE || t.type == FLOAT || t.type == BOOL))
            f.synchronizer_id = offset;
        offset += field_size(*_config, t);
    }
    return f;
}

// The upper bits of the id choose the peer's table and the lower ten the slot: id 5123 is 5 * 1024
// + 3, so slot 3 of table 5. Ids from 65536 on would index past the 64 tables and get no pair.
void UnitSynchronizer::pair(u32 object_id, UnitReference unit) {
    if (object_id >= OBJECT_ID_LIMIT) return;
    u32 *&units = _object_to_unit[object_id >> 10];
    if (!units) {
        units = static_cast<u32 *>(_allocator.allocate(GAME_OBJECT_LOCAL_IDS * sizeof(u32), 4).pointer);
        // An unused slot must read as UNIT_REFERENCE_NONE, which the lookups take for "no pair".
        for (u32 i = 0; i < GAME_OBJECT_LOCAL_IDS; ++i)
            units[i] = UNIT_REFERENCE_NONE;
    }
    units[object_id & 1023] = unit;
    _unit_to_object[unit] = object_id;
}

void UnitSynchronizer::forget(u32 object_id, UnitReference unit) {
    if (u32 *units = object_id < OBJECT_ID_LIMIT ? units_of_peer(object_id) : nullptr)
        units[object_id & 1023] = UNIT_REFERENCE_NONE;
    // Checked first, so that forgetting a pair that is already gone does nothing.
    if (_unit_to_object.find(unit) != HASH_MAP_END) _unit_to_object.remove(unit);
}

void UnitSynchronizer::remove_owned(UnitReference unit) {
    for (u32 i = 0; i < _owned.size(); ++i)
        if (_owned[i] == unit) {
            // The last entry fills the gap, so the order of `_owned` is not kept and a loop that
            // removes must look at the same index again.
            _owned[i] = _owned.back();
            _owned.pop_back();
            return;
        }
}

// A unit destroyed elsewhere (a script, a level) leaves its pair behind: drop it.
bool UnitSynchronizer::stale(u32 object_id, UnitReference unit) {
    if (_world && _world->exists(unit)) return false;
    logging::log(LOG_WARNING, CHANNEL,
                 temp_printf("Unit of game object %u is gone; the synchronizer forgets it", object_id));
    forget(object_id, unit);
    remove_owned(unit);
    return true;
}

UnitReference UnitSynchronizer::spawn_unit(IdString64 name, const Matrix4x4 &pose, u32 type) {
    const NetworkObjectDef &object = _config->objects[type];
    const Fields f = fields_of(type);
    // Checked before anything is spawned, so that a refusal leaves nothing to undo. The size limit
    // also guards `record` below, which has MAX_OBJECT_SIZE bytes.
    if (object.data_size > MAX_OBJECT_SIZE || f.position == NO_FIELD || f.rotation == NO_FIELD ||
        f.unit_name == NO_FIELD) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Game object type %08x cannot carry a unit", object.name_id));
        return UNIT_REFERENCE_NONE;
    }
    const UnitReference unit = _world->spawn(name, pose, false);
    if (unit == UNIT_REFERENCE_NONE) {
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Unit %016llx is not loaded", (unsigned long long)name.id()));
        return unit;
    }
    u8 record[MAX_OBJECT_SIZE];
    // Fields of the type that the synchronizer does not know start as zero.
    memset(record, 0, object.data_size);
    Quaternion rotation;
    Vector3 position;
    split_pose(pose, rotation, position);
    memcpy(record + f.position, &position, sizeof(position));
    memcpy(record + f.rotation, &rotation, sizeof(rotation));
    const u64 resource = name.id();
    memcpy(record + f.unit_name, &resource, sizeof(resource));
    if (f.synchronizer_id != NO_FIELD) memcpy(record + f.synchronizer_id, &_id, sizeof(_id));
    const u32 id = _session->create_game_object(type, record);
    if (id == GAME_OBJECT_INVALID_ID) {
        // Without an object nothing would track the unit, so it goes again; it is not yet paired
        // or listed.
        _world->destroy(unit);
        return UNIT_REFERENCE_NONE;
    }
    pair(id, unit);
    _owned.push_back(unit);
    return unit;
}

bool UnitSynchronizer::destroy_unit(UnitReference unit) {
    const u32 at = _unit_to_object.find(unit);
    if (at == HASH_MAP_END) return false;
    // A pair alone is not enough: mirrors have one too, but they belong to another peer's object
    // and are refused here.
    bool owned = false;
    for (UnitReference u : _owned)
        owned |= u == unit;
    if (!owned) return false;
    // Read before `forget` removes the entry that holds it.
    const u32 id = _unit_to_object.entries[at].value;
    // When the world is gone its unit needs no destroying, but the object and the pair still go.
    if (world()) _world->destroy(unit);
    _session->destroy_game_object(id);
    remove_owned(unit);
    forget(id, unit);
    return true;
}

UnitReference UnitSynchronizer::game_object_id_to_unit(u32 object_id) const {
    const u32 *units = object_id < OBJECT_ID_LIMIT ? units_of_peer(object_id) : nullptr;
    return units ? units[object_id & 1023] : UNIT_REFERENCE_NONE;
}

u32 UnitSynchronizer::unit_to_game_object_id(UnitReference unit) const {
    const u32 at = _unit_to_object.find(unit);
    return at == HASH_MAP_END ? 0 : _unit_to_object.entries[at].value;
}

UnitReference UnitSynchronizer::spawn_from_object(u32 object_id, bool mirror) {
    if (!world()) return UNIT_REFERENCE_NONE; // arrivals without a world stay without a unit
    u32 type = 0;
    const u8 *record = static_cast<const u8 *>(_session->game_object_data(object_id, type));
    const Fields f = fields_of(type);
    if (f.position == NO_FIELD || f.rotation == NO_FIELD || f.unit_name == NO_FIELD)
        return UNIT_REFERENCE_NONE;
    const IdString64 name(read<u64>(record, f.unit_name));
    Quaternion rotation = read<Quaternion>(record, f.rotation);
    const Vector3 position = read<Vector3>(record, f.position);
    // A bad value in either part resets the rotation, so the second check fails for a bad position
    // alone. A NaN in the rotation gives identity at the received position; a NaN in the position
    // gives identity at the origin.
    if (!finite(rotation, position)) rotation = {0, 0, 0, 1};
    const UnitReference unit =
        _world->spawn(name, pose_of(rotation, finite(rotation, position) ? position : Vector3{}), mirror);
    if (unit == UNIT_REFERENCE_NONE)
        logging::log(LOG_ERROR, CHANNEL,
                     temp_printf("Unit %016llx of game object %u is not loaded; no unit follows it",
                                 (unsigned long long)name.id(), object_id));
    return unit;
}

void UnitSynchronizer::game_object_callback(u32 object_id, u32 status) {
    if (status > GAME_OBJECT_MIGRATED_AWAY) fatal_error("unknown status");
    u32 type = 0;
    const u8 *record = static_cast<const u8 *>(_session->game_object_data(object_id, type));
    // This holds for GAME_OBJECT_DESTROYED too: the session must still have the object's record
    // when it reports the status, or the unit and its pair stay.
    if (!record) return;
    const Fields f = fields_of(type);
    // Objects of types without the field, or carrying another synchronizer's id, are left alone.
    if (f.synchronizer_id == NO_FIELD || read<u32>(record, f.synchronizer_id) != _id) return;
    const UnitReference held = game_object_id_to_unit(object_id);
    switch (status) {
    case GAME_OBJECT_CREATED: {
        // A repeated report keeps the unit already there instead of spawning a second one.
        if (held != UNIT_REFERENCE_NONE) return;
        const UnitReference unit = spawn_from_object(object_id, true);
        if (unit != UNIT_REFERENCE_NONE) pair(object_id, unit);
        return;
    }
    case GAME_OBJECT_DESTROYED:
        if (held == UNIT_REFERENCE_NONE) return;
        if (world()) _world->destroy(held);
        remove_owned(held);
        forget(object_id, held);
        return;
    case GAME_OBJECT_MIGRATED_TO_ME:
    case GAME_OBJECT_MIGRATED_AWAY: {
        const bool to_me = status == GAME_OBJECT_MIGRATED_TO_ME;
        // The old unit goes first, because owned units and mirrors are spawned differently and
        // `pair` would overwrite the slot while the old unit's own entry stayed behind.
        if (held != UNIT_REFERENCE_NONE) {
            if (world()) _world->destroy(held);
            remove_owned(held);
            forget(object_id, held);
        }
        const UnitReference unit = spawn_from_object(object_id, !to_me);
        // The old unit is already gone by now, so the object goes on without one.
        if (unit == UNIT_REFERENCE_NONE) return;
        pair(object_id, unit);
        // Listing it makes `update_owned` send its pose from now on; a mirror is left out, since
        // its pose comes from the object.
        if (to_me) _owned.push_back(unit);
        return;
    }
    }
}

void UnitSynchronizer::update_owned(u32, float) {
    if (!world()) return;
    for (u32 i = 0; i < _owned.size();) {
        const UnitReference unit = _owned[i];
        const u32 id = unit_to_game_object_id(unit);
        // `stale` has removed entry i by swapping in the last, so i must not advance, or that unit
        // would be skipped this time.
        if (stale(id, unit)) continue; // the last one took its place
        ++i;
        Matrix4x4 pose;
        // A unit at rest writes nothing, and its object keeps the last pose.
        if (!_world->moved_pose(unit, pose)) continue;
        Quaternion rotation;
        Vector3 position;
        split_pose(pose, rotation, position);
        u32 type = 0;
        if (!_session->game_object_data(id, type)) continue;
        const NetworkObjectDef &object = _config->objects[type];
        // The session takes a field's index, not its byte offset, so the fields are looked up by
        // name here instead of through `fields_of`.
        for (u32 field = 0; field < object.field_count; ++field) {
            if (object.field_ids[field] == POSITION_ID) _session->set_game_object_field(id, field, &position);
            if (object.field_ids[field] == ROTATION_ID) _session->set_game_object_field(id, field, &rotation);
        }
    }
}

void UnitSynchronizer::apply_interpolated(const u32 *object_ids, u32 count, float) {
    if (!world()) return;
    for (u32 i = 0; i < count; ++i) {
        const u32 id = object_ids[i];
        const UnitReference unit = game_object_id_to_unit(id);
        // Listed objects may have no unit, for example when its resource was not loaded or they
        // belong to another synchronizer.
        if (unit == UNIT_REFERENCE_NONE) continue;
        u32 type = 0;
        const u8 *record = static_cast<const u8 *>(_session->game_object_data(id, type));
        if (!record) continue;
        const Fields f = fields_of(type);
        if (f.position == NO_FIELD || f.rotation == NO_FIELD) continue;
        const Quaternion q = read<Quaternion>(record, f.rotation);
        const Vector3 position = read<Vector3>(record, f.position);
        if (!finite(q, position)) {
            logging::log(LOG_WARNING, CHANNEL,
                         temp_printf("Game object %u has a pose that is not finite", id));
            // The unit keeps its last good pose, and a later finite one moves it again.
            continue;
        }
        Matrix3x3 rotation;
        math::matrix3x3_from_quaternion(&rotation, q);
        // False means the unit is gone; `stale` then drops the pair, so later calls skip this
        // object and the warning is not repeated.
        if (!_world->place(unit, rotation, position)) stale(id, unit);
    }
}

} // namespace tarrowen
