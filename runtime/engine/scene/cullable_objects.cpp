/*
 * Stores objects' bounds in two homes, a column set for culling and a plain list, and moves
 * objects between them. A handle finds its object through its slot, which names the home and the
 * position there. Both homes fill a hole with their last entry, so each removal must also correct
 * the slot of the object that moved. The functions for the culled set alone leave slots untouched;
 * add, remove and set_culled do that bookkeeping. Sphere and world box are derived from local box
 * and matrix whenever a row is pushed or its pose is set.
 */
#include "engine/scene/cullable_objects.h"

#include "engine/scene/culling.h"
#include "engine/scene/render_scene_graph.h"
#include "foundation/collection/bit_array.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// Copies the bits without converting the value, so floats can travel in the same u32 row as the
// ids and come back unchanged through float_of.
u32 bits_of(float f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

float float_of(u32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Rounds up to a multiple of four: 0 stays 0, 5 becomes 8 and 8 stays 8.
u32 round_up4(u32 n) {
    return (n + 3) & ~3u;
}

} // namespace

// The columns allocate through simd, which in turn allocates from this object, so simd has to be
// built before them.
CullableObjects::CullableObjects(Allocator &backing)
    : ChildAllocator("CullableObjects", backing), simd("simd allocator", *this, 16),
      floats(ColumnArrays<float, FLOAT_COLUMNS>::make(simd)),
      uints(ColumnArrays<u32, COLUMNS - FLOAT_COLUMNS>::make(simd)), count(0), version(0), unculled(*this),
      slots(*this), groups(*this) {}

CullableObjects::~CullableObjects() {
    // The arrays go back through the simd allocator before it goes.
    for (u32 c = 0; c < FLOAT_COLUMNS; ++c)
        floats[c].set_capacity(0);
    for (u32 c = 0; c < COLUMNS - FLOAT_COLUMNS; ++c)
        uints[c].set_capacity(0);
    unculled.set_capacity(0);
    slots.set_capacity(0);
    groups.set_capacity(0);
}

// Handles index the slot table directly, so it grows to the highest handle seen rather than to the
// number of objects.
void CullableObjects::add(const CullableRecord &record, u32 node, u32 group) {
    const u32 handle = record.handle;
    if (slots.size() < handle + 1) slots.resize(handle + 1);
    // Written before push_record, while count is still the position the new row will take.
    slots[handle] = {count, node, group, 1};
    push_record(record);
    if (groups.size() < group + 1) groups.resize(group + 1);
    groups[group].push_back(handle);
}

void CullableObjects::remove(u32 handle) {
    CullableSlot &s = slots[handle];
    if (s.culled) {
        swap_remove(s.index);
        // The last row has moved into the hole, and its HANDLE column tells whose slot to correct.
        // With five objects, removing position 1 moves row 4 there. If the removed row was the
        // last, index equals the new count and nothing moved.
        if (s.index < count) slots[words(HANDLE)[s.index]].index = s.index;
    } else {
        swap_remove_unculled(s.index);
    }
    // The order within a group isn't kept. The slot itself stays in the table with its old values,
    // so the handle must not be used again before another add.
    if (s.group < groups.size()) {
        Array<u32> &g = groups[s.group];
        for (u32 i = 0; i < g.size(); ++i) {
            if (g[i] != handle) continue;
            g[i] = g.back();
            g.pop_back();
            break;
        }
    }
}

// The list must not be empty, or size() - 1 would wrap around.
void CullableObjects::swap_remove_unculled(u32 index) {
    const u32 last = unculled.size() - 1;
    if (index != last) {
        unculled[index] = unculled[last];
        slots[unculled[index].handle].index = index;
    }
    unculled.pop_back();
}

void CullableObjects::set_culled(u32 handle, bool culled) {
    CullableSlot &s = slots[handle];
    if (bool(s.culled) == culled) return;
    // Taken as a copy, since the entry it comes from is overwritten by the removal below.
    CullableRecord record = s.culled ? get_record(s.index) : unculled[s.index];
    s.culled = culled ? 1 : 0;
    // The flags byte sits in the top bits of class_word, so flag 1 becomes 0x01000000.
    if (culled)
        record.class_word |= CULLABLE_IN_CULLED_SET << 24;
    else
        record.class_word &= ~(CULLABLE_IN_CULLED_SET << 24);
    // The slot's index is replaced only at the end of each branch, once the entry at the old
    // position has been removed.
    const u32 from = s.index;
    if (culled) {
        push_record(record);
        swap_remove_unculled(from);
        s.index = count - 1;
    } else {
        unculled.push_back(record);
        swap_remove(from);
        if (from < count) slots[words(HANDLE)[from]].index = from;
        s.index = unculled.size() - 1;
    }
}

// The flags live in a column of their own for culled objects and in the top byte of class_word for
// the others. Bit 4 is stored as 4 in the first and as 0x04000000 in the second.
void CullableObjects::set_flags(u32 handle, u32 bits, bool on) {
    const CullableSlot &s = slots[handle];
    if (s.culled) {
        u32 &f = words(FLAGS)[s.index];
        f = on ? (f | (bits & 0xFF)) : (f & ~bits);
    } else {
        u32 &w = unculled[s.index].class_word;
        const u32 shifted = (bits & 0xFF) << 24;
        w = on ? (w | shifted) : (w & ~shifted);
    }
}

void CullableObjects::update_poses(u32 group, const RenderSceneGraph &scene_graph, bool normalise) {
    if (group >= groups.size()) return;
    const BitArray &changed = scene_graph.changed;
    // Bit 0 covers the graph as a whole: when it is clear, no node is looked at.
    if (changed.bit_count == 0 || (changed.words[0] & 1) == 0) return;
    const Array<u32> &handles = groups[group];
    for (u32 h : handles) {
        const CullableSlot &s = slots[h];
        // Node n has bit n + 1, because bit 0 is taken. Node 31 therefore uses bit 32, the lowest
        // bit of word 1.
        const u32 bit = s.node + 1;
        if (bit >= changed.bit_count || s.node >= scene_graph.world.size()) continue;
        if ((changed.words[bit / 32] & (1u << (bit % 32))) == 0) continue;
        Matrix4x4 m = scene_graph.world[s.node];
        // Removes scale from the three axis rows and leaves the translation row alone: (0, 2, 0)
        // becomes (0, 1, 0). A row shorter than 0.0001 turns to zero instead of being divided by a
        // tiny length.
        if (normalise) {
            for (u32 r = 0; r < 3; ++r) {
                float *row = m.m[r];
                const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
                for (u32 k = 0; k < 3; ++k)
                    row[k] = length < 0.0001f ? 0.0f : row[k] / length;
            }
        }
        // A culled row gets its sphere and world box recomputed. An unculled record takes only the
        // matrix, so its world box can lag behind until push derives it again on the return to the
        // culled set.
        if (s.culled)
            set_pose(s.index, m);
        else
            unculled[s.index].world = m;
    }
}

void CullableObjects::push_record(const CullableRecord &r) {
    u32 v[COLUMNS] = {};
    const float local[6] = {r.local_min.x, r.local_min.y, r.local_min.z,
                            r.local_max.x, r.local_max.y, r.local_max.z};
    const float world[6] = {r.world_min.x, r.world_min.y, r.world_min.z,
                            r.world_max.x, r.world_max.y, r.world_max.z};
    for (u32 i = 0; i < 6; ++i) {
        v[LOCAL_MIN_X + i] = bits_of(local[i]);
        v[WORLD_MIN_X + i] = bits_of(world[i]);
    }
    for (u32 i = 0; i < 16; ++i)
        v[MATRIX + i] = bits_of(r.world.m[i / 4][i % 4]);
    // Splits class_word into two columns, which get_record joins again: 0x05000012 gives class
    // 0x12 and flags 5.
    v[RENDER_CLASS] = r.class_word & 0xFFFFFF;
    v[HANDLE] = r.handle;
    v[FLAGS] = r.class_word >> 24;
    v[OCCLUSION_ID] = r.occlusion_id;
    push(v);
}

// The row is gathered in full before push, which may reallocate the columns. The handle comes
// along, but no slot is made for the copy.
void CullableObjects::push_copy(const CullableObjects &other, u32 index) {
    u32 v[COLUMNS];
    for (u32 c = 0; c < FLOAT_COLUMNS; ++c)
        v[c] = bits_of(other.column(c)[index]);
    for (u32 c = FLOAT_COLUMNS; c < COLUMNS; ++c)
        v[c] = other.words(c)[index];
    push(v);
}

void CullableObjects::grow_by_four() {
    const u32 n = size() + 4;
    for (u32 c = 0; c < FLOAT_COLUMNS; ++c) {
        floats[c].resize(n);
        // Clears the four new entries of 4 bytes each, 16 bytes in all; older rows keep their
        // values.
        memset(floats[c].data() + n - 4, 0, 16);
    }
    for (u32 c = 0; c < COLUMNS - FLOAT_COLUMNS; ++c) {
        uints[c].resize(n);
        memset(uints[c].data() + n - 4, 0, 16);
    }
}

void CullableObjects::push(const u32 values[COLUMNS]) {
    if (count + 1 > size()) grow_by_four();
    const u32 i = count;
    // Stops after column 27. Columns 28 to 31 hold the sphere, which is computed below along with
    // the world box, so world bounds passed in by the caller are replaced.
    for (u32 c = 0; c < MATRIX + 16; ++c)
        floats[c][i] = float_of(values[c]);
    for (u32 c = FLOAT_COLUMNS; c < COLUMNS; ++c)
        words(c)[i] = values[c];
    compute_bounding_sphere(i);
    compute_world_bounds(i);
    ++count;
    ++version;
}

// Needs index below count. The rows are exchanged, so the removed one remains readable at position
// count until something overwrites it. Callers that use slots must correct the moved object's slot
// themselves.
void CullableObjects::swap_remove(u32 index) {
    --count;
    ++version;
    for (u32 c = 0; c < FLOAT_COLUMNS; ++c) {
        float *f = column(c);
        const float t = f[index];
        f[index] = f[count];
        f[count] = t;
    }
    for (u32 c = FLOAT_COLUMNS; c < COLUMNS; ++c) {
        u32 *w = words(c);
        const u32 t = w[index];
        w[index] = w[count];
        w[count] = t;
    }
}

void CullableObjects::set_pose(u32 index, const Matrix4x4 &matrix) {
    for (u32 i = 0; i < 16; ++i)
        column(MATRIX + i)[index] = matrix.m[i / 4][i % 4];
    compute_bounding_sphere(index);
    compute_world_bounds(index);
}

CullableRecord CullableObjects::get_record(u32 index) const {
    CullableRecord r;
    for (u32 i = 0; i < 16; ++i)
        r.world.m[i / 4][i % 4] = column(MATRIX + i)[index];
    auto corner = [&](u32 first) {
        return Vector4{column(first)[index], column(first + 1)[index], column(first + 2)[index], 1.0f};
    };
    r.local_min = corner(LOCAL_MIN_X);
    r.local_max = corner(LOCAL_MAX_X);
    r.world_min = corner(WORLD_MIN_X);
    r.world_max = corner(WORLD_MAX_X);
    r.handle = words(HANDLE)[index];
    r.occlusion_id = words(OCCLUSION_ID)[index];
    r.class_word = (words(RENDER_CLASS)[index] & 0xFFFFFF) | ((words(FLAGS)[index] & 0xFF) << 24);
    return r;
}

// Sets the size of the arrays and raises no count. Rows from n up to the next multiple of four are
// padding: resize(5) makes 8 rows and fills rows 5 to 7.
void CullableObjects::resize(u32 n) {
    const u32 rounded = round_up4(n);
    for (u32 c = 0; c < FLOAT_COLUMNS; ++c) {
        floats[c].resize(rounded);
        for (u32 i = n; i < rounded; ++i)
            floats[c][i] = 0.0f;
    }
    for (u32 c = FLOAT_COLUMNS; c < COLUMNS; ++c) {
        // Padding flags are 0 so that such a row never carries CULLABLE_ALWAYS_VISIBLE; the other
        // u32 columns get all ones.
        const u32 pad = (c == FLAGS) ? 0u : 0xFFFFFFFFu;
        uints[c - FLOAT_COLUMNS].resize(rounded);
        for (u32 i = n; i < rounded; ++i)
            words(c)[i] = pad;
    }
    if (count > rounded) count = rounded;
}

// The centre is the local box's centre taken through the matrix, and the radius is the length of
// its half diagonal after the same transform without translation. A box from -1 to 1 under the
// identity gives radius sqrt(3), about 1.73.
void CullableObjects::compute_bounding_sphere(u32 i) {
    const float *m[16];
    for (u32 k = 0; k < 16; ++k)
        m[k] = column(MATRIX + k) + i;
    float c[3], h[3];
    for (u32 a = 0; a < 3; ++a) {
        const float lo = column(LOCAL_MIN_X + a)[i], hi = column(LOCAL_MAX_X + a)[i];
        c[a] = (lo + hi) * 0.5f;
        h[a] = (hi - lo) * 0.5f;
    }
    float d[3];
    for (u32 a = 0; a < 3; ++a) {
        column(SPHERE_X + a)[i] = c[0] * *m[a] + c[1] * *m[4 + a] + c[2] * *m[8 + a] + *m[12 + a];
        d[a] = h[0] * *m[a] + h[1] * *m[4 + a] + h[2] * *m[8 + a];
    }
    column(SPHERE_RADIUS)[i] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void CullableObjects::compute_world_bounds(u32 i) {
    // The limits start inverted, so the first corner replaces both.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (u32 corner = 0; corner < 8; ++corner) {
        float p[3];
        // Bit a of the corner number picks the maximum on axis a: corner 5, binary 101, takes max
        // x, min y and max z.
        for (u32 a = 0; a < 3; ++a)
            p[a] = column((corner >> a) & 1 ? LOCAL_MAX_X + a : LOCAL_MIN_X + a)[i];
        for (u32 a = 0; a < 3; ++a) {
            const float v = p[0] * column(MATRIX + a)[i] + p[1] * column(MATRIX + 4 + a)[i] +
                            p[2] * column(MATRIX + 8 + a)[i] + column(MATRIX + 12 + a)[i];
            if (v < lo[a]) lo[a] = v;
            if (v > hi[a]) hi[a] = v;
        }
    }
    for (u32 a = 0; a < 3; ++a) {
        column(WORLD_MIN_X + a)[i] = lo[a];
        column(WORLD_MAX_X + a)[i] = hi[a];
    }
}

// The mask goes by list position, the flags by object. With indices {2, 5, 7}, mask {1, 0, 0} and
// object 7 always visible, the list becomes {2, 7}. Writing in place works because kept never
// passes i. Without use_indices the list's positions are the objects themselves and the old
// indices aren't read.
void CullableObjects::compact_visible(CullingList &list, bool use_indices) {
    if (!list.objects || list.count == 0) return;
    const u32 *flags = list.objects->words(FLAGS);
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i) {
        const u32 object = use_indices ? list.indices[i] : i;
        if (list.mask[i] != 0 || (flags[object] & CULLABLE_ALWAYS_VISIBLE)) list.indices[kept++] = object;
    }
    // Fills the last group of four with index 0, so that reading whole groups meets no leftover
    // indices; count still gives the real number.
    for (u32 i = kept; i < round_up4(kept); ++i)
        list.indices[i] = 0;
    list.count = kept;
}

// Rectangles are stored by list position, not by object, so each must move with its index or it
// would end up with another object. Only the indices get a padded tail.
void CullableObjects::compact_visible_with_rects(CullingList &list) {
    if (!list.objects || list.count == 0) return;
    const u32 *flags = list.objects->words(FLAGS);
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i) {
        const u32 object = list.indices[i];
        if (list.mask[i] == 0 && (flags[object] & CULLABLE_ALWAYS_VISIBLE) == 0) continue;
        list.indices[kept] = object;
        list.rect_min_x[kept] = list.rect_min_x[i];
        list.rect_min_y[kept] = list.rect_min_y[i];
        list.rect_max_x[kept] = list.rect_max_x[i];
        list.rect_max_y[kept] = list.rect_max_y[i];
        ++kept;
    }
    for (u32 i = kept; i < round_up4(kept); ++i)
        list.indices[i] = 0;
    list.count = kept;
}

} // namespace tarrowen
