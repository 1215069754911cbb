#pragma once

#include "engine/physics/actor_resource.h"
#include "engine/physics/mover_desc.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct InputArchive;

// The physics of a unit as its resource stores it: actors (engine/physics/actor_resource.h), joints,
// movers and vehicles. Values without a name here are the physics layer's; they are kept in file order.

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
