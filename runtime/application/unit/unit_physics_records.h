#pragma once

#include "foundation/collection/array.h"

namespace tarrowen {

struct InputArchive;
class PhysicsMesh;

// The physics of a unit as its resource stores it: actors with their shapes, joints, movers and
// vehicles. Values without a name here are the physics layer's; they are kept in file order.
struct ActorResource {
    enum ShapeType : u32 {
        SHAPE_SPHERE = 0,
        SHAPE_BOX = 1,
        SHAPE_CAPSULE = 2,
        SHAPE_TRIANGLE_MESH = 3,
        SHAPE_CONVEX_MESH = 4,
        SHAPE_HEIGHT_FIELD = 5,
    };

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

        u32 type = 0;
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

    u32 name = 0;
    u32 actor_template = 0;
    u32 node = 0;                   // IdString32 of the scene-graph node
    float template_override = 0.0f; // replaces the template's second value when not 0
    Array<Shape> shapes;
    u32 values[6] = {};
    u8 flag = 1;
};

// Every joint description has room for the largest type data, so all copy alike.
struct JointDesc {
    enum : u32 { MAX_TYPE = 7, MAX_TYPE_WORDS = 15 };

    void serialize(InputArchive &archive);
    // Words of type data that a joint of the type stores.
    static u32 type_words(u32 type);

    u32 name;
    u8 flag;
    u32 first_actor;  // 0: the world
    u32 second_actor; // 0: the world
    float first_x_axis[3];
    float second_x_axis[3];
    float first_y_axis[3];
    float second_y_axis[3];
    float vector[3];
    float first_position[3];
    float second_position[3];
    u32 values[6];
    u32 type;
    u32 type_data[MAX_TYPE_WORDS];
};

struct MoverDesc {
    void serialize(InputArchive &archive);
    u32 name;
    u32 values[6];
};

struct VehicleResource {
    struct Pair {
        u32 first, second;
    };
    struct Wheel {
        explicit Wheel(Allocator &a) : pairs(a), first_block_list(a) {}
        void serialize(InputArchive &archive);
        u32 value = 0;
        Array<Pair> pairs;
        u32 values[12] = {};
        u32 first_block[7] = {};
        Array<u32> first_block_list;
        u32 second_block[11] = {};
    };

    explicit VehicleResource(Allocator &a) : first_block_pairs(a), list(a), pairs(a), wheels(a) {}
    void serialize(InputArchive &archive);

    u8 flag = 0;
    u32 values[3] = {};
    u32 value = 0;
    u32 first_block_head = 0;
    Array<Pair> first_block_pairs;
    u32 first_block_tail[9] = {};
    u32 more_values[5] = {};
    MoverDesc mover = {};
    u8 second_flag = 0;
    u32 values_before_list[2] = {};
    Array<u32> list;
    u32 values_after_list[2] = {};
    u32 blocks[2][9] = {};
    Array<Pair> pairs;
    Array<Wheel> wheels;
};

} // namespace tarrowen
