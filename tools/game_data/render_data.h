#pragma once

// The drawable part of a game: compiled render configurations, lit materials, box meshes, camera
// units, shading environments and shader libraries.

#include "application/rendering/render_state_ids.h"
#include "foundation/config/config_value.h"
#include "game_data/mesh_triangles.h"
#include "game_data/scene_writer.h"
#include "game_data/shader_block_writer.h"

#include <string>
#include <vector>

namespace game_data {

// What the shaders of every material and shader library the writer makes are compatible with: the
// render configuration's `compatible_with`, which the writer fills in where a configuration leaves
// it out.
inline const char *const COMPATIBLE_WITH = "sample";

// The render configuration compiled from its settings tree.
std::string render_config_resource(const tarrowen::ConfigValue &tree);

// The pass and sampler states the writer's shaders set, and their values.
using tarrowen::BLEND_ENABLE;
using tarrowen::DESTINATION_BLEND;
using tarrowen::SAMPLER_FILTER;
using tarrowen::SOURCE_BLEND;
using tarrowen::STATE_CULL;
using tarrowen::STATE_DEPTH_FUNCTION;
using tarrowen::STATE_DEPTH_TEST;
using tarrowen::STATE_DEPTH_WRITE;
enum PassStateValue : tarrowen::u32 {
    CULL_NONE = 1,
    CULL_BACK = 3,
    BLEND_ONE = 2,
    SOURCE_ALPHA = 5,
    INVERSE_SOURCE_ALPHA = 6,
    DEPTH_ALWAYS = 8,
    POINT_FILTER = 0,
};

// Where a material shader's bindings start in its data: its per-object constant buffer first.
inline constexpr tarrowen::u32 SHADER_BINDINGS_AT = 32;

// A material's shader of one pass: the template `shader`, drawn in `layer` (0: none), whose data
// starts with the per-object constant buffer of `buffer_size` bytes holding `variables`, and the
// pass of `states` running the vertex and pixel programs (assembled from their source), both reading
// that buffer. Further bindings are the caller's. When a program does not assemble the pass has no
// stages (`assembled()` is false).
struct OnePassShader {
    ShaderBlockWriter::Template shader_template;
    ShaderBlockWriter::PassProgram pass;

    bool assembled() const;
    ShaderBlockWriter::Stage &vertex_stage();
    ShaderBlockWriter::Stage &pixel_stage();
};
OnePassShader one_pass_shader(tarrowen::u32 shader, tarrowen::u32 layer, tarrowen::u32 buffer_size,
                              std::vector<ShaderBlockWriter::Variable> variables,
                              std::vector<ShaderBlockWriter::State> states, const std::string &vertex_source,
                              const std::string &pixel_source);

// The shader block of a material's own shader `shader` (registered by that name id), drawn in the
// "default" context and compatible with the sample's render configurations; a material's shaders
// go by the upper half of its resource name. Its templates are the caller's.
ShaderBlockWriter material_block(const char *material, tarrowen::u32 shader);
// The material of such a block with one template (the material's shader) of one pass, and no
// variables of its own; its textures by the variables that bind them {variable, texture name}.
std::string single_shader_material(ShaderBlockWriter block, const OnePassShader &shader,
                                   const std::vector<std::pair<tarrowen::u32, tarrowen::u64>> &textures = {});

// The material of that resource name: a colour (0 to 1), the default of its vector4 shader
// variable "color" (which scripts may set), lit by the shading environment's sun,
// drawn in that layer of the render configuration, with or without the depth test (which needs the
// layer's depth target); with a texture resource name, times its texels, point-sampled at the
// object's x and y (the texture repeats every unit); a shadow caster also draws the depth of its
// meshes into shadow maps (the "shadow_caster" context); a receiver (`world_position`) also writes
// its world position, w = 1, to the layer's second target, for lights that read it. "" when its shaders do
// not assemble. A material GUIs draw with (Gui.bitmap, Gui.video): the GUI vertex's colour times "color",
// textured times "diffuse_map" at the vertex's texture coordinate.
std::string gui_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                  const std::string &texture);
// A material particle billboards draw with: each particle's square shows the cell of its whole
// frame (the vertex's TEXCOORD0) of the texture, an atlas of `columns` by `rows` cells read along
// the rows from the top left, times its vertex colour and "color", blended by alpha.
std::string billboard_material_resource(const std::string &name, const float colour[3],
                                        const std::string &layer, const std::string &texture,
                                        tarrowen::u32 columns, tarrowen::u32 rows);
// A material particle ribbons draw with: the strip in the vertex colour times `colour`, and with a
// texture times its texel at the distance along the ribbon (across) and the side (down).
std::string ribbon_material_resource(const std::string &name, const float colour[3], const std::string &layer,
                                     const std::string &texture);
// With vertex colours, the lit colour is also times the mesh's COLOR channel (which every mesh it
// draws must have: a triangle or OBJ mesh whose vertices are coloured). Skinned, the vertex moves
// with up to four of the SKIN_BONES bones of its mesh's skin, by its BLENDINDICES and BLENDWEIGHTS
// channels (which every mesh it draws must have).
std::string material_resource(const std::string &name, const float colour[3], const std::string &layer,
                              bool depth_test = false, const std::string &texture = "",
                              bool shadow_caster = false, bool world_position = false,
                              bool vertex_colours = false, bool skinned = false);

// A box of those half extents about its node: 24 corners with their normals, drawn with the
// material of the unit's slot `slot`.
MeshRecord box_geometry(const float half[3], tarrowen::u32 slot);
// A geometry of positions, normals and texture coordinates (eight floats a vertex) drawn as the
// indices' triangles, its bounds those of the positions; with colours (red, green, blue, alpha,
// one a vertex) also a COLOR channel, which a material with vertex colours reads, and with a skin's
// channels the BLENDWEIGHTS and BLENDINDICES channels, which a skinned material reads.
MeshRecord mesh_geometry_record(const std::vector<float> &vertices, const std::vector<tarrowen::u16> &indices,
                                tarrowen::u32 slot, const std::vector<std::array<tarrowen::u8, 4>> &colours = {},
                                const SkinChannels &skin = {});

// A unit of one root node "root" holding a box actor "box" of those half extents and that actor
// template; with a material name, also a mesh "box" of the same size drawn with it, which keeps its
// positions and a triangle tree so that material queries (Unit.query_material) hit it.
std::string box_unit_resource(const float half[3], const std::string &actor_template,
                              const std::string &material);

// A unit whose root node carries the camera "camera"; it looks down the node's +y axis.
std::string camera_unit_resource(float near_range, float far_range, float vertical_fov);

// A shading environment: the direction towards the sun (not zero) and its colour reach every
// material as "sun_direction" and "sun_color"; with a name, a vector3 variable of that name holds
// the way the sunlight travels, for shadow generators.
std::string shading_environment_resource(const float direction[3], const float colour[3],
                                         const std::string &light_direction = "");

// A line shader of a shader library and the layer it draws in. The world's debug lines look
// theirs up by name ("line_object", "line_object:DEPTH_TEST_DISABLED").
// A GUI's default shaders ("gui", "gui:DEPTH_TEST_ENABLED") draw its untextured triangles the
// same way, blended by their alpha, with the depth test when asked for. A particle billboard's
// built-in shader ("billboard:VERTEX_COLOR", with ":PIVOT" and ":ROTATION" before ":VERTEX_COLOR"
// for a billboard with those channels) draws each particle as a camera-facing quad of its size in
// metres and its vertex colour, blended the same way; a particle ribbon's ("ribbon") draws its strip
// the same way.
// Its programs (our assembler's text); `billboard_vs` tells how the vertex program reads the
// particle's channels. The pixel takes COLOR0 as the vertex program leaves it.
struct BillboardChannels {
    bool rotation = false, pivot = false;
};
// `projection`: the first of the constant buffer's rows that hold the projection (transposed);
// `columns` by `rows`: an atlas whose cell of the particle's frame it shows (0: none).
std::string billboard_vs(const BillboardChannels &channels, tarrowen::u32 projection,
                         tarrowen::u32 columns = 0, tarrowen::u32 rows = 0);
extern const char *const VERTEX_COLOUR_PS;
struct LineShader {
    enum Program { LINES, GUI, BILLBOARD, COMPUTE_KERNEL, FULLSCREEN, RIBBON, LIGHT };
    std::string name, layer;
    Program program = LINES;
    bool depth_test = false;
    // A compute kernel (no layer) for a render configuration's "compute_kernel" generator: its
    // assembled program, which writes the generator's first `writes` inputs as u0, u1, ... and
    // reads the next `reads` as t0, t1, ...
    std::vector<tarrowen::u8> kernel = {};
    tarrowen::u32 writes = 0, reads = 0;
    // A fullscreen pixel program (in `kernel`) for a generator's fullscreen pass: it reads `reads`
    // inputs as t0, t1, ... and their sizes ("input_texture<i>_size") from cb0[i]; with
    // `depth_write` its depth output replaces the depth target's whatever lies there.
    bool depth_write = false;
};

// The text materials of a game with glyph fonts: "core/materials/slug_text" and each variant the
// text operations ask for, drawn in the layer "gui" with the glyph text programs; "_weight"
// thickens the coverage, "_depth" tests depth, the other suffixes draw as the plain one.
inline const char *const TEXT_MATERIAL = "core/materials/slug_text";
inline const char *const TEXT_LAYER = "gui";
std::vector<std::string> text_material_names();
std::string text_material_resource(const std::string &name);

// A shader library of those shaders, each drawing its lines or triangles in their colour, both
// sides and, lines, without a depth test.
std::string shader_library_resource(const std::vector<LineShader> &shaders);
// The group of that name that a render configuration's "shader_libraries" names: the one library.
std::string shader_library_group_resource(const std::string &library);

} // namespace game_data
