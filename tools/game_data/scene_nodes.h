#pragma once

// The node hierarchy of a unit or a scene, from its source's `nodes`, and the skins that bind
// meshes to its nodes:
//   nodes = [{ name = "root" } { name = "lid" parent = "root" position = [0, 0, 1]
//              rotation = [0, 0, 0, 1] scale = [1, 1, 1] }]
// parents before their children; without nodes one root node "root".

#include "foundation/utility/math_types.h"
#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"

#include <array>

#include <string>
#include <vector>

namespace game_data {

struct Node {
    std::string name;
    tarrowen::LocalTransform local;
    tarrowen::Matrix4x4 world;
    tarrowen::u16 parent; // with 0x8000 set for a child, until the graph is written
};

// The nodes of the source's `nodes` list; `owner` names the source ("the unit").
std::vector<Node> read_nodes(const SourceFile &f, const std::string &owner);
// The scene graph record of the nodes, as units and scenes hold it.
std::vector<tarrowen::u8> graph_record(const std::vector<Node> &nodes);

// A mesh's skin: its vertex channels (four bones a vertex and their weights) and the skin record.
struct MeshSkin {
    SkinChannels channels;
    std::vector<tarrowen::u8> record;
};
// A line error for a mesh of a box or an obj file with a `skin`.
void refuse_skin_unless_triangles(const SourceFile &f, const ConfigValue &mesh, const std::string &owner);
// Member `skin` of a triangles mesh about node `mesh_node`: { nodes = ["root", "tip"]
// weights = [[1, 0], ...] }, up to SKIN_BONES of the nodes of `holder` ("the unit") that move the
// mesh's vertices, and per position its weight for each of them, no more than four of them above 0.
// The record holds each node's matrix from the mesh's space at rest into the node's, and one set of
// all of them, whose matrices a skinned material reads at each vertex's four bones.
MeshSkin read_skin(const SourceFile &f, const ConfigValue &skin, const std::string &owner,
                   const MeshTriangles &m, const std::vector<Node> &nodes, tarrowen::u32 mesh_node,
                   const std::string &holder);

} // namespace game_data
