// The mesh of the navigation benchmarks that search or locate: a square of cells, each a ground of
// four squares, and one cell in eight also an upper floor of two squares above it.
#pragma once

#include "navigation/support/testmesh.h"

#include <cmath>
#include <random>

namespace navbench {

// The 2D length of a polyline of `count` points `stride` floats apart, its second coordinate `y`
// floats after the first (1 for ours, 2 for Detour's y-up points): path lengths compared with the peer.
inline float Length2d(const float *points, int count, int stride, int y) {
    float length = 0.0f;
    for (int i = 1; i < count; ++i) {
        const float dx = points[i * stride] - points[(i - 1) * stride],
                    dy = points[i * stride + y] - points[(i - 1) * stride + y];
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

constexpr float PixelSize = 1.28f; // 0.01 units per coordinate, 128 coordinates a pixel
constexpr float UpperAltitude = 3.0f;

inline bool HasUpperFloor(int x, int y) {
    return (x * 7 + y * 3) % 8 == 0;
}

inline navtest::TestMesh GroundWithUpperFloors(int cellCount) {
    navtest::TestMesh mesh;
    for (int y = 0; y < cellCount; ++y)
        for (int x = 0; x < cellCount; ++x) {
            navtest::TestFloor &ground = mesh.AddFloor(x, y);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i)
                    ground.AddSquare(16 * i, 16 * j, 16 * i + 16, 16 * j + 16);
            if (HasUpperFloor(x, y)) {
                navtest::TestFloor &upper = mesh.AddFloor(x, y);
                upper.altitude = UpperAltitude;
                upper.AddSquare(4, 4, 12, 12);
                upper.AddSquare(12, 4, 20, 12);
            }
        }
    return mesh;
}

// The same mesh with about `removedShare` of the ground's squares taken out at random (seeded);
// every cell keeps one square so that each has a ground floor.
inline navtest::TestMesh GroundWithHoles(int cellCount, float removedShare, unsigned seed) {
    navtest::TestMesh mesh = GroundWithUpperFloors(cellCount);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> draw(0.0f, 1.0f);
    for (navtest::TestCell &cell : mesh.cells) {
        navtest::TestFloor &ground = cell.floors[0];
        ground = navtest::TestFloor{};
        int kept = 0;
        for (int square = 0; square < 4; ++square)
            if (draw(random) >= removedShare || (square == 3 && kept == 0)) {
                const int i = square % 2, j = square / 2;
                ground.AddSquare(16 * i, 16 * j, 16 * i + 16, 16 * j + 16);
                ++kept;
            }
    }
    return mesh;
}

} // namespace navbench
