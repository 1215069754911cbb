/*
 * Turns the `nodes` list of a source into a flat scene graph with world matrices, writes that
 * graph as a binary record, and reads mesh skins against it. The node vector's order is shared by
 * all of it: parent links, the record's arrays and a skin's node ids are positions in that vector.
 * So the nodes are read first, and the same vector, unsorted, has to reach both the graph record
 * and the skins.
 */
#include "game_data/scene_nodes.h"

#include "foundation/utility/math_helpers.h"
#include "game_data/game_sources.h"
#include "game_data/name_ids.h"
#include "game_data/scene_writer.h"

#include <algorithm>
#include <cmath>

namespace game_data {

using namespace tarrowen;

// Returns at least one node, with each parent before its children. One pass is enough for the
// world matrices because of that order: a parent's is finished when a child multiplies by it.
std::vector<Node> read_nodes(const SourceFile &f, const std::string &owner) {
    const ConfigValue &list = f.list(f.root(), "nodes", owner);
    std::vector<Node> nodes;
    for (u32 i = 0; i < list.size(); ++i) {
        const ConfigValue &o = list.element(i);
        Node n;
        n.name = f.text(o, "name", "a node", "\"<node name>\"");
        const std::string node = "node " + quoted(n.name);
        f.only(o, node, {"name", "parent", "position", "rotation", "scale"});
        for (const Node &other : nodes)
            if (other.name == n.name) f.fail(o.get("name"), "a second node is named " + quoted(n.name));
        n.local = read_local_transform(f, o, node);
        n.parent = 0;
        const Matrix4x4 local = matrix4x4_from_local_transform(n.local);
        n.world = local;
        if (!o.get("parent").is_nil()) {
            // Only nodes already pushed are searched, so a node naming itself or a later one is
            // refused, and no cycle can form.
            const std::string parent = f.text(o, "parent", node, "\"<node name>\"");
            size_t p = 0;
            while (p < nodes.size() && nodes[p].name != parent)
                ++p;
            // This relies on fail not returning: with p equal to nodes.size(), the lookup of the
            // parent's world matrix below would read past the end.
            if (p == nodes.size())
                f.fail(o.get("parent"), node + " names parent " + quoted(parent) +
                                            ", which no node before it is (parents come first)");
            n.parent = u16(p);
            n.world = math::multiply(local, nodes[p].world);
            // Index 0 alone can't tell a root from a child of the first node. With the top bit, a
            // root holds 0x0000, a child of node 0 holds 0x8000 and a child of node 2 holds
            // 0x8002, leaving 15 bits for the index.
            n.parent |= 0x8000; // marks a child until the graph is written
        }
        nodes.push_back(n);
    }
    if (nodes.empty()) {
        Node root;
        root.name = "root";
        root.local = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
        root.world = matrix4x4_from_local_transform(root.local);
        root.parent = 0;
        nodes.push_back(root);
    }
    return nodes;
}

// Writes a count, then one whole array after another rather than node by node: local transforms
// (60 bytes each), world matrices (64), type and parent pairs (4), name ids (4). Two nodes take 4
// + 2 * 132 = 268 bytes.
std::vector<u8> graph_record(const std::vector<Node> &nodes) {
    enum : u16 { ROOT = 0, CHILD = 1 };
    Bytes b;
    b.u32s({u32(nodes.size())});
    for (const Node &n : nodes)
        b.raw(&n.local.rot, 36).raw(&n.local.pos, 12).raw(&n.local.scale, 12);
    for (const Node &n : nodes)
        b.raw(&n.world, 64);
    for (const Node &n : nodes)
        b.u16s({n.parent & 0x8000 ? CHILD : ROOT, u16(n.parent & 0x7FFF)});
    for (const Node &n : nodes)
        b.u32s({id32(n.name)});
    return b.data;
}

// A skin's weights are matched one to one with written positions, so only a mesh with `triangles`
// may have one; a mesh without a `skin` passes.
void refuse_skin_unless_triangles(const SourceFile &f, const ConfigValue &mesh, const std::string &owner) {
    if (mesh.get("triangles").is_nil() && !mesh.get("skin").is_nil())
        f.fail(mesh.get("skin"),
               owner + ": a `skin` weighs the positions of `triangles`, not of a box or an obj mesh");
}

// Needs `mesh_node` to be a valid index into `nodes`, and `m` to hold its final positions, since
// weight list v belongs to position v.
MeshSkin read_skin(const SourceFile &f, const ConfigValue &skin, const std::string &owner,
                   const MeshTriangles &m, const std::vector<Node> &nodes, u32 mesh_node,
                   const std::string &holder) {
    const std::string name = owner + "'s skin";
    if (skin.type() != ConfigValue::OBJECT)
        f.fail(skin, name + " is not { nodes = [\"<node>\", ...] weights = [[<weight>, ...], ...] }");
    f.only(skin, name, {"nodes", "weights"});
    const ConfigValue &bones = f.list(skin, "nodes", name, false);
    if (bones.size() < 1 || bones.size() > SKIN_BONES)
        f.fail(skin, name + " needs 1 to " + std::to_string(SKIN_BONES) + " `nodes`");
    std::vector<u32> node_ids;
    for (u32 k = 0; k < bones.size(); ++k) {
        const ConfigValue &b = bones.element(k);
        const std::string node = b.type() == ConfigValue::STRING ? b.c_str() : "";
        u32 at = 0;
        while (at < nodes.size() && nodes[at].name != node)
            ++at;
        if (at == nodes.size())
            f.fail(b, name + "'s node " + std::to_string(k + 1) + " is no node of " + holder);
        node_ids.push_back(at);
    }
    const ConfigValue &list = f.list(skin, "weights", name, false);
    if (list.size() != m.positions.size())
        f.fail(skin, name + " has " + std::to_string(list.size()) + " `weights` for " +
                         std::to_string(m.positions.size()) + " positions (one list a position)");
    MeshSkin out;
    std::vector<std::array<float, 4>> &weights = out.channels.weights;
    std::vector<std::array<u32, 4>> &vertex_bones = out.channels.bones;
    weights.assign(list.size(), {0, 0, 0, 0});
    vertex_bones.assign(list.size(), {0, 0, 0, 0});
    for (u32 v = 0; v < list.size(); ++v) {
        const ConfigValue &w = list.element(v);
        // A list of the wrong length starts as unread, which skips the loop below, so no element
        // past its end is asked for.
        bool read = w.size() == bones.size();
        // Four bones at most weigh a vertex. Without more nodes than that each node keeps its own
        // slot; otherwise the vertex's weighing nodes fill the slots in order.
        u32 used = 0;
        for (u32 k = 0; read && k < bones.size(); ++k) {
            const ConfigValue &n = w.element(k);
            read = (n.type() == ConfigValue::INTEGER || n.type() == ConfigValue::FLOAT) &&
                   number_of(n) >= 0 && std::isfinite(number_of(n));
            if (!read || (bones.size() > 4 && number_of(n) == 0)) continue;
            if (used == 4)
                f.fail(w, name + ": weight " + std::to_string(v + 1) +
                              " weighs more than four nodes (at most four numbers above 0)");
            // The bone is stored as its place in the skin's list, not in the graph. With six
            // nodes, [0, 0.5, 0, 0, 0.5, 0] gives bones {1, 4, 0, 0} and weights {0.5, 0.5, 0, 0};
            // with three, [0, 1, 0] keeps its zeros as bones {0, 1, 2, 0} and weights {0, 1, 0,
            // 0}. Weights are kept as written, not scaled to a sum of 1.
            vertex_bones[v][used] = k;
            weights[v][used++] = number_of(n);
        }
        if (!read)
            f.fail(w, name + ": weight " + std::to_string(v + 1) + " is not " + std::to_string(bones.size()) +
                          " numbers of 0 or more, one a node");
    }
    Bytes record;
    record.u32s({u32(node_ids.size())});
    for (u32 node : node_ids) {
        // Takes a vertex from the mesh node's space to the world, then into the bone's space, both
        // as the nodes stand in the source. The mesh comes first in the product, as a child's
        // local matrix does before its parent's world.
        const Matrix4x4 bind = math::multiply(nodes[mesh_node].world, math::inverse(nodes[node].world));
        record.raw(&bind, sizeof bind);
    }
    record.u32_list(node_ids);
    // A single bone set that maps each slot to itself (three nodes give 0, 1, 2), so the vertices'
    // bone numbers index the matrices and node ids above unchanged.
    std::vector<u32> set;
    for (u32 k = 0; k < node_ids.size(); ++k)
        set.push_back(k);
    record.u32s({1}).u32_list(set);
    out.record = record.data;
    return out;
}

} // namespace game_data
