#pragma once

#include "engine/physics/physics_properties.h"
#include "foundation/collection/array.h"
#include "foundation/utility/math_types.h"

namespace physx {
class PxBase;
class PxHeightField;
} // namespace physx

namespace tarrowen {

enum ShapeType : u32 {
    SHAPE_SPHERE = 0,
    SHAPE_BOX = 1,
    SHAPE_CAPSULE = 2,
    SHAPE_TRIANGLE_MESH = 3,
    SHAPE_CONVEX_MESH = 4,
    SHAPE_HEIGHT_FIELD = 5,
    SHAPE_PLANE = 6, // made by scripts only
};

struct HeightFieldShape {
    physx::PxHeightField *height_field;
    u64 extra; // carried from the resource
    float height_scale;
    float row_scale;
    float column_scale;
    u8 multi_material;
};

// One shape of an actor description.
struct ShapeDesc {
    u32 type; // ShapeType
    union {
        float radius;          // sphere
        float half_extents[3]; // box
        struct {               //
            float radius;      //
            float length;      // between the cap centres
        } capsule;             //
        physx::PxBase *mesh;   // triangle or convex mesh of the physics layer
        HeightFieldShape height_field;
        float plane_normal[3];
    };
    PhysicsMaterialTemplate material;
    ShapeTemplate shape;
    Matrix4x4 local_pose; // rows X, Y, Z axis, translation
    u32 resource_word;
};

// What an actor is created from.
struct ActorDesc {
    explicit ActorDesc(Allocator &a);

    u32 resource_word;
    u32 ids[6]; // collision (3), trigger enter, trigger leave, one more
    Array<ShapeDesc> shapes;
    ActorTemplate actor;
};

} // namespace tarrowen
