#pragma once

#include "application/level/level_resource.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// A volume record of a level resource, read in place: a 2D outline in volume space, split into
// triangles, with the height range of its box. Its outline points follow the record, its triangle
// records {f32 area, u32 i0, i1, i2} lie at `triangles` bytes from its start; the load checked both.
struct LevelVolume {
    Matrix4x4 volume_to_level;
    float box_min[3], box_max[3];
    Matrix4x4 level_to_volume;
    u32 name;
    float total_area;
    u32 triangle_count, triangles, point_count;

    const Vector2 *points() const {
        return reinterpret_cast<const Vector2 *>(reinterpret_cast<const u8 *>(this) + sizeof(LevelVolume));
    }
    const u8 *triangle(u32 index) const {
        return reinterpret_cast<const u8 *>(this) + triangles + 16ull * index;
    }
    // Bytes from this record to the next.
    u64 record_size() const { return sizeof(LevelVolume) + (u64(point_count) + 2ull * triangle_count) * 8; }

    bool is_point_inside(const Vector3 &point, const Matrix4x4 &world_to_level) const;
    Vector3 random_point(const Matrix4x4 &level_to_world, u32 &seed) const;

    // Even-odd count of the edges crossed by a ray in a fixed direction; no polygon holds nothing.
    static bool is_point_in_polygon(const Vector2 &point, const Vector2 *polygon, u32 count);
    // One step of the caller's generator, as a number in [0, 1].
    static float draw(u32 &seed);
};
static_assert(sizeof(LevelVolume) == level_resource::VOLUME_RECORD_SIZE);

} // namespace tarrowen
