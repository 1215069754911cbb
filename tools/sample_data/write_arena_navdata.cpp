// Writes the navigation data of the sample arena, a NavData file the data writer turns into the
// "navdata" resource of its path (navtest::ArenaMesh). A bot crossing its wall takes a path that
// bends round its top.
//
//   write_arena_navdata <output file>

#include "navigation/support/arenamesh.h"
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
        std::vector<Ostra::u8> image = navtest::ArenaMesh().BuildAggregateImage();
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
