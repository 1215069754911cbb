/*
 * Finds which cells of a view-space cluster grid each light reaches and packs the result into
 * per-cluster records. A light's bounding sphere becomes a screen rectangle and depth range, then
 * an index range, which the omni and spot paths refine with plane, disc or cone tests. Hits go
 * through enter(), which gathers a light's clusters into one masked entry per block.
 * emit_cluster_lists() then turns the four groups' lists into offsets, counts and an index. Planes
 * must be built and lists reset for the same grid before lights are assigned.
 */
#include "application/rendering/resource_generator/light_clusters.h"

#include "engine/scene/light.h"
#include "foundation/utility/vector3_ops.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tarrowen {

namespace resource_generator {

namespace light_cluster_math {

using vector3::add;
using vector3::cross;
using vector3::dot;
using vector3::scale;
using vector3::subtract;
float length(const Vector3 &a) {
    return sqrtf(dot(a, a));
}
// Near-zero vectors become zero instead of being divided by their length; cone_below_plane relies
// on this when the cone's axis is parallel to the plane normal.
Vector3 unit_or_zero(const Vector3 &a) {
    const float l = length(a);
    return l < 0.0001f ? Vector3{0.0f, 0.0f, 0.0f} : scale(a, 1.0f / l);
}
Vector4 plane(const Vector3 &normal, float w) {
    const Vector3 n = unit_or_zero(normal);
    return {n.x, n.y, n.z, w};
}
Vector3 normal_of(const Vector4 &p) {
    return {p.x, p.y, p.z};
}

// Conversions of values that may be far outside the grid: clamped before they become integers.
i32 truncated(float v) {
    // Converting a float outside the integer's range is undefined, and 1e9 fits in an i32. A NaN
    // becomes -1e9, since fmaxf returns its other operand.
    return i32(fminf(fmaxf(v, -1.0e9f), 1.0e9f));
}
i32 ceiled(float v) {
    return truncated(ceilf(v));
}
i32 clamped(i32 v, u32 hi) {
    return v < 0 ? 0 : (v > i32(hi) ? i32(hi) : v);
}

// Narrows [lo, hi] of one screen axis by the sphere's tangent planes through the eye.
void narrow_axis(float a, float d, float r, float scale, float &lo, float &hi) {
    // The discriminant equals d² (a² + d² - r²), so it is positive only while the eye is outside
    // the sphere. From inside there is no tangent, and the interval is merely clamped.
    const float a2d2 = a * a + d * d;
    const float discriminant = r * r * a * a - a2d2 * (r * r - d * d);
    if (discriminant > 0.0f && a2d2 > 0.0f) {
        const float root = sqrtf(discriminant);
        for (const float sign : {1.0f, -1.0f}) {
            // (t, u) is the unit normal of a plane through the eye at distance r from the centre:
            // t a + u d = r. With a = 0, d = 5, r = 3, root is 20, t is ±0.8 and u is 0.6, so at
            // scale 1 the bounds are -0.75 and 0.75.
            const float t = (r * a + sign * root) / a2d2;
            if (t == 0.0f || d == 0.0f) continue;
            const float u = (r - t * a) / d;
            // p is the depth of the tangent point; a tangent that touches the sphere behind the
            // eye gives no screen bound.
            const float p = (a2d2 - r * r) / (d - (u / t) * a);
            if (!(p > 0.0f)) continue;
            const float bound = -u * scale / t;
            if (t > 0.0f)
                lo = fmaxf(lo, bound);
            else
                hi = fminf(hi, bound);
        }
    }
    // A sphere wholly off one side collapses to lo = hi = -1 or 1, an empty range at the grid's
    // edge that worth_entering turns away.
    lo = fminf(fmaxf(lo, -1.0f), 1.0f);
    hi = fminf(fmaxf(hi, -1.0f), 1.0f);
}

float plane_distance(const Vector4 &p, const Vector3 &q) {
    return p.x * q.x + p.y * q.y + p.z * q.z + p.w;
}

// Working state for one light. The table maps a block to the light's slot there, or NO_BLOCK_ENTRY
// before its first cluster, so a light takes at most one entry per block.
struct Entering {
    const LightClusterQuery &query;
    ClusterBlockLists &lists;
    u8 *table;
    u32 entered;
};

void enter(Entering &e, u32 x, u32 y, u32 z) {
    const LightClusterQuery &q = e.query;
    // On a 40 x 8 grid, cluster (18, 5, 1) lies in block (1 * 2 + 1) * 3 + 1 = 10, at bit (5 % 4)
    // * 16 + 18 % 16 = 18.
    const u32 b = cluster_block(x, y, z, q.width, q.height);
    const u64 bit = u64(1) << cluster_bit(x, y);
    u8 &slot = e.table[b];
    if (slot == NO_BLOCK_ENTRY) {
        const u8 count = e.lists.counts[b];
        // A full block cannot take another light: it is left out of this block, and the count
        // stays what is written.
        if (count >= CLUSTER_BLOCK_ENTRIES) {
            // The table slot stays unset, so the light's further clusters in this block end here
            // too and are not counted as entered.
            e.lists.overflowed = true;
            return;
        }
        slot = count;
        // Assigned rather than or-ed, because reset() clears only the counts and the slot may
        // still hold an old mask.
        e.lists.masks[b * CLUSTER_BLOCK_ENTRIES + count] = bit;
        e.lists.light_indices[b * CLUSTER_BLOCK_ENTRIES + count] = q.light_index;
        e.lists.counts[b] = u8(count + 1);
    } else {
        e.lists.masks[b * CLUSTER_BLOCK_ENTRIES + slot] |= bit;
    }
    ++e.entered;
}

// Rejects ranges with both ends at 0 or both at the far edge. The {1, 1, 0, 0, 1, 1} rectangle of
// a sphere before the near plane yields x_begin = x_end = width and is dropped here too.
bool worth_entering(const ClusterRange &r, const LightClusterQuery &q) {
    const bool x = !(r.x_begin == 0 && r.x_end == 0) && (r.x_begin < i32(q.width) || r.x_end < i32(q.width));
    const bool y =
        !(r.y_begin == 0 && r.y_end == 0) && (r.y_begin < i32(q.height) || r.y_end < i32(q.height));
    return x && y;
}

u32 block_count(const LightClusterQuery &q) {
    return cluster_blocks_x(q.width) * cluster_blocks_y(q.height) * q.layers;
}

// Keeping w is enough for column and row planes, which pass through the eye and have w = 0; depth
// planes carry an offset and need reversed_all.
Vector4 reversed_side(const Vector4 &p) {
    return {-p.x, -p.y, -p.z, p.w};
}
Vector4 reversed_all(const Vector4 &p) {
    return {-p.x, -p.y, -p.z, -p.w};
}

// Narrows [begin, end) of one axis to the cells the cone reaches, by the boundary planes.
void narrow_by_cone(const ClusterCone &cone, const Array<Vector4> &planes, bool reverse_w, i32 &begin,
                    i32 &end) {
    // Plane i is the lower boundary of cell i and faces higher indices; there is one more plane
    // than cells, so i = end is a valid index. The first plane with part of the cone behind it
    // means the cone starts in cell i - 1.
    i32 first = end;
    for (i32 i = begin; i <= end; ++i)
        if (cone_below_plane(cone, planes[u32(i)])) {
            first = i - 1 > 0 ? i - 1 : 0;
            break;
        }
    // The same search from the top with flipped planes. If plane 4 is the first hit upwards and
    // plane 5 the first downwards in a range 2 to 6, the result is [3, 6).
    i32 last = first;
    for (i32 i = end; i >= first; --i) {
        const Vector4 p = reverse_w ? reversed_all(planes[u32(i)]) : reversed_side(planes[u32(i)]);
        if (cone_below_plane(cone, p)) {
            last = i + 1 < end ? i + 1 : end;
            break;
        }
    }
    begin = first;
    end = last;
}

} // namespace light_cluster_math

void ClusterBlockLists::reset(u32 blocks) {
    light_indices.resize(blocks * CLUSTER_BLOCK_ENTRIES);
    masks.resize(blocks * CLUSTER_BLOCK_ENTRIES);
    counts.resize(blocks);
    if (blocks) memset(counts.data(), 0, blocks);
    overflowed = false;
}

void ClusterPlanes::build(u32 w, u32 h, u32 l, float max_depth, const ClusterProjection &p) {
    using namespace light_cluster_math;
    columns.resize(w + 1);
    rows.resize(h + 1);
    depths.resize(l + 1);
    for (u32 i = 0; i <= w; ++i) {
        const float sx = -1.0f + 2.0f * float(i) / float(w);
        columns[i] = plane({1.0f, -sx / p.m00, 0.0f}, 0.0f);
    }
    for (u32 j = 0; j <= h; ++j) {
        const float sy = 1.0f - 2.0f * float(j) / float(h);
        rows[j] = plane({0.0f, sy / p.m21, -1.0f}, 0.0f);
    }
    // Has to equal the slice thickness that cluster_range and assign_spot_light derive from
    // cluster_max_depth and layers, or slices and planes would no longer line up.
    const float step = max_depth / float(l);
    for (u32 k = 0; k <= l; ++k)
        depths[k] = {0.0f, 1.0f, 0.0f, -(p.near_distance + float(k) * step)};
}

ClusterScreenRect sphere_screen_rect(const Vector3 &c, float r, const ClusterProjection &projection) {
    using namespace light_cluster_math;
    if (c.y + r < projection.near_distance) return {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    float x0 = -1.0f, x1 = 1.0f, y0 = -1.0f, y1 = 1.0f;
    narrow_axis(c.x, c.y, r, projection.m00, x0, x1);
    // View z points up while screen y runs from the top, hence the negated offset.
    narrow_axis(-c.z, c.y, r, projection.m21, y0, y1);
    return {(x0 + 1.0f) * 0.5f, (y0 + 1.0f) * 0.5f, (x1 - x0) * 0.5f, (y1 - y0) * 0.5f, c.y - r, c.y + r};
}

ClusterRange cluster_range(const LightClusterQuery &q) {
    using namespace light_cluster_math;
    const ClusterScreenRect &r = q.rect;
    const float n = q.projection.near_distance;
    const float s = q.cluster_max_depth / float(q.layers);
    const float w = float(q.width), h = float(q.height);
    ClusterRange out;
    // Begins round down and ends round up, so partly covered cells stay in the half-open range: at
    // width 16, x = 0.125 with width 0.75 gives [2, 14).
    out.x_begin = clamped(truncated(r.x * w), q.width);
    out.x_end = clamped(ceiled((r.x + r.width) * w), q.width);
    out.y_begin = clamped(truncated(r.y * h), q.height);
    out.y_end = clamped(ceiled((r.y + r.height) * h), q.height);
    out.slice_begin = clamped(truncated((r.depth_min - n) / s), q.layers);
    out.slice_end = clamped(ceiled((r.depth_max - n) / s), q.layers);
    // Left unclamped, so for a centre far outside the grid no slice matches and assign_omni_light
    // cuts the sphere at a boundary plane in each one.
    out.centre_slice = truncated(((r.depth_min + r.depth_max) * 0.5f - n) / s);
    out.centre_row = truncated((r.y + r.height * 0.5f) * h);
    return out;
}

u32 assign_omni_light(const LightClusterQuery &q, ClusterBlockLists &lists, u8 *block_table) {
    using namespace light_cluster_math;
    const ClusterRange range = cluster_range(q);
    if (!worth_entering(range, q)) return 0;
    // The table holds slots of one light only, so it is cleared for each light that gets this far.
    memset(block_table, NO_BLOCK_ENTRY, block_count(q));
    Entering e = {q, lists, block_table, 0};
    const ClusterPlanes &planes = *q.planes;
    const float big_r = q.light->falloff_end;
    const Vector3 p = q.position;
    for (i32 z = range.slice_begin; z < range.slice_end; ++z) {
        // The centre slice is tested with the full sphere, other slices with the disc that their
        // boundary plane nearest the centre cuts from it.
        float depth = p.y, radius = big_r;
        if (z != range.centre_slice) {
            const Vector4 d =
                z < range.centre_slice ? planes.depths[u32(z + 1)] : reversed_all(planes.depths[u32(z)]);
            const float delta = d.y * p.y + d.w;
            if (fabsf(delta) >= big_r) continue;
            // A centre at depth 10 with radius 5 and a plane at depth 7 gives delta 3: a disc of
            // radius 4 at depth 7.
            radius = sqrtf(big_r * big_r - delta * delta);
            depth = p.y - d.y * delta;
        }
        for (i32 y = range.y_begin; y < range.y_end; ++y) {
            float row_depth = depth, row_radius = radius;
            if (y != range.centre_row) {
                const Vector4 rp =
                    y < range.centre_row ? planes.rows[u32(y + 1)] : reversed_side(planes.rows[u32(y)]);
                // In the centre slice the row plane cuts the sphere itself, so the circle's centre
                // moves to the foot of the perpendicular and the depth shifts with it.
                if (z == range.centre_slice) {
                    const float delta = depth * rp.y + p.z * rp.z;
                    if (fabsf(delta) >= radius) continue;
                    row_radius = sqrtf(radius * radius - delta * delta);
                    row_depth = depth - delta * rp.y;
                } else {
                    if (rp.z == 0.0f) continue;
                    // Here the disc lies at one fixed depth and the row plane crosses it in a
                    // horizontal line. t is the centre's height above that line, and the new
                    // radius is half the chord.
                    const float t = p.z + depth * rp.y / rp.z;
                    if (!(radius * radius - t * t > 0.0f)) continue;
                    row_radius = sqrtf(radius * radius - t * t);
                }
            }
            const auto column_distance = [&](i32 i) {
                const Vector4 &c = planes.columns[u32(i)];
                return c.x * p.x + c.y * row_depth;
            };
            i32 x = range.x_begin;
            // Drops cell x while the circle lies wholly right of its right boundary; the loop
            // below does the same from the other end. Merely touching a boundary counts as
            // outside.
            while (x + 1 <= range.x_end && row_radius <= column_distance(x + 1))
                ++x;
            i32 k = range.x_end;
            while (k - 1 >= x && row_radius <= -column_distance(k - 1))
                --k;
            for (i32 c = x; c < k; ++c)
                enter(e, u32(c), u32(y), u32(z));
        }
    }
    return e.entered;
}

u32 assign_spot_light(const LightClusterQuery &q, const Vector3 &direction, ClusterBlockLists &lists,
                      u8 *block_table) {
    using namespace light_cluster_math;
    ClusterRange range = cluster_range(q);
    if (!worth_entering(range, q)) return 0;
    memset(block_table, NO_BLOCK_ENTRY, block_count(q));
    Entering e = {q, lists, block_table, 0};
    const ClusterPlanes &planes = *q.planes;
    const float half = q.light->spot_angle_end * 0.5f;
    const float sin_half = sinf(half), cos_half = cosf(half);
    const ClusterCone cone = {q.position, direction, q.light->falloff_end, tanf(half) * q.light->falloff_end};
    // Cuts each axis to the cells between the planes the cone crosses before the costlier test per
    // cluster.
    narrow_by_cone(cone, planes.columns, false, range.x_begin, range.x_end);
    narrow_by_cone(cone, planes.depths, true, range.slice_begin, range.slice_end);
    narrow_by_cone(cone, planes.rows, false, range.y_begin, range.y_end);

    const ClusterProjection &pr = q.projection;
    const float s = q.cluster_max_depth / float(q.layers);
    const float w = float(q.width), h = float(q.height);
    for (i32 z = range.slice_begin; z < range.slice_end; ++z) {
        const float dn = pr.near_distance + float(z) * s, df = pr.near_distance + float(z + 1) * s;
        for (i32 y = range.y_begin; y < range.y_end; ++y) {
            const float v0 = 1.0f - 2.0f * float(y) / h, v1 = 1.0f - 2.0f * float(y + 1) / h;
            for (i32 x = range.x_begin; x < range.x_end; ++x) {
                const float u0 = 2.0f * float(x) / w - 1.0f, u1 = 2.0f * float(x + 1) / w - 1.0f;
                // The corners' mean and the farthest corner; one square root per cluster.
                Vector3 corners[8];
                u32 n = 0;
                for (const float d : {dn, df})
                    for (const float u : {u0, u1})
                        for (const float v : {v0, v1})
                            corners[n++] = {u * d / pr.m00, d, v * d / pr.m21};
                Vector3 centre = {0.0f, 0.0f, 0.0f};
                for (const Vector3 &c : corners)
                    centre = add(centre, c);
                centre = scale(centre, 1.0f / 8.0f);
                float farthest = 0.0f;
                for (const Vector3 &c : corners) {
                    const Vector3 v = subtract(c, centre);
                    const float d2 = dot(v, v);
                    farthest = d2 > farthest ? d2 : farthest;
                }
                // The sphere through the farthest corner encloses the whole cluster, so the test
                // errs towards entering clusters the cone narrowly misses.
                const float radius = sqrtf(farthest);
                if (cone_intersects_sphere(centre, radius, cone, sin_half, cos_half))
                    enter(e, u32(x), u32(y), u32(z));
            }
        }
    }
    return e.entered;
}

bool cone_below_plane(const ClusterCone &cone, const Vector4 &plane) {
    using namespace light_cluster_math;
    const Vector3 n = normal_of(plane);
    const Vector3 u = unit_or_zero(cross(cone.direction, n));
    // Crossing with the axis twice gives the direction across it that points most against n, so
    // rim is the base point deepest on the negative side. With the axis parallel to n, m is zero
    // and the base centre serves, as the whole rim is equally far.
    const Vector3 m = unit_or_zero(cross(cone.direction, u));
    const Vector3 rim = add(add(cone.apex, scale(cone.direction, cone.height)), scale(m, cone.base_radius));
    return plane_distance(plane, cone.apex) < 0.0f || plane_distance(plane, rim) < 0.0f;
}

bool cone_intersects_sphere(const Vector3 &centre, float radius, const ClusterCone &cone, float sin_half,
                            float cos_half) {
    using namespace light_cluster_math;
    if (sin_half <= 0.0f) return false;
    // Moving the apex back by radius / sin_half pushes the cone's side out by radius, so testing
    // the sphere becomes testing its centre. A sine of 0.5 and radius 1 move it back by 2.
    const Vector3 v = subtract(cone.apex, scale(cone.direction, radius / sin_half));
    const Vector3 cv = subtract(centre, v);
    if (dot(cone.direction, cv) < length(cv) * cos_half) return false;
    const Vector3 e = subtract(centre, cone.apex);
    const float t = dot(cone.direction, e);
    // Unless the centre lies in the region behind the apex, where the apex is the nearest point,
    // only the base remains to check, with the radius as slack.
    if (-t < length(e) * sin_half) return t - cone.height - radius <= 0.0f;
    return length(e) <= radius;
}

u32 emit_cluster_lists(const ClusterBlockLists *groups, u32 w, u32 h, u32 l, u32 capacity, u8 *cluster_data,
                       u8 *light_index) {
    // Per cluster: plain omni, plain spot, shadowed omni, shadowed spot.
    static const u32 EMISSION_ORDER[CLUSTER_GROUP_COUNT] = {0, 2, 1, 3};
    enum : u32 { BITS = 64 };
    u32 written = 0;
    const u32 bx_count = cluster_blocks_x(w), by_count = cluster_blocks_y(h);
    for (u32 z = 0; z < l; ++z)
        for (u32 by = 0; by < by_count; ++by)
            for (u32 bx = 0; bx < bx_count; ++bx) {
                const u32 b = (z * by_count + by) * bx_count + bx;
                // Each block's entries are walked twice, by their set bits: once to count the
                // clusters' lights per group, once to place them, so the work follows the pairs.
                u8 counts[BITS][CLUSTER_GROUP_COUNT] = {};
                for (u32 g = 0; g < CLUSTER_GROUP_COUNT; ++g) {
                    const ClusterBlockLists &lists = groups[g];
                    for (u32 e = 0; e < lists.counts[b]; ++e)
                        for (u64 m = lists.masks[b * CLUSTER_BLOCK_ENTRIES + e]; m; m &= m - 1)
                            ++counts[__builtin_ctzll(m)][g];
                }
                u32 cursor[BITS][CLUSTER_GROUP_COUNT];
                for (u32 k = 0; k < BITS; ++k) {
                    // Inverse of cluster_block and cluster_bit, so 16 and 4 must follow the block
                    // constants. Bits outside the grid get zero counts, which makes the placing
                    // pass skip them and their unset cursors.
                    const u32 x = 16 * bx + (k % 16), y = 4 * by + k / 16;
                    if (x >= w || y >= h) {
                        memset(counts[k], 0, sizeof counts[k]);
                        continue;
                    }
                    const u32 offset = written;
                    // Index order differs from the order of the count bytes: with offset 10 and
                    // counts {2, 1, 3, 0}, group 0 starts at 10, group 2 at 12 and group 1 at 15.
                    for (u32 g : EMISSION_ORDER) {
                        // With 3 places left a count of 5 is cut to 3, and later clusters get 0
                        // entries.
                        if (written + counts[k][g] > capacity) counts[k][g] = u8(capacity - written);
                        cursor[k][g] = written;
                        written += counts[k][g];
                    }
                    if (cluster_data) {
                        const u32 c = (z * h + y) * w + x;
                        memcpy(cluster_data + c * 8, &offset, 4);
                        memcpy(cluster_data + c * 8 + 4, counts[k], 4);
                    }
                }
                if (!light_index) continue;
                for (u32 g = 0; g < CLUSTER_GROUP_COUNT; ++g) {
                    const ClusterBlockLists &lists = groups[g];
                    for (u32 e = 0; e < lists.counts[b]; ++e) {
                        const u32 v = 5 * lists.light_indices[b * CLUSTER_BLOCK_ENTRIES + e];
                        for (u64 m = lists.masks[b * CLUSTER_BLOCK_ENTRIES + e]; m; m &= m - 1) {
                            const u32 k = u32(__builtin_ctzll(m));
                            // The counts now hold the places still free, so after a cut the lights
                            // entered last are the ones left out.
                            if (!counts[k][g]) continue;
                            --counts[k][g];
                            memcpy(light_index + cursor[k][g]++ * 4, &v, 4);
                        }
                    }
                }
            }
    return written;
}

} // namespace resource_generator

} // namespace tarrowen
