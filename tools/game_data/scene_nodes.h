#pragma once

// The node hierarchy of a unit or a scene, from its source's `nodes`:
//   nodes = [{ name = "root" } { name = "lid" parent = "root" position = [0, 0, 1]
//              rotation = [0, 0, 0, 1] scale = [1, 1, 1] }]
// parents before their children; without nodes one root node "root".

#include "foundation/utility/math_types.h"
#include "game_data/source_file.h"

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

} // namespace game_data
