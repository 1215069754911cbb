#pragma once

// The drawable part of the sample: compiled render configuration, lit materials, box meshes,
// camera units and shading environments, each from a short text file of the samples folder.

#include <string>

namespace sample_data {

// The render configuration compiled from its settings text; "" with the problem in `problem`.
std::string render_config_resource(const std::string &text, std::string &problem);

// The material of that resource name from "<red> <green> <blue> <layer>" (colour 0 to 1, lit by
// the shading environment's sun, drawn in that layer of the render configuration); "" when the
// text does not read so.
std::string material_resource(const std::string &name, const std::string &text);

// A unit of one root node "root" holding a box actor "box" of those half extents and that actor
// template; with a material name, also a mesh "box" of the same size drawn with it.
std::string box_unit_resource(const float half[3], const std::string &actor_template,
                              const std::string &material);

// A unit whose root node carries the camera "camera", from "<near> <far> <vertical fov radians>";
// the camera looks down the node's +y axis. "" when the text does not read so.
std::string camera_unit_resource(const std::string &text);

// A shading environment from "<sun direction x y z> <sun colour r g b>": the direction towards
// the sun and its colour reach every material as "sun_direction" and "sun_color".
std::string shading_environment_resource(const std::string &text);

// A shader library of line shaders from "<shader name> <layer>" lines: each shader has one pass in
// that layer that draws coloured lines (or triangles) in world or screen space. The world's debug
// lines look theirs up by name ("line_object", "line_object:DEPTH_TEST_DISABLED"). "" when the
// text does not read so.
std::string shader_library_resource(const std::string &text);
// The group of that name that a render configuration's "shader_libraries" names: the one library.
std::string shader_library_group_resource(const std::string &library);

} // namespace sample_data
