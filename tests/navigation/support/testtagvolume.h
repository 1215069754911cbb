// Tag volumes for the tests: a box's rectangle over every database of the world.
#pragma once

#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/tagvolume.h"
#include "wendralruntime/world/world.h"

namespace navtest {

// Initialised, not added. A world assembled by hand has no binding of its own: the volume gets
// one over the world's databases.
inline Ostra::Ptr<Ostra::TagVolume> MakeTagVolume(Ostra::World *world, const Ostra::Box3f &box,
                                                  Ostra::u32 altitudeExtension = 0) {
    Ostra::TagVolumeInitConfig config;
    config.m_world = world;
    if (world && !world->GetDatabaseBinding()) {
        config.m_databaseBinding.Adopt(new Ostra::DatabaseBinding());
        for (Ostra::u32 i = 0; i < world->GetDatabaseCount(); ++i)
            config.m_databaseBinding->AddDatabase(world->GetDatabase(i));
    }
    config.InitFromRectangle(Ostra::Vec2f{(box.m_min.x + box.m_max.x) / 2, (box.m_min.y + box.m_max.y) / 2},
                             Ostra::Vec2f{box.m_max.x - box.m_min.x, 0},
                             Ostra::Vec2f{0, box.m_max.y - box.m_min.y});
    config.m_altitudeMin = box.m_min.z;
    config.m_altitudeMax = box.m_max.z;
    config.m_altitudeExtension = altitudeExtension;
    Ostra::Ptr<Ostra::TagVolume> volume;
    volume.Adopt(new Ostra::TagVolume());
    volume->Init(config);
    return volume;
}

} // namespace navtest
