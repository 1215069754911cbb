#pragma once

// The compilers of the game's source kinds, one a file extension, and what they look up in the
// game as a whole.

#include "foundation/utility/math_types.h"
#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace game_data {

struct ClipSource;
struct FlowWriter;
struct MeshRecord;

// A triangle's corners, x y z each.
using NavigationTriangle = std::array<float, 9>;

// The pixels of a PNG image, 8-bit red, green, blue and alpha, rows from the top.
struct PngImage {
    tarrowen::u32 width, height;
    std::vector<tarrowen::u8> rgba;
};

// Names the sources may refer to, known before any source is compiled.
struct GameIndex {
    std::set<std::pair<std::string, std::string>> resources; // (type, name)
    // The templates of the "physics_properties" resource "global".
    std::set<std::string> actor_templates, shape_templates, physics_materials, collision_filters, tire_types;
    // The bone names of each "bones" resource, root first.
    std::map<std::string, std::vector<std::string>> bones;
    // The triangles of each unit's meshes in the unit's space, filled as the units compile.
    std::map<std::string, std::vector<NavigationTriangle>> unit_triangles;
    // Each level's source file and text, which a level's generated navigation reads for the
    // units of the levels nested in it.
    std::map<std::string, std::pair<std::string, std::string>> level_sources;
    // Each OBJ file's mesh by name (its path without the extension), and the file: meshes import them.
    std::map<std::string, std::pair<std::string, MeshTriangles>> obj_meshes;
    // The materials that multiply by vertex colours (`vertex_colors`), which only meshes with
    // coloured vertices may name.
    std::set<std::string> vertex_colour_materials;
    // The skinned materials (`skinned`), which only meshes with a skin may name, and which they must.
    std::set<std::string> skinned_materials;
    // The materials terrains draw with (`terrain`), the only ones a terrain may name.
    std::set<std::string> terrain_materials;
    // The material sets (.material_set), whose slots entities' meshes take, each scene's mesh
    // names, those of its triangles and obj meshes, which are also its physics meshes, those of them
    // it also makes convex hulls of, and its scene graph's node names.
    std::set<std::string> material_sets;
    std::map<std::string, std::vector<std::string>> scene_meshes, scene_triangle_meshes, scene_convex_meshes,
        scene_nodes;
    // The pixels of each texture made from a PNG image, by its name: terrains read their height maps.
    std::map<std::string, PngImage> images;

    bool holds(const std::string &type, const std::string &name) const {
        return resources.count({type, name}) != 0;
    }
};

// Member `key` of `object`, the name of a resource of that type the game holds (else a line error
// naming the owner and the file kind it wants); `expected` is the form a value of another kind is
// told to take.
std::string named_resource(const SourceFile &source, const ConfigValue &object, const char *key,
                           const std::string &owner, const char *type, const GameIndex &game,
                           const char *expected = "\"<resource name>\"");

// Members position, rotation (a unit quaternion x, y, z, w) and scale of `object` as a local
// transform; missing ones leave it where its parent is.
tarrowen::LocalTransform read_local_transform(const SourceFile &source, const ConfigValue &object,
                                              const std::string &owner);

// A line error at `at` unless the physics properties define the template (`what`: "actor
// template", "shape template", "physics material", ...) of that name.
void check_template(const SourceFile &f, const ConfigValue &at, const std::string &owner, const char *what,
                    const std::string &name, const std::set<std::string> &known);

// Each returns the compiled resource's bytes or throws a `SourceError`.
// The physics properties from the game's source, or the built-in ones without one; `game` learns
// the names of their templates.
std::string compile_physics_properties(const SourceFile *source, GameIndex &game);
std::string compile_unit(const SourceFile &source, const GameIndex &game);
// The triangles of a unit's or scene's mesh of `triangles` or `obj`, turned so that +z is up when
// `y_up` says the source has +y up (unit_source.cpp), and its geometry, drawn with the material of
// that slot with the normals of its corners.
MeshTriangles member_triangles(const SourceFile &source, const ConfigValue &object, const std::string &owner,
                               const GameIndex &game);
MeshRecord triangle_geometry(const MeshTriangles &triangles, tarrowen::u32 slot,
                                             const SkinChannels &skin = {});
// A "scene" resource of render meshes (scene_source.cpp).
std::string compile_scene(const SourceFile &source, const GameIndex &game);
std::string compile_level(const SourceFile &source, const GameIndex &game);

// The triangles of a compiled unit's box and triangle meshes, placed by their nodes (unit_source.cpp).
std::vector<NavigationTriangle> unit_mesh_triangles(const SourceFile &source, const GameIndex &game);
// The box of a `.box` shorthand, centred on the unit.
std::vector<NavigationTriangle> box_triangles(const float half[3]);

// What a level's `navigation` member asks the generator for.
struct NavigationGeneration {
    std::vector<float> vertices; // x y z each, in the level's space
    std::vector<unsigned> faces; // three vertex indices from 0 each
    float entity_radius = 0.4f, entity_height = 2.0f, step_max = 0.6f;
};
// Makes a "navdata" resource's bytes, or returns empty bytes with the reason in `error`. Set by
// a tool that links the navigation generator; without one a level asking for generated
// navigation is an error.
using NavigationGenerator = std::string (*)(const NavigationGeneration &input, std::string &error);
void set_navigation_generator(NavigationGenerator generator);
// The "navdata" resource generated from the level's units' meshes when its `navigation` member asks
// for it (level_source.cpp); "" when it does not. Units must have compiled first.
std::string compile_level_navigation(const SourceFile &source, const GameIndex &game);
// Once every level is known: a level that lies in itself, through any number of others, or a chain
// nested deeper than the engine reads is refused at the line that closes the loop or goes too deep.
void check_level_nesting(const SourceFile &source, const GameIndex &game);
std::string compile_network_config(const SourceFile &source);
std::string compile_vector_field(const SourceFile &source);
std::string compile_particle_effect(const SourceFile &source, const GameIndex &game = {});
std::string compile_entity(const SourceFile &source, const GameIndex &game);
// The entity block of the `entities` list (entity_source.cpp), as entity resources and levels hold it.
std::vector<tarrowen::u8> entity_bytes(const SourceFile &source, const ConfigValue &list,
                                       const GameIndex &game);
std::string compile_material(const SourceFile &source, const std::string &name, const GameIndex &game);
// The widest and highest texture an image makes; a streamed texture's too.
inline const int MAX_TEXTURE_SIDE = 4096;
// A "texture" resource of the PNG image's pixels (8-bit red, green, blue and alpha, one level).
std::string compile_png_texture(const std::string &file, const std::string &bytes);
// The pixels of a PNG image (PngImage); errors begin with `what` (a file, or a file and line).
PngImage read_png(const std::string &what, const std::string &bytes, int max_side);
// The pixels of the PNG the source's `image` names, in `folder` (the source's own) or by an absolute
// path; errors name the source's line and `owner` ("the mouse cursor").
PngImage read_png_member(const SourceFile &source, const std::string &owner, const std::string &folder,
                         int max_side);
// A streamed "texture" from a .texture source, of flat colours or of an image found in `folder`, the
// source's own: its resident levels and streaming header, with the streamed levels as its stream
// (texture_source.cpp).
struct StreamedTexture {
    std::string data, stream;
};
StreamedTexture compile_streamed_texture(const SourceFile &source, const std::string &folder);
std::string compile_shading_environment(const SourceFile &source);
std::string compile_shader_library(const SourceFile &source);
// A render configuration: the settings tree as the engine reads it, with `compatible_with` the
// writer's shaders' (render_config_source.cpp).
std::string compile_render_config(const SourceFile &source);
// An "ivf" video from an IVF file of VP8 frames: the engine's header and, as its stream, the frames
// (video_source.cpp).
struct IvfResource {
    std::string header, frames;
};
IvfResource compile_ivf(const std::string &file, const std::string &bytes);
// A "slug" glyph font; a relative font path is found in `folder`, the source's own.
std::string compile_glyph_font(const SourceFile &source, const std::string &folder);

// The small kinds a game writes by hand: a Localizer's "strings" (strings_source.cpp), a
// "mouse_cursor" from a PNG found in `folder`, the source's own (mouse_cursor_source.cpp), a bitmap
// "font" of glyph sizes (bitmap_font_source.cpp) and a "blend_set" (blend_set_source.cpp).
std::string compile_strings(const SourceFile &source);
std::string compile_mouse_cursor(const SourceFile &source, const std::string &folder);
std::string compile_bitmap_font(const SourceFile &source);
std::string compile_blend_set(const SourceFile &source);
// A material set of named slots, each a copy of one of the game's single materials, whose compiled
// bytes `materials` holds by name (material_set_source.cpp).
std::string compile_material_set(const SourceFile &source,
                                 const std::map<std::string, std::string> &materials);

// The animation kinds (animation_source.cpp). The bones are read before any source compiles.
std::vector<std::string> read_bone_names(const SourceFile &source);
std::string compile_bones(const SourceFile &source);
std::string compile_animation(const SourceFile &source, const GameIndex &game);
std::string compile_state_machine(const SourceFile &source, const GameIndex &game);
std::string compile_animation_curves(const SourceFile &source);
// The channels (position, rotation, scale) a key object sets, as keys of the clip's track at the
// time; at time 0 they set the track's starting pose. False when it sets none.
bool read_clip_key(const SourceFile &source, const ConfigValue &key, const std::string &owner,
                   tarrowen::u32 track, float time, ClipSource &clip);

// A unit's `physics_scene` member (physics_scene_source.cpp) as the unit resource stores it; nil
// gives none. Its bodies sit on the unit's nodes and are named unlike its actors; `wire_events`
// gives the Flow entries of a body's contact and trigger handlers (none without it).
using BodyEvents =
    std::function<std::array<tarrowen::u32, 5>(const ConfigValue &body, const std::string &owner)>;
std::vector<tarrowen::u8> compile_physics_scene(const SourceFile &source, const ConfigValue &scene,
                                                const std::vector<std::string> &node_names,
                                                const std::vector<std::string> &actor_names,
                                                const GameIndex &game, const BodyEvents &wire_events = {});

// A level's `scatter` list (scatter_source.cpp) as a brush-set blob.
std::vector<tarrowen::u8> compile_scatter(const SourceFile &source, const ConfigValue &list,
                                          const GameIndex &game);

// Flow that calls the boot script (flow_events_source.cpp): a call node of the global Lua function,
// and the external event nodes of a `flow_events` member (nil: none) with their instance slots from
// `slot` on; returns the next free slot.
tarrowen::u32 add_lua_call_node(FlowWriter &flow, const std::string &function);
tarrowen::u32 add_flow_events(const SourceFile &source, const ConfigValue &events,
                              FlowWriter &flow, tarrowen::u32 slot);
struct LevelFlowParts; // level_flow_parts.h
// The nodes and links of a `flow` member (nil: none) added to the Flow (flow_graph_source.cpp), their
// slots from `slot` on and their start values in its image; returns the next free slot. Without
// `game` the subroutines' flows and the templates are not looked up; without `level` the graph is
// not a level's and holds none of a level's nodes.
tarrowen::u32 add_flow_graph(const SourceFile &source, const ConfigValue &graph,
                             FlowWriter &flow, tarrowen::u32 slot,
                             const GameIndex *game = nullptr, LevelFlowParts *level = nullptr);
// A "flow" resource, a subroutine's graph: nodes, links and variables at the top of the file.
std::string compile_flow(const SourceFile &source, const GameIndex &game);

// The script data of a unit (the store image it starts with) and of a level (its entries) from the
// `data` member; nil gives none.
std::vector<tarrowen::u8> unit_script_data(const SourceFile &source, const ConfigValue &data);
std::vector<tarrowen::u8> level_script_data(const SourceFile &source, const ConfigValue &data);

// The unit of one root node that a level without one stores as its prototype.
std::string empty_unit_resource();

// The materials every level spawns its editor units with, shipped with any game that has levels.
extern const char *const EDITOR_MATERIALS[2];

} // namespace game_data
