#include "application/level/level_volume.h"

#include "foundation/utility/math_helpers.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

// The ray direction: any fixed one would do; this one avoids the axes the outlines follow.
const float RAY_X = 0.14112f, RAY_Y = -0.9899925f;

} // namespace

float LevelVolume::draw(u32 &seed) {
    seed = seed * 1664525u + 1013904223u;
    return float(seed) * 2.3283064e-10f;
}

bool LevelVolume::is_point_in_polygon(const Vector2 &point, const Vector2 *polygon, u32 count) {
    u32 crossings = 0;
    for (u32 k = 0; k < count; ++k) {
        const Vector2 a = polygon[k], b = polygon[(k + 1) % count];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float det = -RAY_Y * ex + RAY_X * ey;
        if (std::fabs(det) < 1e-6f) continue;
        const float dx = a.x - point.x, dy = a.y - point.y;
        const float u = (-RAY_X * dy + RAY_Y * dx) / det;
        const float s = (dx * ey - dy * ex) / det;
        if (s >= 0.0f && u >= 0.0f && u <= 1.0f) ++crossings;
    }
    return crossings & 1;
}

bool LevelVolume::is_point_inside(const Vector3 &point, const Matrix4x4 &world_to_level) const {
    const Vector3 q = math::transform_point(level_to_volume, math::transform_point(world_to_level, point));
    const float p[3] = {q.x, q.y, q.z};
    for (int i = 0; i < 3; ++i)
        if (!(p[i] >= box_min[i] && p[i] <= box_max[i])) return false; // NaN is outside too
    return is_point_in_polygon({q.x, q.y}, points(), point_count);
}

Vector3 LevelVolume::random_point(const Matrix4x4 &level_to_world, u32 &seed) const {
    const float r = draw(seed);
    Vector3 p;
    if (triangle_count == 0) {
        // No triangle to sample: the box centre, the generator stepped as for any other volume.
        draw(seed), draw(seed), draw(seed);
        p = {(box_min[0] + box_max[0]) * 0.5f, (box_min[1] + box_max[1]) * 0.5f,
             (box_min[2] + box_max[2]) * 0.5f};
    } else {
        u32 t = triangle_count - 1;
        float sum = 0.0f;
        for (u32 i = 0; i + 1 < triangle_count; ++i) {
            float area;
            memcpy(&area, triangle(i), 4);
            sum += area / total_area;
            if (r < sum) {
                t = i;
                break;
            }
        }
        u32 index[3];
        memcpy(index, triangle(t) + 4, 12);
        const Vector2 a = points()[index[0]], b = points()[index[1]], c = points()[index[2]];
        const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
        const float u = draw(seed), v = draw(seed);
        if (u + v > 1.0f)
            p = {a.x + e1x + e2x - (u * e1x + v * e2x), a.y + e1y + e2y - (u * e1y + v * e2y), 0.0f};
        else
            p = {a.x + u * e1x + v * e2x, a.y + u * e1y + v * e2y, 0.0f};
        // From the bottom of the box: a volume whose box does not start at 0 keeps its points inside.
        p.z = box_min[2] + draw(seed) * (box_max[2] - box_min[2]);
    }
    return math::transform_point(level_to_world, math::transform_point(volume_to_level, p));
}

} // namespace tarrowen
