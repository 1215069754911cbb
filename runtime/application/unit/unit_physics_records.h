#pragma once

#include "engine/physics/actor_resource.h"
#include "engine/physics/mover_desc.h"
#include "engine/physics/vehicle_desc.h"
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

// The vehicle record, read into the physics world's description (field mapping in the README of
// the unit data).
struct VehicleResource : VehicleDesc {
    explicit VehicleResource(Allocator &a) : VehicleDesc(a) {}
    void serialize(InputArchive &archive);
};

} // namespace tarrowen
