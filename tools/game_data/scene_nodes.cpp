#include "game_data/scene_nodes.h"

#include "foundation/utility/math_helpers.h"
#include "game_data/game_sources.h"
#include "game_data/name_ids.h"
#include "game_data/scene_writer.h"

namespace game_data {

using namespace tarrowen;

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
            const std::string parent = f.text(o, "parent", node, "\"<node name>\"");
            size_t p = 0;
            while (p < nodes.size() && nodes[p].name != parent)
                ++p;
            if (p == nodes.size())
                f.fail(o.get("parent"), node + " names parent " + quoted(parent) +
                                            ", which no node before it is (parents come first)");
            n.parent = u16(p);
            n.world = math::multiply(local, nodes[p].world);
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

std::vector<u8> graph_record(const std::vector<Node> &nodes) {
    enum : u16 { ROOT = 0, CHILD = 1 };
    test::Bytes b;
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

} // namespace game_data
