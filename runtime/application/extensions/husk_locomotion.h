#pragma once

#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {
class GameSession;
class Unit;
} // namespace tarrowen

namespace tarrowen::extensions {

struct ExtensionModuleState;
struct HuskLocomotionExtension;

struct HuskFieldIds {
    u32 position, rotation, yaw, velocity, teleported;
};
HuskFieldIds husk_field_ids();

// What a husk reads of its game object; a field the type lacks leaves its `has_` clear.
struct HuskNetworkSample {
    bool has_position, has_rotation, has_velocity, has_teleported;
    Vector3 position;
    Quaternion rotation;
    Vector3 velocity;
    u32 teleported;
};
struct HuskPose {
    Vector3 position;
    Quaternion rotation;
    Vector3 velocity; // after the dead zone: what "move_speed" and "_velocity" get
};
// The network-driven smoothing: the displayed pose from the sample and the current rotation;
// advances the record's base, offsets and teleport count.
HuskPose husk_follow(HuskLocomotionExtension &h, const HuskNetworkSample &n, const Quaternion &current,
                     float dt);

enum HuskStep : u32 {
    HUSK_MOVED,
    HUSK_KEPT,          // network driven, its game object gone: the last pose stays
    HUSK_ROOT_MODE_BAD, // locally driven with a blender root mode other than "ignore"
};

// One frame of one husk: follows its game object (network driven) or its root motion, writes the
// root node, sets "move_speed" and gives the velocity for "_velocity".
HuskStep husk_step(ExtensionModuleState &s, HuskLocomotionExtension &h, Unit &unit, GameSession &session,
                   float dt, const HuskFieldIds &ids, Vector3 &velocity);

} // namespace tarrowen::extensions
