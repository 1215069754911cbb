#pragma once

#include "engine/physics/actor_desc.h"
#include "engine/physics/actor_shape_flags.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct InputArchive;
class PhysicsMesh;

// An actor of a unit resource with its shapes, as the resource's reader fills it. Values without a
// name here are the physics layer's; they are kept in file order.
struct ActorResource {
    struct HeightField {
        u32 rows;
        u32 columns;
        float height_scale;
        float row_scale;
        float column_scale;
        u8 flags;
    };

    struct Shape {
        explicit Shape(Allocator &a) : cooked(a) {}
        void serialize(InputArchive &archive);

        u32 type = 0; // ShapeType, at most SHAPE_HEIGHT_FIELD
        u32 shape_template = 0;
        u32 material_template = 0;
        float local_pose[16] = {};
        Array<u8> cooked; // triangle or convex mesh, or height samples; emptied once made online
        u32 value = 0;
        union {
            float radius; // sphere
            float half_extents[3];
            struct {
                float radius;
                float half_height;
            } capsule;
            HeightField height_field;
        } geometry = {};
        PhysicsMesh *physics_object = nullptr; // made from `cooked` while the resource is online
    };

    explicit ActorResource(Allocator &a) : shapes(a) {}
    void serialize(InputArchive &archive);

    // Fills a description made from scratch: the actor template (current physics properties), one
    // shape description per shape, the six values and the flag. A shape type above 5 is fatal.
    void make_actor_desc(ActorDesc &desc) const;

    u32 name = 0;
    u32 actor_template = 0;
    u32 node = 0;                   // IdString32 of the scene-graph node
    float template_override = 0.0f; // replaces the template's mass when not 0
    Array<Shape> shapes;
    u32 values[6] = {};
    u8 flag = 1;
};

// The local pose of a plane shape whose normal is `n`: X is the normal.
Matrix4x4 plane_pose(const float n[3]);

// Script actors: one shape-template flag word for every shape.
class TemplateShapeFlags : public ActorShapeFlags {
public:
    explicit TemplateShapeFlags(u32 flags) : flags(flags) {}
    bool is_trigger(u32) const override { return flags & SHAPE_FLAG_TRIGGER; }
    bool is_simulation_enabled(u32) const override {
        return !(flags & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32) const override { return !(flags & SHAPE_FLAG_NO_SCENE_QUERY); }
    bool solves_contacts(u32) const override { return !(flags & SHAPE_FLAG_NO_CONTACT_SOLVING); }

    u32 flags;
};

// Unit actors: each shape's template, looked up in the current physics properties.
class ResourceActorShapeFlags : public ActorShapeFlags {
public:
    explicit ResourceActorShapeFlags(const ActorResource &resource) : resource(&resource) {}
    bool is_trigger(u32 shape) const override { return flags(shape) & SHAPE_FLAG_TRIGGER; }
    bool is_simulation_enabled(u32 shape) const override {
        return !(flags(shape) & (SHAPE_FLAG_NO_SIMULATION | SHAPE_FLAG_TRIGGER));
    }
    bool is_scene_query_enabled(u32 shape) const override {
        return !(flags(shape) & SHAPE_FLAG_NO_SCENE_QUERY);
    }
    bool solves_contacts(u32 shape) const override { return !(flags(shape) & SHAPE_FLAG_NO_CONTACT_SOLVING); }

    const ActorResource *resource;

private:
    u32 flags(u32 shape) const;
};

} // namespace tarrowen
