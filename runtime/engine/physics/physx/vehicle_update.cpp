/*
 * Steps the awake vehicles of a scene, fills the friction table that the step reads, and draws the
 * vehicles' shapes for debugging. A step gathers the drives and their result buffers, casts the
 * suspension rays for the whole batch, then updates the drives from the hits. The table is shared
 * by the vehicles of a world; without one the rays are still cast but the drives do not advance.
 */
#include "engine/physics/physics_properties.h"
#include "engine/physics/physx/debug_drawing.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/physx/vehicle.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <cstring>

namespace tarrowen {

using namespace physx;
using memory_globals::NewDeleteTrapOff;

void Vehicle::update_all(VehicleShared &shared, float step, PxScene &scene) {
    if (!shared.vehicles || shared.vehicles->empty()) return;
    TempAllocator scratch;
    Array<PxVehicleWheels *> drives(scratch);
    Array<PxVehicleWheelQueryResult> results(scratch);
    for (VehiclePhysics *v : *shared.vehicles) {
        PxVehicleDrive *drive = v->drive();
        // Skipped vehicles get neither smoothed inputs nor fresh wheel results, so their last
        // results stand.
        if (!drive || !v->actor || v->actor->getScene() != &scene || v->actor->isSleeping()) continue;
        v->apply_inputs(step);
        drives.push_back(drive);
        PxVehicleWheelQueryResult r;
        // Drives and results are filled in the same pass, so entry i of both belongs to one
        // vehicle. The entry points at the vehicle's own buffer, so what the update writes
        // outlasts the scratch arrays.
        r.wheelQueryResults = v->wheel_results.data();
        r.nbWheelQueryResults = v->wheel_results.size();
        results.push_back(r);
    }
    if (drives.empty()) return;
    NewDeleteTrapOff trap;
    const VehicleRaycasts &r = *shared.raycasts;
    PxVehicleSuspensionRaycasts(r.query, drives.size(), drives.data(), r.capacity, r.results);
    if (shared.friction)
        PxVehicleUpdates(step, PxVec3(0, 0, -9.82f), *shared.friction, drives.size(), drives.data(),
                         results.data());
}

void Vehicle::rebuild_friction_table(PhysxPhysicsWorld &world) {
    const PhysicsProperties *properties = physics_properties::current();
    // Returning here keeps an existing table as it was.
    if (!properties || world.materials.size() == 0) return;
    NewDeleteTrapOff trap;
    TempAllocator scratch;
    Array<const PxMaterial *> materials(scratch);
    Array<PxVehicleDrivableSurfaceType> types(scratch);
    for (u32 m = 0; m < properties->materials.size(); ++m) {
        const auto it = world.materials.find(properties->materials[m].values);
        if (it == world.materials.end()) continue;
        materials.push_back((*it).value);
        PxVehicleDrivableSurfaceType t;
        t.mType = m;
        types.push_back(t);
    }
    VehicleShared &shared = world.vehicle_shared;
    if (shared.friction) shared.friction->release();
    const u32 tires = properties->tire_types.size();
    shared.friction = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(tires, materials.size());
    // The old table is already released, so a failed allocation leaves null and the next vehicle
    // creation tries again.
    if (!shared.friction) return;
    shared.friction->setup(tires, materials.size(), materials.data(), types.data());
    for (u32 t = 0; t < tires; ++t) {
        const TireFriction *row = nullptr;
        // There is no break: when several rows carry the tire's id, the last one wins.
        for (const TireFriction &f : properties->tire_friction)
            if (f.id == properties->tire_types[t]) row = &f;
        if (!row) continue;
        // Each surface reads its own material's entry.
        for (const PxVehicleDrivableSurfaceType &s : types) {
            if (s.mType >= row->values.size()) continue;
            float value;
            // The entry's bytes are copied unchanged into a float, with no numeric conversion.
            memcpy(&value, &row->values[s.mType], sizeof value);
            shared.friction->setTypePairFriction(s.mType, t, value);
        }
    }
}

void Vehicle::debug_draw_all(VehicleShared &shared, LineObject &lines, const Matrix4x4 &viewer) {
    if (!shared.vehicles) return;
    for (const VehiclePhysics *v : *shared.vehicles) {
        if (!v->actor) continue;
        for (u32 i = 0; i < v->actor->getNbShapes(); ++i)
            debug_draw_shape(*v->actor->shapeAt(i), 0xFF00FF00, lines, viewer);
    }
}

} // namespace tarrowen
