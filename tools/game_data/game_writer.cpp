// The source kinds, by extension (one file a resource; the settings-syntax kinds are described
// beside their compilers):
//   .lua                  "lua", the script
//   .unit                 "unit" (unit_source.cpp)
//   .level                "level" (level_source.cpp); a game with levels also gets the editor
//                         materials every level spawns its prototype and volume units with; a
//                         level whose `navigation` asks for it also makes the "navdata" of its
//                         name, generated from its units' meshes once every unit has compiled
//   .material, .shading_environment, .shader_library (render_sources.cpp)
//   .render_config        "render_config", the settings tree as the engine reads it, its
//                         `compatible_with` filled in (render_config_source.cpp)
//   .network_config       "network_config" (network_config_source.cpp)
//   .png                  "texture" of the image's pixels (texture_source.cpp)
//   .texture              "texture" whose top levels stream, with them as its stream (texture_source.cpp)
//   .entity               "entity" (entity_source.cpp)
//   .scene                "scene", render meshes entities draw (scene_source.cpp)
//   .vector_field         "vector_field", an effect of a vector field (vector_field_source.cpp)
//   .particle_effect      "particles", clouds of particles (particle_effect_source.cpp)
//   .bones, .animation, .state_machine, .animation_curves  the animation kinds (animation_source.cpp)
//   .strings              "strings", the texts a Localizer looks up (strings_source.cpp)
//   .mouse_cursor         "mouse_cursor", a cursor from a PNG beside it (mouse_cursor_source.cpp)
//   .font                 "font", a bitmap font's glyph sizes (bitmap_font_source.cpp)
//   .blend_set            "blend_set" (blend_set_source.cpp)
//   .material_set         "material", a set of named copies of the game's materials
//                         (material_set_source.cpp); compiled after the materials it copies
//   .data, .shading_environment_mapping  "data" and "shading_environment_mapping", the file's
//                         bytes as they are: the engine reads neither's content
//   .ivf                  "ivf", a VP8 video: its header, with the frames as its stream (video_source.cpp)
//   .flow                 "flow", a graph Subroutine nodes run (flow_graph_source.cpp)
//   .glyph_font           "slug", a glyph font compiled from a TrueType file (glyph_font_source.cpp);
//                         .ttf files are its input and no resource. A game with fonts also gets
//                         the text materials "core/materials/slug_text..." (render_data.h)
//   .box                  shorthand "unit" of one root node "root" holding one box actor "box",
//                         from "<half x> <half y> <half z> <actor template> [material]"; with a
//                         material the box is drawn as the mesh "box" too
//   .camera               shorthand "unit" holding the camera "camera", from "<near> <far> <fov>"
//   .obj                  a mesh a unit's `meshes` import (obj = "meshes/rock"): its vertices,
//                         texture coordinates, normals and faces (obj_mesh.cpp); no resource
//                         itself. Its triangles without area are left out, each with a warning
//   anything else         a resource of its extension's type holding the file's bytes
//                         ("nav/arena.navdata": type "navdata", name "nav/arena")
//   global.physics_properties  the "physics_properties" resource "global" that units name their
//                         templates from (physics_properties_source.cpp); without one the
//                         actor templates "dynamic" and "static", the shape template and
//                         material "default" and the collision filter "default" that sees every
//                         shape
// The package "boot" lists every resource but the render configurations and shader libraries,
// which the package "render" lists: they load before the physics system exists and so must hold
// no units. A folder below that holds settings of
// its own (an .ini file) is another game and is left out.

#include "game_data/game_writer.h"

#include "foundation/utility/id_string.h"
#include "game_data/exploded_database_writer.h"
#include "game_data/game_sources.h"
#include "game_data/render_data.h"
#include "game_data/resource_names.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace game_data {

namespace fs = std::filesystem;
using tarrowen::IdString64;

const char *const EDITOR_MATERIALS[2] = {"core/editor_slave/materials/prototype_set",
                                         "core/editor_slave/materials/volume"};

namespace {

const char *const BOOT_PACKAGE = "boot";
// Sources are read whole; no game data file is this big.
const std::uintmax_t MAX_SOURCE_SIZE = 64u << 20;

struct Kind {
    const char *extension, *type;
};
const Kind KINDS[] = {{".lua", "lua"},
                      {".unit", "unit"},
                      {".box", "unit"},
                      {".camera", "unit"},
                      {".level", "level"},
                      {".material", "material"},
                      {".shading_environment", "shading_environment"},
                      {".shader_library", "shader_library"},
                      {".render_config", "render_config"},
                      {".network_config", "network_config"},
                      {".png", "texture"},
                      {".texture", "texture"},
                      {".entity", "entity"},
                      {".glyph_font", "slug"},
                      {".vector_field", "vector_field"},
                      {".particle_effect", "particles"},
                      {".bones", "bones"},
                      {".animation", "animation"},
                      {".state_machine", "state_machine"},
                      {".animation_curves", "animation_curves"},
                      {".ivf", "ivf"},
                      {".strings", "strings"},
                      {".mouse_cursor", "mouse_cursor"},
                      {".font", "font"},
                      {".blend_set", "blend_set"},
                      {".material_set", "material"},
                      {".data", "data"},
                      {".shading_environment_mapping", "shading_environment_mapping"},
                      {".flow", "flow"},
                      {".scene", "scene"}};
// The types the writer makes of no one source: a game's packages, its shader libraries' groups,
// its physics properties and its levels' generated navigation.
const char *const GENERATED_TYPES[] = {"package", "shader_library_group", "physics_properties", "navdata"};

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const fs::path &path, const std::string &bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    return bool(out);
}

// A compiled script: the chunk's size, two words the engine skips, the chunk.
std::string lua_resource(const std::string &chunk) {
    return u32_bytes(uint32_t(chunk.size())) + u32_bytes(0) + u32_bytes(0) + chunk;
}

// A compiled package: the (type, name) ids of its resources and format 0.
std::string package_resource(const std::vector<Resource> &resources) {
    std::string bytes = u32_bytes(uint32_t(resources.size()));
    for (const Resource &r : resources)
        bytes += u64_bytes(IdString64(r.type.c_str()).id()) + u64_bytes(IdString64(r.name.c_str()).id());
    return bytes + '\0';
}

bool holds_settings(const fs::path &folder) {
    for (const fs::directory_entry &e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".ini") return true;
    return false;
}

// The shorthand forms read as words; "" when the text does not read so.
std::string box_shorthand(const std::string &text) {
    std::istringstream in(text);
    float half[3];
    std::string actor, material;
    if (!(in >> half[0] >> half[1] >> half[2] >> actor) || (actor != "dynamic" && actor != "static"))
        return {};
    in >> material;
    return box_unit_resource(half, actor, material);
}

std::string camera_shorthand(const std::string &text) {
    std::istringstream in(text);
    float near_range, far_range, fov;
    if (!(in >> near_range >> far_range >> fov)) return {};
    return camera_unit_resource(near_range, far_range, fov);
}

struct SourcePath {
    fs::path path;
    std::string extension, name, file; // file: the relative path, as errors name it
};

// The files below the folder that are resources, sorted by their relative path.
std::vector<SourcePath> sources_below(const fs::path &folder) {
    std::vector<SourcePath> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && holds_settings(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        // Settings are no resource, and a file without extension has no type.
        if (!it->is_regular_file() || extension.empty() || extension == ".ini" || extension == ".ttf")
            continue;
        fs::path name = fs::relative(it->path(), folder);
        const std::string file = name.generic_string();
        name.replace_extension();
        out.push_back({it->path(), extension, name.generic_string(), file});
    }
    std::sort(out.begin(), out.end(),
              [](const SourcePath &a, const SourcePath &b) { return a.file < b.file; });
    return out;
}

const char *type_of(const std::string &extension) {
    for (const Kind &k : KINDS)
        if (extension == k.extension) return k.type;
    return nullptr;
}

std::string read_source(const SourcePath &s) {
    if (fs::file_size(s.path) > MAX_SOURCE_SIZE) throw SourceError{s.file + ": larger than 64 MB"};
    return read_file(s.path);
}

Resource compile_source(const SourcePath &s, const GameIndex &game) {
    const std::string text = read_source(s);
    const char *type = type_of(s.extension);
    if (!type) return {s.extension.substr(1), s.name, text};
    const std::string t = type;
    if (t == "lua") return {t, s.name, lua_resource(text)};
    if (t == "data" || t == "shading_environment_mapping") return {t, s.name, text};
    if (s.extension == ".png") return {t, s.name, compile_png_texture(s.file, text)};
    if (t == "ivf") {
        IvfResource video = compile_ivf(s.file, text);
        return {t, s.name, std::move(video.header), std::move(video.frames)};
    }
    if (s.extension == ".box" || s.extension == ".camera") {
        const std::string bytes = s.extension == ".box" ? box_shorthand(text) : camera_shorthand(text);
        if (bytes.empty())
            throw SourceError{s.file + ": does not read as a " + s.extension.substr(1) +
                              (s.extension == ".box"
                                   ? " unit (expected \"<half x> <half y> <half z> dynamic|static "
                                     "[material]\")"
                                   : " unit (expected \"<near> <far> <vertical fov>\")")};
        // As a unit's mesh does: a material the game does not hold is no slot the engine can fill.
        std::istringstream in(text);
        std::string half[3], actor, material;
        if (s.extension == ".box" && in >> half[0] >> half[1] >> half[2] >> actor >> material &&
            !game.holds("material", material))
            throw SourceError{s.file + ": the box names material `" + material +
                              "`, which the game does not hold (a .material file)"};
        return {t, s.name, bytes};
    }
    const SourceFile f(s.file, text);
    if (t == "texture") {
        StreamedTexture texture = compile_streamed_texture(f, s.path.parent_path().string());
        return {t, s.name, std::move(texture.data), std::move(texture.stream)};
    }
    if (t == "unit") return {t, s.name, compile_unit(f, game)};
    if (t == "level") return {t, s.name, compile_level(f, game)};
    if (t == "material") return {t, s.name, compile_material(f, s.name, game)};
    if (t == "shading_environment") return {t, s.name, compile_shading_environment(f)};
    if (t == "shader_library") return {t, s.name, compile_shader_library(f)};
    if (t == "render_config") return {t, s.name, compile_render_config(f)};
    if (t == "entity") return {t, s.name, compile_entity(f, game)};
    if (t == "slug") return {t, s.name, compile_glyph_font(f, s.path.parent_path().string())};
    if (t == "vector_field") return {t, s.name, compile_vector_field(f)};
    if (t == "particles") return {t, s.name, compile_particle_effect(f, game)};
    if (t == "bones") return {t, s.name, compile_bones(f)};
    if (t == "animation") return {t, s.name, compile_animation(f, game)};
    if (t == "state_machine") return {t, s.name, compile_state_machine(f, game)};
    if (t == "animation_curves") return {t, s.name, compile_animation_curves(f)};
    if (t == "strings") return {t, s.name, compile_strings(f)};
    if (t == "mouse_cursor") return {t, s.name, compile_mouse_cursor(f, s.path.parent_path().string())};
    if (t == "font") return {t, s.name, compile_bitmap_font(f)};
    if (t == "blend_set") return {t, s.name, compile_blend_set(f)};
    if (t == "flow") return {t, s.name, compile_flow(f, game)};
    if (t == "scene") return {t, s.name, compile_scene(f, game)};
    return {t, s.name, compile_network_config(f)};
}

// An OBJ file's triangles without area are left out of its mesh; the lines of the first few are
// named, the rest counted.
void warn_of_triangles_without_area(const std::string &file, const MeshTriangles &mesh) {
    const size_t named = std::min<size_t>(mesh.lines_without_area.size(), 10);
    for (size_t i = 0; i < named; ++i)
        fprintf(stderr, "warning: %s: line %u: a triangle without area is left out of the mesh\n",
                file.c_str(), mesh.lines_without_area[i]);
    if (mesh.lines_without_area.size() > named)
        fprintf(stderr,
                "warning: %s: the triangles without area of %zu more faces are left out of the mesh\n",
                file.c_str(), mesh.lines_without_area.size() - named);
}

} // namespace

std::vector<std::string> written_resource_types() {
    std::vector<std::string> types(std::begin(GENERATED_TYPES), std::end(GENERATED_TYPES));
    for (const Kind &k : KINDS)
        types.push_back(k.type);
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

std::vector<Resource> compile_game(const fs::path &folder) {
    const std::vector<SourcePath> sources = sources_below(folder);
    GameIndex game;
    std::vector<Resource> resources, render;
    std::string physics_properties;
    bool has_levels = false;
    std::map<std::pair<std::string, std::string>, std::string> files; // the file of each resource
    for (const SourcePath &s : sources) {
        const char *type = type_of(s.extension);
        const std::pair<std::string, std::string> key = {type ? type : s.extension.substr(1), s.name};
        if (files.count(key))
            throw SourceError{files[key] + " and " + s.file + " both make the " + key.first + " `" + s.name +
                              "`"};
        files[key] = s.file;
        game.resources.insert(key);
        if (s.extension == ".material_set") game.material_sets.insert(s.name);
        has_levels = has_levels || s.extension == ".level";
    }
    if (has_levels) {
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        for (const char *name : EDITOR_MATERIALS) {
            if (game.holds("material", name)) continue;
            resources.push_back({"material", name, material_resource(name, grey, "")});
            game.resources.insert({"material", name});
        }
    }
    // A game with fonts draws its text with the text materials, unless it brings its own.
    if (std::any_of(sources.begin(), sources.end(),
                    [](const SourcePath &s) { return s.extension == ".glyph_font"; }))
        for (const std::string &name : text_material_names()) {
            if (game.holds("material", name)) continue;
            const std::string bytes = text_material_resource(name);
            if (bytes.empty()) throw SourceError{"the text material " + name + "'s shaders do not assemble"};
            resources.push_back({"material", name, bytes});
            game.resources.insert({"material", name});
        }
    // Units name the templates of the physics properties: they compile first.
    const SourcePath *own_properties = nullptr;
    for (const SourcePath &s : sources) {
        if (s.extension != ".physics_properties") continue;
        if (s.name != "global")
            throw SourceError{s.file + ": the engine reads the physics properties `global` only "
                                       "(global.physics_properties at the top of the game)"};
        own_properties = &s;
    }
    if (own_properties) {
        const SourceFile f(own_properties->file, read_source(*own_properties));
        physics_properties = compile_physics_properties(&f, game);
    } else {
        physics_properties = compile_physics_properties(nullptr, game);
    }
    // Entities name the meshes and nodes of scenes.
    for (const SourcePath &s : sources) {
        if (s.extension != ".scene") continue;
        const SourceFile f(s.file, read_source(s));
        const ConfigValue &meshes = f.root().get("meshes");
        for (tarrowen::u32 i = 0; i < meshes.size(); ++i) {
            const ConfigValue &mesh = meshes.element(i);
            if (mesh.get("name").type() != ConfigValue::STRING) continue;
            game.scene_meshes[s.name].push_back(mesh.get("name").c_str());
            if (mesh.get("box").is_nil())
                game.scene_triangle_meshes[s.name].push_back(mesh.get("name").c_str());
            if (mesh.get("box").is_nil() && mesh.get("convex").to_bool())
                game.scene_convex_meshes[s.name].push_back(mesh.get("name").c_str());
        }
        const ConfigValue &nodes = f.root().get("nodes");
        std::vector<std::string> &names = game.scene_nodes[s.name];
        for (tarrowen::u32 i = 0; i < nodes.size(); ++i)
            if (nodes.element(i).get("name").type() == ConfigValue::STRING)
                names.push_back(nodes.element(i).get("name").c_str());
        if (nodes.size() == 0) names.push_back("root");
    }
    // Clips, machines and units name the bones they animate: their names are known first.
    for (const SourcePath &s : sources)
        if (s.extension == ".bones") game.bones[s.name] = read_bone_names(SourceFile(s.file, read_source(s)));
    // Units' meshes must have the colours their materials multiply by; terrains need terrain materials.
    for (const SourcePath &s : sources) {
        if (s.extension != ".material") continue;
        const SourceFile f(s.file, read_source(s));
        if (f.flag_or(f.root(), "vertex_colors", "the material", false))
            game.vertex_colour_materials.insert(s.name);
        if (f.flag_or(f.root(), "skinned", "the material", false)) game.skinned_materials.insert(s.name);
        if (f.flag_or(f.root(), "terrain", "the material", false)) game.terrain_materials.insert(s.name);
    }
    // Units' meshes import OBJ files, which are no resource themselves.
    for (const SourcePath &s : sources) {
        if (s.extension != ".obj") continue;
        const MeshTriangles &mesh =
            (game.obj_meshes[s.name] = {s.file, parse_obj_mesh(s.file, read_source(s))}).second;
        warn_of_triangles_without_area(s.file, mesh);
    }
    // Terrains read their height maps' pixels.
    for (const SourcePath &s : sources)
        if (s.extension == ".png") game.images[s.name] = read_png(s.file, read_source(s), MAX_TEXTURE_SIDE);
    std::vector<const SourcePath *> levels;
    for (const SourcePath &s : sources) {
        if (s.extension == ".physics_properties" || s.extension == ".obj" || s.extension == ".material_set")
            continue;
        const Resource r = compile_source(s, game);
        // What a level's generated navigation is made of: the meshes of the units it places.
        if (s.extension == ".unit")
            game.unit_triangles[s.name] = unit_mesh_triangles(SourceFile(s.file, read_source(s)), game);
        if (s.extension == ".box") {
            float half[3];
            std::istringstream in(read_source(s));
            std::string actor, material;
            if (in >> half[0] >> half[1] >> half[2] >> actor >> material)
                game.unit_triangles[s.name] = box_triangles(half);
        }
        if (s.extension == ".level") {
            levels.push_back(&s);
            game.level_sources[s.name] = {s.file, read_source(s)};
        }
        // The render configuration and its shaders load before the physics system exists: they
        // have a package of their own.
        std::vector<Resource> &into =
            r.type == "render_config" || r.type == "shader_library" ? render : resources;
        if (r.type == "shader_library")
            into.push_back({"shader_library_group", r.name, shader_library_group_resource(r.name)});
        into.push_back(r);
    }
    // Material sets copy the compiled materials.
    std::map<std::string, std::string> materials;
    for (const Resource &r : resources)
        if (r.type == "material") materials[r.name] = r.bytes;
    for (const SourcePath &s : sources)
        if (s.extension == ".material_set")
            resources.push_back(
                {"material", s.name, compile_material_set(SourceFile(s.file, read_source(s)), materials)});
    for (const SourcePath *s : levels)
        check_level_nesting(SourceFile(s->file, read_source(*s)), game);
    for (const SourcePath *s : levels) {
        std::string navdata = compile_level_navigation(SourceFile(s->file, read_source(*s)), game);
        if (navdata.empty()) continue;
        if (game.holds("navdata", s->name))
            throw SourceError{s->file + " generates the navdata `" + s->name + "`, which " +
                              files[{"navdata", s->name}] + " makes too"};
        resources.push_back({"navdata", s->name, std::move(navdata)});
    }
    for (std::vector<Resource> *list : {&resources, &render})
        std::sort(list->begin(), list->end(), [](const Resource &a, const Resource &b) {
            return a.type != b.type ? a.type < b.type : a.name < b.name;
        });
    resources.push_back({"physics_properties", "global", physics_properties});
    resources.push_back({"package", BOOT_PACKAGE, package_resource(resources)});
    resources.push_back({"package", "render", package_resource(render)});
    resources.insert(resources.end(), render.begin(), render.end());
    return resources;
}

int write_game(const char *tool, const fs::path &source, const fs::path &output, const fs::path &settings) {
    if (!fs::exists(settings)) {
        fprintf(stderr, "%s: no settings file %s\n", tool, settings.c_str());
        return 1;
    }
    std::vector<Resource> resources;
    try {
        resources = compile_game(source);
    } catch (const SourceError &e) {
        fprintf(stderr, "%s: %s\n", tool, e.message.c_str());
        return 1;
    }

    // Everything is written into a fresh folder beside the old files, then moved over them.
    const fs::path temporary = output / (".writing." + std::to_string(getpid()));
    std::error_code error;
    fs::create_directories(output, error);
    fs::remove_all(temporary, error);
    ExplodedDatabaseFixture index;
    bool written = write_file(temporary / "settings.ini", read_file(settings));
    for (const Resource &r : resources) {
        const uint64_t file_id = IdString64((r.name + "." + r.type).c_str()).id();
        const uint64_t stream_id =
            r.stream.empty() ? 0 : IdString64((r.name + "." + r.type + ".stream").c_str()).id();
        index.entries.push_back(
            {IdString64(r.type.c_str()).id(), IdString64(r.name.c_str()).id(), 0, file_id, stream_id});
        written = written && write_file(temporary / ExplodedDatabaseFixture::data_path(file_id), r.bytes);
        if (stream_id)
            written =
                written && write_file(temporary / ExplodedDatabaseFixture::data_path(stream_id), r.stream);
    }
    index.sort();
    written = written && write_file(temporary / "exploded_database.db", index.file());
    // The names the data's ids are hashed from, so that the engine's errors can name them.
    std::vector<std::string> names;
    for (const Resource &r : resources) {
        names.insert(names.end(),
                     {r.type, r.name, "lit:" + r.name}); // a material's shader is "lit:" + its name
        // and its shadow maps draw with "lit:<name>:shadow_caster"
        if (r.type == "material") names.push_back("lit:" + r.name + ":shadow_caster");
    }
    written = written && write_file(temporary / "resource_names.txt", resource_names_text(source, names));
    fs::create_directories(temporary / "data", error);
    // The index goes last, so that an engine never reads a new index over old data.
    for (const char *entry : {"data", "settings.ini", "resource_names.txt", "exploded_database.db"}) {
        if (!written) break;
        fs::remove_all(output / entry, error);
        fs::rename(temporary / entry, output / entry, error);
        written = !error;
    }
    fs::remove_all(temporary, error);
    if (!written) {
        fprintf(stderr, "%s: could not write to %s\n", tool, output.c_str());
        return 1;
    }
    const size_t boot = size_t(std::count_if(resources.begin(), resources.end(), [](const Resource &r) {
        return r.type != "package" && r.type != "render_config" && r.type != "shader_library" &&
               r.type != "shader_library_group";
    }));
    printf("%s: %zu resources in package \"%s\" written to %s\n", tool, boot, BOOT_PACKAGE, output.c_str());
    return 0;
}

} // namespace game_data
