#pragma once

#include "engine/physics/vehicle_desc.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"
#include "pxl/pxl.h"
#include "pxl/pxl_vehicle.h"

namespace tarrowen {

class PhysxPhysicsWorld;
class SceneGraph;
class Unit;
struct LineObject;

enum : u32 {
    VEHICLE_TAG = 0x1CC8461A,
    VEHICLE_NO_ID = 0xFFFFFFFF,
    VEHICLE_NO_SHAPE = 0xFFFFFFFF,
    VEHICLE_NO_SHAPE_MAPPING = 255,
    VEHICLE_FIRST_GEAR = physx::PxVehicleGearsData::eFIRST,
};

// A wheel as the physics world hands it over: the chassis shape it is drawn with and its position.
struct VehicleWheelEntry {
    u32 shape_index; // VEHICLE_NO_SHAPE: none
    Vector3 position;
};

struct VehicleWheel {
    u32 shape_index;
    physx::PxShape *shape; // null without a shape
    Vector3 position;      // scaled by the unit's pose
};

// A scene-graph node a vehicle or one of its wheels drives.
struct VehicleNodeLink {
    SceneGraph *graph; // null when the node was not found
    u32 node;          // 0xFFFFFFFF when not found
    u32 value;
};

class VehiclePhysics;

// The suspension raycasts of all vehicles of a world: one batch query, one result and one hit per
// wheel.
struct VehicleRaycasts {
    physx::PxBatchQuery *query = nullptr;
    physx::PxRaycastQueryResult *results = nullptr;
    physx::PxRaycastHit *hits = nullptr;
    u32 capacity = 0; // wheels of all vehicles
};

// What all vehicles of one physics world share. The list and the raycasts live from the first
// vehicle to the last; the masks only grow.
struct VehicleShared {
    explicit VehicleShared(Allocator &a) : allocator(&a) {}
    Allocator *allocator;
    Array<VehiclePhysics *> *vehicles = nullptr;
    VehicleRaycasts *raycasts = nullptr;
    u32 mask_a = 0, mask_b = 0; // query filter words 0 and 1 of every chassis and wheel shape
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs *friction = nullptr;
};

// The drive of one vehicle on the physics layer, its inputs and its wheels.
class VehiclePhysics {
public:
    VehiclePhysics(PhysxPhysicsWorld &world, VehicleShared &shared);
    ~VehiclePhysics();
    VehiclePhysics(const VehiclePhysics &) = delete;
    VehiclePhysics &operator=(const VehiclePhysics &) = delete;

    // Builds the drive from the description at the unit's world pose (README of the physics layer,
    // "Vehicles"). `tank_model` is the model used when the description names neither.
    void setup(const VehicleDesc &desc, const Matrix4x4 &pose, physx::PxRigidDynamic *actor,
               u32 chassis_shape, const VehicleWheelEntry *wheels, u32 wheel_count, physx::PxPhysics &physics,
               physx::PxScene &scene, u32 tank_model = 0);
    // The smoothed inputs for one step; nothing with smoothing off.
    void apply_inputs(float step);
    // Whether every wheel's last query result is in the air.
    bool in_air() const;
    physx::PxVehicleDrive *drive() const;
    u32 total_wheels() const { return wheels.size(); }

    PhysxPhysicsWorld *world;
    VehicleShared *shared;
    physx::PxRigidDynamic *actor = nullptr;
    physx::PxShape *chassis_shape = nullptr;
    physx::PxVehicleDrive4W *drive_4w = nullptr; // exactly one drive is set after set-up
    physx::PxVehicleDriveTank *drive_tank = nullptr;
    physx::PxVehicleDrive4WRawInputData raw_4w;
    physx::PxVehicleDriveTankRawInputData *raw_tank = nullptr;
    physx::PxVehiclePadSmoothingData smoothing;
    physx::PxFixedSizeLookupTable<8> steer_table;
    Array<VehicleWheel> wheels;
    Array<physx::PxWheelQueryResult> wheel_results;
    u8 smoothing_enabled = 1;
};

// A vehicle of a physics world: a slot of its vehicle pool.
struct Vehicle {
    Vehicle(PhysxPhysicsWorld &world, VehicleShared &shared, u32 name, IdString64 resource, Allocator &a);

    // Per simulation sub-step: inputs, suspension raycasts and the drive update of the vehicles of
    // `scene` that are awake.
    static void update_all(VehicleShared &shared, float step, physx::PxScene &scene);
    // The friction per surface material and tire type, from the world's materials.
    static void rebuild_friction_table(PhysxPhysicsWorld &world);
    // Every chassis shape of every vehicle.
    static void debug_draw_all(VehicleShared &shared, LineObject &lines, const Matrix4x4 &viewer);
    // Raycasts ignore every shape that shares a bit with the masks (all chassis and wheel shapes).
    static physx::PxQueryHitType::Enum raycast_pre_filter(physx::PxFilterData query,
                                                          physx::PxFilterData shape, const void *masks,
                                                          physx::PxU32 size, physx::PxHitFlags &flags);
    // The chassis shape's local Y axis in the world.
    Vector3 forward() const;

    u32 tag;
    PhysxPhysicsWorld *world; // the next free slot while the slot is free
    u32 name;                 // id32
    IdString64 resource;
    Array<VehicleNodeLink> nodes;
    Array<VehicleNodeLink> wheel_nodes;
    u32 id;
    Unit *unit;     // the chassis actor's unit; null for a chassis of no unit
    u32 actor_name; // id32 of the chassis actor
    VehiclePhysics physics;
};

// Blocks of BLOCK_SIZE vehicle slots that never move, and a free list.
class VehiclePool {
public:
    enum : u32 { BLOCK_SIZE = 1024 };
    // Registers itself as live for its lifetime.
    explicit VehiclePool(Allocator &a);
    ~VehiclePool();
    VehiclePool(const VehiclePool &) = delete;
    VehiclePool &operator=(const VehiclePool &) = delete;

    void *allocate();
    // Destroys the vehicle and takes its slot back.
    void release(Vehicle *vehicle);
    // Destroys every live vehicle and frees the blocks.
    void destroy();
    // Whether the address is one of this pool's slots (live or free).
    bool holds(const void *address) const;
    // The vehicle at an address kept by a script: a slot of a live pool that holds a vehicle; null
    // for anything else, without reading memory that is not such a slot.
    static Vehicle *live_vehicle(const void *address);

    Allocator *allocator;
    Array<void *> blocks;
    u32 used_in_last_block;
    Vehicle *free_list = nullptr;
};

namespace vehicle_shared {
// Frees the list, the raycasts and the friction table.
void release(VehicleShared &shared);
} // namespace vehicle_shared

} // namespace tarrowen
