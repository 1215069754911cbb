/*
 * Builds a vehicle in a pool slot around an existing dynamic chassis body and gives the slot back
 * on destruction. Creation asks for the materials and, if there is none yet, the friction table,
 * resolves node names to scene-graph links, and turns the wheel descriptions into entries. The
 * physics set-up comes last because it takes the chassis shape and the complete wheel list.
 */
#include "engine/physics/actor.h"
#include "engine/physics/actor_resource.h"
#include "engine/physics/physics_sdk.h"
#include "engine/physics/physx/physx_context.h"
#include "engine/physics/physx/physx_physics_world.h"
#include "engine/physics/physx/vehicle.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"

#include <new>

namespace tarrowen {

namespace {

// The node of that name in the graph (a linear search), or a link to nothing.
VehicleNodeLink link_of(const SceneGraph *graph, u32 name, u32 value) {
    if (graph)
        for (u32 i = 0; i < graph->node_count; ++i)
            if (graph->names[i] == name) return {const_cast<SceneGraph *>(graph), i, value};
    return {nullptr, 0xFFFFFFFF, value};
}

} // namespace

Vehicle *PhysxPhysicsWorld::create_vehicle(Actor *chassis, const ActorResource &chassis_desc,
                                           const VehicleDesc &desc, const Matrix4x4 &pose,
                                           const SceneGraph *graph, u32 name, IdString64 resource) {
    physx::PxRigidDynamic *body =
        chassis && chassis->px_actor ? chassis->px_actor->is<physx::PxRigidDynamic>() : nullptr;
    if (!body) return nullptr; // a vehicle drives a dynamic chassis
    create_template_materials();
    // Rebuilding gives up while the world holds no materials, so it has to follow the call above.
    if (!vehicle_shared.friction) Vehicle::rebuild_friction_table(*this);

    Vehicle *v =
        new (vehicle_slots.allocate()) Vehicle(*this, vehicle_shared, name, resource, world_allocator);
    v->unit = chassis->unit;
    v->actor_name = desc.chassis_actor;
    // The chassis link goes in first even when its node is not found, so index 0 stays reserved
    // for it.
    v->nodes.push_back(link_of(graph, desc.chassis_node, 0));
    for (const VehicleNodeName &n : desc.nodes)
        v->nodes.push_back(link_of(graph, n.name, n.value));

    // One wheel per description, in its order; it is drawn with the first chassis shape whose
    // value word names the wheel's node.
    TempAllocator scratch;
    Array<VehicleWheelEntry> wheels(scratch);
    for (const VehicleWheelDesc &w : desc.wheels) {
        // This list is flat: a wheel's own node, then its extra ones. With one extra node per
        // wheel, the second wheel starts at index 2.
        v->wheel_nodes.push_back(link_of(graph, w.node, 0));
        for (const VehicleNodeName &n : w.nodes)
            v->wheel_nodes.push_back(link_of(graph, n.name, n.value));
        u32 shape = VEHICLE_NO_SHAPE;
        for (u32 s = 0; s < chassis_desc.shapes.size() && shape == VEHICLE_NO_SHAPE; ++s)
            if (chassis_desc.shapes[s].value == w.node) shape = s;
        // Positions become relative to the chassis centre: a wheel at x 1.5 with the centre at 0.5
        // is handed over as 1.0.
        wheels.push_back({shape,
                          {w.position[0] - desc.chassis_centre[0], w.position[1] - desc.chassis_centre[1],
                           w.position[2] - desc.chassis_centre[2]}});
    }
    // Shape 0 stands in when no shape names the chassis node.
    u32 chassis_shape = 0;
    for (u32 s = 0; s < chassis_desc.shapes.size(); ++s)
        if (chassis_desc.shapes[s].value == desc.chassis_node) {
            chassis_shape = s;
            break;
        }
    v->physics.setup(desc, pose, body, chassis_shape, wheels.data(), wheels.size(), *sdk->context->physics,
                     *scene);
    return v;
}

void PhysxPhysicsWorld::destroy_vehicle(Vehicle *vehicle) {
    if (!vehicle || vehicle->tag != VEHICLE_TAG) return;
    vehicle_slots.release(vehicle);
}

} // namespace tarrowen
