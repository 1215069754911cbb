#pragma once

#include "application/network/game_object_callback.h"
#include "application/network/synchronized_world.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/child_allocator.h"

namespace tarrowen {

class GameSession;
struct NetworkConfig;

// Ties units of one world to game objects of a session. A unit spawned here gets an object whose
// "position", "rotation", "unit_name" and "synchronizer_id" fields follow it; an object of this
// synchronizer's id from another peer gets a mirror unit that follows the object. Migration
// replaces the unit, so handles of the old one go stale. Main thread only.
class UnitSynchronizer : public GameObjectCallback {
public:
    enum : u32 { MAX_OBJECT_SIZE = 1200 };

    UnitSynchronizer(GameSession &session, u32 id, Allocator &parent);
    ~UnitSynchronizer() override; // units stay in their world

    void game_object_callback(u32 object_id, u32 status) override;
    // Writes the poses of owned units that moved into their objects.
    void update_owned(u32 position, float dt) override;
    // Places the mirrors of the listed objects at their objects' poses.
    void apply_interpolated(const u32 *object_ids, u32 count, float dt) override;

    // Null leaves the world. With an application, the world counts only while it is one of the
    // application's: a released world is left, and arrivals get no unit.
    void set_world(World *world, const Application *application = nullptr);
    // A world of another kind (tests, tools); not owned.
    void set_world(SynchronizedWorld *world);
    // The world, unless it is gone (then it is left).
    SynchronizedWorld *world();
    GameSession &session() const { return *_session; }
    const NetworkConfig &config() const { return *_config; }
    u32 id() const { return _id; }

    // Spawns the unit and creates its object of type index `type`. UNIT_REFERENCE_NONE, with the
    // unit destroyed again, when the session refuses the object (or it is larger than
    // MAX_OBJECT_SIZE); callers make sure a world is set.
    UnitReference spawn_unit(IdString64 name, const Matrix4x4 &pose, u32 type);
    // Destroys an owned unit and its object; false for a unit that is not owned here.
    bool destroy_unit(UnitReference unit);
    // UNIT_REFERENCE_NONE and 0 when there is no pair.
    UnitReference game_object_id_to_unit(u32 object_id) const;
    u32 unit_to_game_object_id(UnitReference unit) const;
    u32 owned_count() const { return _owned.size(); }

private:
    // Byte offsets of the synchronised fields in a type's record; NO_FIELD when missing.
    enum : u32 { NO_FIELD = 0xFFFFFFFF, OBJECT_ID_LIMIT = 1u << 16 };
    u32 *units_of_peer(u32 object_id) const { return _object_to_unit[(object_id >> 10) & 63]; }
    struct Fields {
        u32 position, rotation, unit_name, synchronizer_id;
    };
    Fields fields_of(u32 type) const { return _fields[type]; }
    Fields find_fields(u32 type) const;
    UnitReference spawn_from_object(u32 object_id, bool mirror);
    void pair(u32 object_id, UnitReference unit);
    void forget(u32 object_id, UnitReference unit);
    void remove_owned(UnitReference unit);
    bool stale(u32 object_id, UnitReference unit);

    ChildAllocator _allocator;
    GameSession *_session;
    const NetworkConfig *_config;
    SynchronizedWorld *_world;
    EngineSynchronizedWorld _engine;
    u32 _id;
    HashMap<u32, u32> _unit_to_object;
    // Object ids are a peer index (6 bits) over a local id (10 bits): per peer index a table of
    // units by local id, made at its first pair, serves the per-frame lookups.
    u32 *_object_to_unit[64];
    Array<u32> _owned;     // units whose poses flow into their objects
    Array<Fields> _fields; // per object type of the configuration
};

} // namespace tarrowen
