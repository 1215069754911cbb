#pragma once

namespace tarrowen {

class LuaEnvironment;

// The ten node functions that every render object hanging on a unit's scene-graph node offers
// (`node`, the local getters and setters, the world getters). Instantiated for Camera, MeshObject,
// Light and LODObject; each module registers its own copy before its other functions.
template <typename T> void load_scene_node_functions(LuaEnvironment &env);

} // namespace tarrowen
