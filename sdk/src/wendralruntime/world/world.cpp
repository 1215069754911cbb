#include "wendralruntime/world/world.h"

#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

World::World() = default;
World::~World() = default;

void World::TakeTagVolume(TagVolumeList &list, TagVolume *volume) {
    for (uptr i = 0; i < list.GetSize(); ++i) {
        if (list[i].Get() != volume) continue;
        list[i] = list[list.GetSize() - 1];
        list.PopBack();
        return;
    }
}

} // namespace Ostra
