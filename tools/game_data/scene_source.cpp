// A "scene" resource from a .scene source: render meshes that entities' mesh components draw,
//   meshes = [{ name = "rock" box = [0.5, 0.5, 0.5] }
//             { name = "spire" obj = "meshes/spire" y_up = true }
//             { name = "roof" triangles = { positions = [...] indices = [...] } }]
// each as a unit's mesh is made (unit_source.cpp), drawn with the material of its slot, which is
// its name: the entity's mesh fills it from a material set. A triangles or obj mesh is also a
// triangle mesh of that name, cooked, which entities' actors may name, and with `convex = true` a
// convex mesh of that name, its positions' hull, for entities' convex shapes. Its scene graph is made of
//   nodes = [{ name = "root" } { name = "top" parent = "root" position = [0, 0, 1] }]
// as a unit's (one node "root" without them): an entity's scene-graph component copies it, and its
// meshes and actors may stand on its nodes. A triangles mesh's `skin` binds it to nodes as a unit's
// does, at rest about the root.

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/render_data.h"
#include "game_data/scene_nodes.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

std::string compile_scene(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the scene", {"meshes", "nodes"});
    const ConfigValue &meshes = f.list(f.root(), "meshes", "the scene");
    if (meshes.size() == 0) f.fail(f.root(), "the scene has no meshes (expected meshes = [{ name = ... }])");
    SceneWriter scene;
    const std::vector<Node> nodes = read_nodes(f, "the scene");
    std::vector<std::string> names;
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &o = meshes.element(i);
        const std::string name = f.text(o, "name", "a mesh", "\"<name>\"");
        const std::string owner = "mesh " + quoted(name);
        if (std::count(names.begin(), names.end(), name))
            f.fail(o.get("name"), "a second mesh is named " + quoted(name));
        names.push_back(name);
        f.only(o, owner, {"name", "box", "triangles", "obj", "y_up", "skin", "convex"});
        if (int(!o.get("box").is_nil()) + int(!o.get("triangles").is_nil()) + int(!o.get("obj").is_nil()) !=
            1)
            f.fail(o, owner + " needs one of box = [<x>, <y>, <z>], triangles = { positions = [...] "
                              "indices = [...] } or obj = \"<obj file>\"");
        const u32 id = IdString32(name.c_str()).id();
        refuse_skin_unless_triangles(f, o, owner);
        if (!o.get("box").is_nil()) {
            const auto half = f.numbers<3>(o, "box", owner);
            if (!o.get("y_up").is_nil())
                f.fail(o.get("y_up"), owner + ": `y_up` turns triangles and obj meshes, not boxes");
            if (!o.get("convex").is_nil())
                f.fail(o.get("convex"), owner +
                                            ": `convex` makes hulls of triangles and obj meshes; a box is "
                                            "a box shape");
            scene.mesh(id, 0, box_geometry(half.data(), id));
        } else {
            const MeshTriangles triangles = member_triangles(f, o, owner, game);
            // A skinned mesh names its skin by its own name.
            MeshSkin skin;
            if (!o.get("skin").is_nil()) {
                skin = read_skin(f, o.get("skin"), owner, triangles, nodes, 0, "the scene");
                scene.skins.push_back({id, skin.record});
            }
            scene.mesh(id, skin.record.empty() ? 0 : id, triangle_geometry(triangles, id, skin.channels));
            scene.triangle_meshes.push_back({id, cooked_triangle_mesh(triangles)});
            if (f.flag_or(o, "convex", owner, false)) {
                scene.convex_meshes.push_back({id, cooked_convex_mesh(triangles)});
                if (scene.convex_meshes.back().data.empty())
                    f.fail(o.get("convex"), owner + ": its convex hull needs 4 to 255 corners and a volume");
            }
        }
    }
    scene.graph = graph_record(nodes);
    const std::vector<u8> bytes = scene.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
