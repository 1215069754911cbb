// A "scene" resource from a .scene source: render meshes that entities' mesh components draw,
//   meshes = [{ name = "rock" box = [0.5, 0.5, 0.5] }
//             { name = "spire" obj = "meshes/spire" y_up = true }
//             { name = "roof" triangles = { positions = [...] indices = [...] } }]
// each as a unit's mesh is made (unit_source.cpp), drawn with the material of its slot, which is
// its name: the entity's mesh fills it from a material set. Its scene graph is one node "root".

#include "foundation/utility/id_string.h"
#include "game_data/game_sources.h"
#include "game_data/render_data.h"

#include <algorithm>
#include <cstring>

namespace game_data {

using namespace tarrowen;

std::string compile_scene(const SourceFile &f, const GameIndex &game) {
    f.only(f.root(), "the scene", {"meshes"});
    const ConfigValue &meshes = f.list(f.root(), "meshes", "the scene");
    if (meshes.size() == 0) f.fail(f.root(), "the scene has no meshes (expected meshes = [{ name = ... }])");
    SceneWriter scene;
    std::vector<std::string> names;
    for (u32 i = 0; i < meshes.size(); ++i) {
        const ConfigValue &o = meshes.element(i);
        const std::string name = f.text(o, "name", "a mesh", "\"<name>\"");
        const std::string owner = "mesh " + quoted(name);
        if (std::count(names.begin(), names.end(), name))
            f.fail(o.get("name"), "a second mesh is named " + quoted(name));
        names.push_back(name);
        f.only(o, owner, {"name", "box", "triangles", "obj", "y_up"});
        if (int(!o.get("box").is_nil()) + int(!o.get("triangles").is_nil()) + int(!o.get("obj").is_nil()) !=
            1)
            f.fail(o, owner + " needs one of box = [<x>, <y>, <z>], triangles = { positions = [...] "
                              "indices = [...] } or obj = \"<obj file>\"");
        const u32 id = IdString32(name.c_str()).id();
        if (!o.get("box").is_nil()) {
            const auto half = f.numbers<3>(o, "box", owner);
            if (!o.get("y_up").is_nil())
                f.fail(o.get("y_up"), owner + ": `y_up` turns triangles and obj meshes, not boxes");
            scene.mesh(id, 0, box_geometry(half.data(), id));
        } else {
            scene.mesh(id, 0, triangle_geometry(member_triangles(f, o, owner, game), id));
        }
    }
    scene.graph = identity_scene_graph_record();
    // The root node is named as a unit's is.
    const u32 root = IdString32("root").id();
    memcpy(scene.graph.data() + scene.graph.size() - 4, &root, 4);
    const std::vector<u8> bytes = scene.write();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace game_data
