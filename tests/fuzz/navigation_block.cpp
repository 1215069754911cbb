// Checks arbitrary bytes as an engine navigation data block; a block the check accepts must be
// safe for every query and for a merge: no read past the data, no endless tree walk, no leak.
#include "engine/physics/navigation_mesh.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"

#include <cstring>
#include <vector>

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::vector<u32> block((size + 3) / 4 + 1, 0);
    memcpy(block.data(), data, size);
    if (navigation::check_block(block.data(), size)) return 0;
    test::BoundedAllocator a(1u << 24);
    {
        const Matrix4x4 identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        navigation::Mesh mesh(a, identity, block.data());
        const u32 polygons = mesh.header().polygon_count;
        mesh.bounds();
        for (const Vector3 &p : {Vector3{0, 0, 0}, Vector3{0.5f, 0.5f, 0}, Vector3{-3, 7, 1}}) {
            mesh.find_polygon(p);
            mesh.find_nearest_polygon(p);
        }
        if (polygons) {
            Vector3 p = mesh.polygon_centre(polygons - 1), n;
            u32 at = 0;
            mesh.update_polygon(p, n, at);
            mesh.project_to_polygon(p, at);
            Array<u32> path(a);
            mesh.search(0, {0, 0, 0}, polygons - 1, p, {1.1f, 64, 1e30f}, path);
            std::vector<u16> walk(path.begin(), path.end()), ends(walk.size() + 1), starts(walk.size() + 1);
            mesh.funnel_portals(u32(walk.size()), walk.data(), ends.data(), starts.data());
        }
        // The tree builder is quadratic: merge only small blocks.
        if (polygons <= 64) {
            const void *sources[2] = {block.data(), block.data()};
            const Matrix4x4 poses[2] = {identity, identity};
            void *merged = navigation::Mesh::merge(a, 2, sources, poses, 0.25f);
            if (merged) {
                const u32 *w = static_cast<const u32 *>(merged);
                if (navigation::check_block(merged, navigation::block_size(w[0], w[1], w[2])))
                    __builtin_trap();
                a.deallocate(merged);
            }
        }
    }
    if (a.live != 0) __builtin_trap();
    return 0;
}
