#pragma once

struct UnitGeometryApi;
struct SceneGraphApi;
struct UnitReferenceApi;
struct WorldVisibilityApi;
struct LineRendererApi;
struct LineObjectApi;

namespace tarrowen {

// The tables of `get_engine_api` ids 8, 9 and 14 (plugin_unit_api.cpp) and 17, 22 and 23
// (plugin_world_api.cpp): they read units and worlds in place.
UnitGeometryApi *unit_geometry_api_table();
SceneGraphApi *scene_graph_api_table();
UnitReferenceApi *unit_reference_api_table();
WorldVisibilityApi *world_visibility_api_table();
LineRendererApi *line_renderer_api_table();
LineObjectApi *line_object_api_table();

} // namespace tarrowen
