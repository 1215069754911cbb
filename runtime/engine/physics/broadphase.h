#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

struct BroadphaseObject {
    Vector3 position;
    float radius;
    u64 handle;
    u64 category_mask;
    i32 cell[2];
};

struct BroadphaseResult {
    Vector3 position;
    float radius;
    u64 handle;
};

// Spheres for gameplay queries in a wrapped 2D grid over x and y: cells grid_size apart coincide,
// so far-apart spheres may share a bucket and are told apart by the distance test.
struct Broadphase {
    Broadphase(Allocator &a, float radius, u32 count);

    // The category's mask, made when the name is new; 0 once 64 categories exist.
    u64 add_category(const char *name);
    // 0 for an unknown name.
    u64 category_mask(const char *name) const;

    u32 add(u64 handle, const Vector3 &position, float radius, u64 category_mask);
    void move(u32 id, const Vector3 &position);
    void remove(u32 id);
    // Appends the spheres touching the query sphere whose categories share a bit with the mask.
    void query(const Vector3 &position, float radius, Array<BroadphaseResult> &results, u64 mask) const;
    // Appends every live object sharing a bit with the mask, in id order.
    void all(Array<BroadphaseResult> &results, u64 mask);

    float cell_size;
    i32 grid_size;
    Array<BroadphaseObject> objects;
    Array<u32> free_ids;
    Array<Array<u32>> buckets;
    Array<u32> free_buckets;
    HashMap<u64, u32, Bytes64Hash> cell_map; // the cell's 8 bytes, x then y
    HashMap<u64, u64, Low32Hash> categories; // name hash -> mask bit

private:
    void cell_of(const Vector3 &p, float radius, i32 out[2]) const;
    u32 bucket_of(const i32 cell[2]);
    void take_out(u32 id);
};

} // namespace tarrowen
