/*
 * Starts the base system on the generator's allocator, then registers the generator's blob
 * category.
 */
#include "wendralgeneration/common/generatorbasesystem.h"

#include "wendralgeneration/common/generatorsysalloc.h"
#include "wendralruntime/blob/runtimeblobcategories.h"

namespace Ostra {

void GeneratorBaseSystem::Init(const BaseSystemConfig &config, GeneratorSysAlloc &allocator) {
    // Once initialized, a further call ignores its config and allocator.
    if (BaseSystem::IsInitialized()) return;
    BaseSystemConfig withAllocator = config;
    withAllocator.sysAlloc = &allocator;
    BaseSystem::Init(withAllocator);
    GeneratorBlobCategoryBuilder().Register();
}

} // namespace Ostra
