#pragma once

#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "foundation/utility/math_helpers.h"

// Stand-ins for a level's volume queries until their owner builds them: volumes are found by name,
// a point is inside when it lies in the volume's box, and random points are drawn in that box with
// the same four draws per point as the real ones.
namespace tarrowen {

// A volume record of a level resource, read in place (its outline and triangles follow).
struct LevelVolume {
    Matrix4x4 volume_to_level;
    float box_min[3], box_max[3];
    Matrix4x4 level_to_volume;
    u32 name;
    float total_area;
    u32 triangle_count, triangles, point_count;

    static u32 draw(u32 &seed) { return seed = seed * 1664525u + 1013904223u; }
    static float unit(u32 state) { return float(state) * 2.3283064e-10f; }

    bool is_point_inside(const Vector3 &point, const Matrix4x4 &world_to_level) const {
        const Vector3 q =
            math::transform_point(level_to_volume, math::transform_point(world_to_level, point));
        const float p[3] = {q.x, q.y, q.z};
        for (int i = 0; i < 3; ++i)
            if (!(p[i] >= box_min[i] && p[i] <= box_max[i])) return false;
        return true;
    }
    Vector3 random_point(const Matrix4x4 &level_to_world, u32 &seed) const {
        draw(seed); // the triangle
        float p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = box_min[i] + unit(draw(seed)) * (box_max[i] - box_min[i]);
        return math::transform_point(level_to_world,
                                     math::transform_point(volume_to_level, {p[0], p[1], p[2]}));
    }
};
static_assert(sizeof(LevelVolume) == level_resource::VOLUME_RECORD_SIZE);

// Appends the level's volumes of that name, in resource order.
inline void volumes_by_name(const Level &level, u32 name, Array<const LevelVolume *> &out) {
    const LevelHeader &h = level_resource::header(level.resource());
    const u8 *at = level_resource::at<u8>(level.resource(), h.volumes);
    for (u32 i = 0; i < h.volume_count; ++i) {
        const auto *v = reinterpret_cast<const LevelVolume *>(at);
        if (v->name == name) out.push_back(v);
        at += level_resource::VOLUME_RECORD_SIZE + (u64(v->point_count) + 2ull * v->triangle_count) * 8;
    }
}

} // namespace tarrowen
