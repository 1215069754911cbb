// Writes the navigation data of the sample arena, a NavData file the data writer turns into the
// "navdata" resource of its path: one cell of 8 x 8 squares of 5.12 m at altitude 0, from (0, 0)
// to (40.96, 40.96), cut by a wall at x 20.48 to 25.6 that leaves a way round at the top (y above
// 35.84). A bot crossing it takes a path that bends there.
//
//   write_arena_navdata <output file>

#include "navigation/support/testmesh.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/navdata/navdata.h"

#include <cstdio>
#include <filesystem>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
    bool written = false;
    {
        navtest::TestMesh mesh;
        navtest::TestFloor &floor = mesh.AddFloor(0, 0);
        for (int x = 0; x < 32; x += 4)
            for (int y = 0; y < 32; y += 4)
                if (x != 16 || y == 28) floor.AddSquare(x, y, x + 4, y + 4);
        std::vector<Ostra::u8> image = mesh.BuildAggregateImage();
        Ostra::Ptr<Ostra::NavData> navdata;
        navdata.Adopt(new Ostra::NavData());
        std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path());
        written = navdata->LoadFromMemory(image.data(), image.size()) && navdata->Save(argv[1]);
    }
    Ostra::BaseSystem::Destroy();
    if (!written) {
        fprintf(stderr, "write_arena_navdata: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
