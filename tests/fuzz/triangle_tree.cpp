// Reads arbitrary bytes as a geometry's triangle tree: a 4-byte head {u16 index count, u8 vertex
// count, u8 unused}, the 16-bit indices, then the tree. A tree the check passes must be walked by
// any query without reading outside it, and each entry it hands out must name a triangle whose
// indices lie below the vertex count.
#include "engine/geometry/mesh_geometry/triangle_tree.h"
#include "foundation/memory/memory_globals.h"

#include <cstring>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::mesh_geometry;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 4 || size > (1u << 16)) return 0;
    u16 index_count;
    memcpy(&index_count, data, 2);
    const u32 vertex_count = data[2];
    if (4 + 2ull * index_count > size) return 0;
    std::vector<u16> indices(index_count);
    if (index_count) memcpy(indices.data(), data + 4, 2ull * index_count);
    const size_t tree_size = size - 4 - 2ull * index_count;
    // Exactly the tree's bytes, 4-aligned, so that the sanitizer sees any read past them.
    std::vector<u32> tree((tree_size + 3) / 4);
    if (tree_size) memcpy(tree.data(), data + 4 + 2ull * index_count, tree_size);
    const TriangleTreeBounds bounds = {index_count, indices.data(), nullptr, vertex_count};
    if (check_triangle_tree(tree.data(), tree_size, bounds)) return 0;
    const float boxes[3][6] = {
        {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f}, {0, 0, 0, 1, 1, 1}, {2, 2, 2, 2, 2, 2}};
    Array<u32> out(memory_globals::default_allocator());
    for (const float *box : boxes) {
        out.clear();
        triangle_tree_query(out, tree.data(), box);
        for (u32 entry : out) {
            const u32 t = entry & TRIANGLE_INDEX_MASK;
            if (3ull * t + 2 >= index_count) __builtin_trap();
            for (u32 c = 0; c < 3; ++c)
                if (indices[3 * t + c] >= vertex_count) __builtin_trap();
        }
    }
    return 0;
}
