#pragma once

#include "foundation/config/const_config_item.h"

// The root's "physx" object: each key is looked up in its platform member first ("physx" ->
// "win32" -> key), then in "physx" itself. The first of the two that holds the key decides; a
// value of another type than the key's gives the default, not the other place's value.
namespace tarrowen {

struct PhysicsSdkParams;
struct PhysicsStepSettings;

// Fills the SDK parameters, and every field of the world defaults but `enabled`.
void read_physics_settings(ConstConfigItem root, const char *platform_name, PhysicsSdkParams &sdk,
                           PhysicsStepSettings &world);

} // namespace tarrowen
