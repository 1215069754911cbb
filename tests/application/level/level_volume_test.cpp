/*
 * Builds level volume records in memory and checks the containment test and the random sampling
 * that read them. VolumeBytes packs the header, the outline points and the triangles into one word
 * buffer, and volume() views its start as a LevelVolume. One test passes chosen points, box faces
 * and NaN to is_point_inside. The other samples points, feeds them back to is_point_inside and
 * counts how far the seed moves.
 */
#include "application/level/level_volume.h"

#include <array>
#include <cmath>
#include <cstring>
#include <gmock/gmock.h>
#include <vector>

namespace tarrowen::test {
namespace {

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A volume record with its outline and triangles behind it, as the level block lays it out.
struct VolumeBytes {
    // Words rather than bytes, so that the u32 and float fields read in place through volume() are
    // aligned.
    std::vector<u32> words;
    VolumeBytes(std::vector<Vector2> points, std::vector<std::array<u32, 3>> triangles,
                std::vector<float> areas, float z_min = 0.0f, float z_max = 2.0f,
                Matrix4x4 to_level = IDENTITY) {
        LevelVolume v = {};
        v.volume_to_level = to_level;
        // Stays the identity whatever to_level is, so the two matrices are inverses only for the
        // default; the one case that passes another matrix only samples points.
        v.level_to_volume = IDENTITY;
        const float lo[3] = {0, 0, z_min}, hi[3] = {4, 4, z_max};
        memcpy(v.box_min, lo, 12);
        memcpy(v.box_max, hi, 12);
        v.name = 7;
        for (float a : areas)
            v.total_area += a;
        v.point_count = u32(points.size());
        v.triangle_count = u32(triangles.size());
        // A byte offset from the start of the record, past eight bytes per point. The square's
        // four points put its triangles 32 bytes after the header.
        v.triangles = u32(sizeof v + 8 * points.size());
        words.resize(v.triangles / 4 + 4 * triangles.size());
        memcpy(words.data(), &v, sizeof v);
        memcpy(reinterpret_cast<u8 *>(words.data()) + sizeof v, points.data(), 8 * points.size());
        for (size_t t = 0; t < triangles.size(); ++t) {
            // Four words per triangle: its area, then three point indices. The offset is in bytes,
            // hence the division by 4.
            u32 *record = words.data() + v.triangles / 4 + 4 * t;
            memcpy(record, &areas[t], 4);
            memcpy(record + 1, triangles[t].data(), 12);
        }
    }
    const LevelVolume &volume() const { return *reinterpret_cast<const LevelVolume *>(words.data()); }
};

// The square [0, 4] x [0, 4] as two triangles.
VolumeBytes square(float z_min = 0.0f, float z_max = 2.0f) {
    return VolumeBytes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{0, 1, 2}, {0, 2, 3}}, {8, 8}, z_min, z_max);
}

TEST(LevelVolume, APointIsInsideWithinTheBoxAndTheOutline) {
    // An L: the square without its top-right quarter.
    const VolumeBytes l({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, {}, {});
    const float nan = std::nanf("");
    const struct {
        Vector3 point;
        bool inside;
    } cases[] = {
        {{1, 1, 1}, true},      {{3, 3, 1}, false},
        {{1, 3, 2}, true},      {{1, 1, 0}, true}, // box faces pass
        {{1, 1, 2.01f}, false}, {{-0.5f, 1, 1}, false},
        {{nan, 1, 1}, false},   {{1, 1, nan}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(l.volume().is_point_inside(c.point, IDENTITY), c.inside)
            << c.point.x << " " << c.point.y << " " << c.point.z;
    // The world-to-level matrix moves the point first.
    Matrix4x4 back = IDENTITY;
    // Row 3 holds the translation: x 11 becomes 1, inside the L.
    back.m[3][0] = -10;
    EXPECT_TRUE(l.volume().is_point_inside({11, 1, 1}, back));
    EXPECT_FALSE(LevelVolume::is_point_in_polygon({1, 1}, nullptr, 0)) << "no outline holds nothing";
}

TEST(LevelVolume, RandomPointsStepTheSeedFourTimesAndStayInside) {
    u32 seed = 0;
    LevelVolume::draw(seed);
    EXPECT_EQ(seed, 1013904223u);

    const VolumeBytes volume = square(1.0f, 3.0f);
    u32 a = 0, b = 0;
    volume.volume().random_point(IDENTITY, a);
    for (int i = 0; i < 4; ++i)
        LevelVolume::draw(b);
    EXPECT_EQ(a, b);
    for (u32 s = 1; s < 200; ++s) {
        u32 state = s * 2654435761u;
        const Vector3 p = volume.volume().random_point(IDENTITY, state);
        ASSERT_TRUE(volume.volume().is_point_inside(p, IDENTITY)) << p.x << " " << p.y << " " << p.z;
    }

    // One triangle is always the one sampled, whatever the first draw.
    const VolumeBytes one({{0, 0}, {1, 0}, {0, 1}, {4, 4}}, {{0, 1, 2}}, {0.5f});
    // The box reaches to 4 in x and y, so points drawn from it rather than from the triangle would
    // soon break x + y <= 1.
    for (u32 s = 0; s < 50; ++s) {
        u32 state = s * 97u;
        const Vector3 p = one.volume().random_point(IDENTITY, state);
        EXPECT_LE(p.x + p.y, 1.0f + 1e-6f);
    }

    // Without triangles: the box centre, through both matrices, the seed stepped all the same.
    Matrix4x4 up = IDENTITY;
    up.m[3][2] = 5;
    const VolumeBytes empty({{0, 0}, {4, 0}, {4, 4}}, {}, {}, 0.0f, 2.0f, up);
    u32 c = 0;
    const Vector3 centre = empty.volume().random_point(up, c);
    EXPECT_EQ(c, b);
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(centre.y, 2.0f);
    // The box centre is at z 1; volume_to_level adds 5 and the matrix passed in adds 5 more.
    EXPECT_EQ(centre.z, 11.0f);
}

} // namespace
} // namespace tarrowen::test
