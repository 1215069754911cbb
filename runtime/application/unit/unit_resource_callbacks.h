#pragma once

#include "application/application/live_flow_set.h"
#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
class MeshObject;
class PhysicsMeshFactory;
class RenderResourceContext;
class ResourceManager;
struct InputArchive;
struct UnitResource;

// The steps of the "unit" resource type. The level resource runs the same steps for the units it
// stores.
namespace unit_resource {

// Reads the resource and requests its GPU resources through `context` (null without a renderer).
UnitResource *load(const IdString64 *name, InputArchive &archive, Allocator &allocator,
                   RenderResourceContext *context);
// Releases the GPU resources through `context` when given, takes the Flow data out of the live set
// (when there is one) and frees the resource.
void destroy(UnitResource *resource, Allocator &allocator, RenderResourceContext *context, LiveFlowSet *live);

// Each geometry's resources are made as the first mesh that uses it asks: kept on the CPU for
// meshes flagged 0x1000 or 0x0020, plain otherwise.
void request_render_resources(UnitResource &resource, RenderResourceContext *context);
void release_render_resources(UnitResource &resource, RenderResourceContext &context);

// Online: the physics objects of the mesh and height-field shapes, then the geometries' extra data.
void make_physics_objects(UnitResource &resource, PhysicsMeshFactory &physics);
// Offline: releases them.
void release_physics_objects(UnitResource &resource);

// Lays the Flow subroutines' instance data out after the unit's own, once.
void flush(UnitResource &resource, ResourceManager *manager);

// Gives each material slot of the mesh the material the unit's table names. A slot without a
// loaded material is fatal while missing materials are, else a warning that leaves the slot on its
// default material.
void assign_materials(MeshObject &mesh, const UnitResource &resource, ResourceManager &manager);

} // namespace unit_resource
} // namespace tarrowen
