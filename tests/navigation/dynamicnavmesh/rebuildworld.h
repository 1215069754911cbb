// The world of the floor-rebuild tests: one database whose cell (0, 0) is 32 pixels of 1.28 world
// units, and tag volumes given in pixels.
#pragma once

#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <gtest/gtest.h>

#include <vector>

namespace navtest {

struct RebuildWorld {
    Ostra::World *world = nullptr;
    Ostra::Database *database = nullptr;
    Ostra::Ptr<Ostra::DatabaseBinding> binding;

    // Within a started base system.
    void Start() {
        world = new Ostra::World();
        database = new Ostra::Database(world, 0);
        world->AddDatabase(database);
        database->m_genMetrics.SetFromNavMeshGenParameters(TestMesh().parameters);
        binding.Adopt(new Ostra::DatabaseBinding());
        binding->AddDatabase(database);
    }
    void Stop() {
        binding.Reset();
        delete database;
        delete world;
    }
    // A volume over the clockwise pixel contour whose footprint has the altitude range.
    Ostra::Ptr<Ostra::TagVolume> MakeVolume(const std::vector<Ostra::CoordPos> &pixels, float altMin,
                                            float altMax) const {
        Ostra::TagVolumeInitConfig config;
        config.m_world = world;
        config.m_databaseBinding = binding;
        std::vector<Ostra::Vec2f> points;
        for (const Ostra::CoordPos &p : pixels)
            points.push_back({float(p.x) * 1.28f, float(p.y) * 1.28f});
        config.SetPoints(points.data(), Ostra::u32(points.size()));
        config.m_altitudeMin = altMin;
        config.m_altitudeMax = altMax;
        Ostra::Ptr<Ostra::TagVolume> volume;
        volume.Adopt(new Ostra::TagVolume());
        EXPECT_TRUE(volume->Init(config));
        if (!volume->m_dbData.GetExtentOfDatabase(0)) volume->m_dbData.Bind(binding.Get());
        Ostra::TagVolumeDatabaseExtent *extent = volume->m_dbData.GetExtentOfDatabase(0);
        if (extent) {
            extent->m_box.m_min = {0, 0, altMin};
            extent->m_box.m_max = {40, 40, altMax};
        }
        return volume;
    }
};

} // namespace navtest
