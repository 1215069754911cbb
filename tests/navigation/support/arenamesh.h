// The sample arena's navigation mesh: one cell of 8 x 8 squares of 5.12 m at altitude 0, from
// (0, 0) to (40.96, 40.96), cut by a wall at x 20.48 to 25.6 that leaves a way round at the top
// (y above 35.84).
#pragma once

#include "navigation/support/testmesh.h"

namespace navtest {

inline TestMesh ArenaMesh() {
    TestMesh mesh;
    TestFloor &floor = mesh.AddFloor(0, 0);
    for (int x = 0; x < 32; x += 4)
        for (int y = 0; y < 32; y += 4)
            if (x != 16 || y == 28) floor.AddSquare(x, y, x + 4, y + 4);
    return mesh;
}

} // namespace navtest
