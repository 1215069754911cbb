#include "wendralruntime/world/world.h"

#include "wendralruntime/world/tagvolume.h"

namespace Ostra {

World::World() = default;
World::~World() = default;

} // namespace Ostra
