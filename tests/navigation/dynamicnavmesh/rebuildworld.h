// The world of the floor-rebuild tests: one database whose cell (0, 0) is 32 pixels of 1.28 world
// units, and tag volumes given in pixels.
#pragma once

#include "navigation/support/testmesh.h"

#include "wendralruntime/database/database.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace navtest {

// The clockwise hull of six points spread around a centre: a simple contour, maybe degenerate
// (fewer than three points).
inline std::vector<Ostra::CoordPos> RandomConvexContour(std::mt19937 &rng, int cx, int cy, int spread) {
    std::uniform_int_distribution<int> offset(-spread, spread);
    std::vector<Ostra::CoordPos> points;
    for (int i = 0; i < 6; ++i)
        points.push_back({cx + offset(rng), cy + offset(rng)});
    auto less = [](const Ostra::CoordPos &a, const Ostra::CoordPos &b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    };
    // Sorting by x, then y, puts equal points side by side for the unique below and gives the two
    // hull passes their left-to-right order.
    std::sort(points.begin(), points.end(), less);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    auto cross = [](const Ostra::CoordPos &o, const Ostra::CoordPos &a, const Ostra::CoordPos &b) {
        return Ostra::i64(a.x - o.x) * (b.y - o.y) - Ostra::i64(a.y - o.y) * (b.x - o.x);
    };
    std::vector<Ostra::CoordPos> hull;
    // The first pass builds the chain over the top from left to right, the second the one
    // underneath from right to left. Popping on a cross product of zero or more leaves strict
    // right turns, so the hull is clockwise with y upwards and has no point in the middle of a
    // straight side.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass counts from here, so it cannot pop points of the first.
        const size_t base = hull.size();
        for (size_t k = 0; k < points.size(); ++k) {
            const Ostra::CoordPos &p = pass == 0 ? points[k] : points[points.size() - 1 - k];
            while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) >= 0)
                hull.pop_back();
            hull.push_back(p);
        }
        // A pass ends on the point where the other starts, so it is dropped. One distinct point
        // leaves an empty hull, and points all on one line leave its two ends.
        hull.pop_back();
    }
    return hull;
}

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
        // The reverse order of Start: the binding lists the database, and the database was built
        // on the world.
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
        // The extent of database 0 is needed below, so the volume is bound by hand when Init has
        // left it without one.
        if (!volume->m_dbData.GetExtentOfDatabase(0)) volume->m_dbData.Bind(binding.Get());
        Ostra::TagVolumeDatabaseExtent *extent = volume->m_dbData.GetExtentOfDatabase(0);
        if (extent) {
            // The box does not follow the contour: it spans 0 to 40 in x and y for any volume, and
            // only its altitudes come from the arguments.
            extent->m_box.m_min = {0, 0, altMin};
            extent->m_box.m_max = {40, 40, altMax};
        }
        return volume;
    }
};

} // namespace navtest
