#include "application/rendering/resource_generator/shadow_mapping/shadow_atlas_packing.h"
#include "foundation/collection/stable_sort.h"

#include <cstdint>

namespace tarrowen {

namespace resource_generator {

PackingTree::PackingTree(Allocator &allocator) : root(), nodes(allocator), out_of_nodes(false) {
    root.width = root.height = 1.0f;
    nodes.set_capacity(PACKING_NODE_CAPACITY);
}

PackingNode *new_packing_node(PackingTree &tree) {
    if (tree.nodes.size() >= PACKING_NODE_CAPACITY) {
        tree.out_of_nodes = true;
        return nullptr;
    }
    tree.nodes.push_back(PackingNode());
    return &tree.nodes[tree.nodes.size() - 1];
}

namespace {

// Splits a free leaf until a node of exactly that size is cut from it; null when it does not fit or
// the nodes run out.
PackingNode *place_in_leaf(PackingNode *node, float width, float height, PackingTree &tree) {
    for (;;) {
        // Written so that a NaN fails.
        if (!(node->width >= width) || !(node->height >= height) || node->full) return nullptr;
        if (node->width == width && node->height == height) return node;
        PackingNode *a = new_packing_node(tree);
        PackingNode *b = a ? new_packing_node(tree) : nullptr;
        if (!b) return nullptr;
        const float dw = node->width - width, dh = node->height - height;
        if (dw > dh) {
            *a = {nullptr, nullptr, node->x, node->y, width, node->height, 0};
            *b = {nullptr, nullptr, node->x + width, node->y, node->width - width, node->height, 0};
        } else {
            *a = {nullptr, nullptr, node->x, node->y, node->width, height, 0};
            *b = {nullptr, nullptr, node->x, node->y + height, node->width, node->height - height, 0};
        }
        node->first = a;
        node->second = b;
        node = a;
    }
}

} // namespace

PackingNode *insert_packing_node(PackingNode &start, float width, float height, PackingTree &tree) {
    // The second children are walked in a loop rather than by recursion, since the split tree is a
    // long chain of them. A failure marks every inner node of that chain full, as recursing did.
    PackingNode *node = &start;
    while (node->first) {
        if (!node->first->full)
            if (PackingNode *found = insert_packing_node(*node->first, width, height, tree)) return found;
        if (node->second->full) break;
        node = node->second;
    }
    PackingNode *found = node->first ? nullptr : place_in_leaf(node, width, height, tree);
    if (!found) {
        for (PackingNode *n = &start; n != node; n = n->second)
            n->full = 1;
        if (node->first) node->full = 1;
    }
    return found;
}

namespace {
float clamp_unit(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}
} // namespace

float screen_coverage(float min_x, float max_x, float min_y, float max_y) {
    return ((clamp_unit(max_x) - clamp_unit(min_x)) * 0.5f) *
           ((clamp_unit(max_y) - clamp_unit(min_y)) * 0.5f);
}

u32 coverage_level(float coverage) {
    if (coverage > 0.66f) return 0;
    if (coverage > 0.33f) return 1;
    return 2;
}

u32 level_resolution(u32 level, u32 min_resolution, u32 max_resolution) {
    const u32 r = max_resolution >> level;
    return r > min_resolution ? r : min_resolution;
}

u64 packing_key(u32 level, u32 light_index) {
    return (u64(3 - level) << 62) | light_index;
}

void sort_packing_keys(PackingKey *keys, u32 n) {
    stable_sort(keys, n, [](const PackingKey &a, const PackingKey &b) { return a.key > b.key; });
}

u64 fit_packing_budget(const PackingKey *keys, u32 n, u32 *resolution, u32 min_resolution, u64 area,
                       u64 budget) {
    while (area > budget) {
        bool changed = false;
        for (u32 i = n; i-- > 0;) {
            u32 &r = resolution[keys[i].request];
            const u64 old = r;
            if (r > min_resolution) {
                // Kept at the minimum so that every face stays within the configured range.
                r = (r >> 1) > min_resolution ? (r >> 1) : min_resolution;
                changed = true;
            } else {
                r = min_resolution;
            }
            area = area - old * old + u64(r) * r;
            if (area <= budget) break;
        }
        if (!changed) break;
    }
    return area;
}

} // namespace resource_generator

} // namespace tarrowen
