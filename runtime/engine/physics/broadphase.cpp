/*
 * Files spheres under hash-mapped grid cells, so that a query visits the cells near it and settles
 * each candidate by its 3D distance. An object sits in one bucket, that of the cell holding its
 * lower x and y corner, and remembers that cell so that it can be found again for a move or
 * removal. Ids and buckets are recycled through free lists, so an id is good until its removal and
 * may then name another object.
 */
#include "engine/physics/broadphase.h"

#include "foundation/collection/stable_sort.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/murmur_hash.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// The key is the two coordinates' own bytes, so different wrapped cells can't share a key.
u64 cell_key(const i32 cell[2]) {
    u64 k;
    memcpy(&k, cell, 8);
    return k;
}

// floor(v), with values beyond the i32 range (or not numbers) at its ends.
i64 grid_floor(float v) {
    // The i64 result lets callers subtract two ends of the range without overflow. A NaN fails
    // both comparisons and lands at the low end.
    const float f = std::floor(v);
    if (f >= 2147483520.0f) return 0x7FFFFFFF;
    return f > -2147483648.0f ? i64(f) : -2147483648ll;
}

i32 wrap(i64 v, i32 n) {
    // The remainder takes the sign of v, so negative cells need the correction: with n = 34, -1
    // becomes 33.
    const i64 m = v % n;
    return i32(m < 0 ? m + n : m);
}

// The newest freed slot, or a new one at the end of `used`.
template <typename T> u32 take_slot(Array<u32> &free, Array<T> &used) {
    if (free.empty()) {
        used.resize(used.size() + 1);
        return used.size() - 1;
    }
    const u32 slot = free.back();
    free.pop_back();
    return slot;
}

} // namespace

Broadphase::Broadphase(Allocator &a, float radius, u32 count)
    : cell_size(2 * radius), grid_size(1), objects(a), free_ids(a), buckets(a), free_buckets(a), cell_map(a),
      categories(a) {
    // The grid's side grows more slowly than the object count: 1000 objects give 100 to the power
    // 0.77, cut to 34 cells.
    const i32 n = i32(std::pow(float(count) * 0.1f, 0.77f));
    grid_size = n > 1 ? n : 1;
}

u64 Broadphase::add_category(const char *name) {
    const u64 key = murmur_hash_64(name, i32(strlen(name)), 0);
    // A known name keeps its mask even when no new category fits.
    const u32 at = categories.find(key);
    if (at != HASH_MAP_END) return categories.entries[at].value;
    if (categories.count >= 64) return 0;
    // The bit is taken before the insertion raises the count: the first name gets 1, the second 2,
    // the 64th the top bit.
    const u64 mask = u64(1) << categories.count;
    categories[key] = mask;
    return mask;
}

u64 Broadphase::category_mask(const char *name) const {
    const u32 at = categories.find(murmur_hash_64(name, i32(strlen(name)), 0));
    return at == HASH_MAP_END ? 0 : categories.entries[at].value;
}

void Broadphase::cell_of(const Vector3 &p, float radius, i32 out[2]) const {
    const float inverse = 1.0f / cell_size;
    // Filing by the lower corner means that a sphere no larger than the constructor's radius
    // reaches at most one cell further up. The query counts on this.
    out[0] = wrap(grid_floor((p.x - radius) * inverse), grid_size);
    out[1] = wrap(grid_floor((p.y - radius) * inverse), grid_size);
}

u32 Broadphase::bucket_of(const i32 cell[2]) {
    const u64 key = cell_key(cell);
    const u32 at = cell_map.find(key);
    if (at != HASH_MAP_END) return cell_map.entries[at].value;
    const u32 bucket = take_slot(free_buckets, buckets);
    cell_map[key] = bucket;
    return bucket;
}

u32 Broadphase::add(u64 handle, const Vector3 &position, float radius, u64 mask) {
    i32 cell[2];
    cell_of(position, radius, cell);
    const u32 bucket = bucket_of(cell);
    const u32 id = take_slot(free_ids, objects);
    // A zero handle is replaced by one made from the id, which is never zero: id 3 gives
    // 0x300000001.
    objects[id] = {position, radius, handle ? handle : (u64(id) << 32) | 1, mask, {cell[0], cell[1]}};
    buckets[bucket].push_back(id);
    return id;
}

// Takes the id out of its cell's bucket, keeping the others' order; an emptied bucket is freed.
void Broadphase::take_out(u32 id) {
    const u64 key = cell_key(objects[id].cell);
    const u32 at = cell_map.find(key);
    TW_ASSERT(at != HASH_MAP_END, "Broadphase object %u is in no cell", id);
    const u32 bucket = cell_map.entries[at].value;
    Array<u32> &ids = buckets[bucket];
    u32 i = 0;
    while (i < ids.size() && ids[i] != id)
        ++i;
    TW_ASSERT(i < ids.size(), "Broadphase object %u is not in its cell", id);
    ids.erase(&ids[i]);
    // Freeing a bucket just when it is empty lets bucket_of reuse it without clearing it.
    if (ids.empty()) {
        cell_map.remove(key);
        free_buckets.push_back(bucket);
    }
}

void Broadphase::move(u32 id, const Vector3 &position) {
    TW_ASSERT(id < objects.size(), "Broadphase object %u of %u", id, objects.size());
    BroadphaseObject &o = objects[id];
    i32 cell[2];
    cell_of(position, o.radius, cell);
    if (cell[0] != o.cell[0] || cell[1] != o.cell[1]) {
        const u32 bucket = bucket_of(cell);
        // take_out looks the object up by its stored cell, so the new cell must not be written
        // until it has returned. The new bucket is held as an index, which stays valid if the
        // bucket array grows.
        take_out(id);
        buckets[bucket].push_back(id);
        objects[id].cell[0] = cell[0];
        objects[id].cell[1] = cell[1];
    }
    objects[id].position = position;
}

void Broadphase::remove(u32 id) {
    TW_ASSERT(id < objects.size(), "Broadphase object %u of %u", id, objects.size());
    take_out(id);
    free_ids.push_back(id);
}

void Broadphase::query(const Vector3 &p, float r, Array<BroadphaseResult> &results, u64 mask) const {
    const float inverse = 1.0f / cell_size;
    const i64 x0 = grid_floor((p.x - r) * inverse), x1 = grid_floor((p.x + r) * inverse);
    const i64 y0 = grid_floor((p.y - r) * inverse), y1 = grid_floor((p.y + r) * inverse);
    // One extra column below x0 catches spheres whose corner lies a cell lower. With cells of 10,
    // x = 25 and r = 7 span cells 1 to 3, so 0 to 3 are visited. The cap at grid_size keeps a wide
    // query from wrapping onto a cell twice and reporting its objects twice.
    const i64 columns = x1 - x0 + 2 < grid_size ? x1 - x0 + 2 : grid_size;
    const i64 rows = y1 - y0 + 2 < grid_size ? y1 - y0 + 2 : grid_size;
    for (i64 i = 0; i < columns; ++i)
        for (i64 j = 0; j < rows; ++j) {
            const i32 cell[2] = {wrap(x0 - 1 + i, grid_size), wrap(y0 - 1 + j, grid_size)};
            const u32 at = cell_map.find(cell_key(cell));
            if (at == HASH_MAP_END) continue;
            for (u32 id : buckets[cell_map.entries[at].value]) {
                const BroadphaseObject &o = objects[id];
                if (!(o.category_mask & mask)) continue;
                const float dx = p.x - o.position.x, dy = p.y - o.position.y, dz = p.z - o.position.z;
                if (std::sqrt(dx * dx + dy * dy + dz * dz) < r + o.radius)
                    results.push_back({o.position, o.radius, o.handle});
            }
        }
}

void Broadphase::all(Array<BroadphaseResult> &results, u64 mask) {
    // With the free ids in ascending order, one index walks them in step with the objects: with 2
    // and 5 free out of six, the loop reports from 0, 1, 3 and 4. The sort also changes which id
    // the next add takes.
    stable_sort(free_ids.data(), free_ids.size(), [](u32 a, u32 b) { return a < b; });
    u32 next_free = 0;
    for (u32 id = 0; id < objects.size(); ++id) {
        if (next_free < free_ids.size() && free_ids[next_free] == id) {
            ++next_free;
            continue;
        }
        const BroadphaseObject &o = objects[id];
        if (o.category_mask & mask) results.push_back({o.position, o.radius, o.handle});
    }
}

} // namespace tarrowen
