#pragma once

#include "wendralruntime/base/basesystem.h"

namespace Ostra {

class GeneratorSysAlloc;

// The library's base system as the generator needs it: memory from the generator's memory system on
// the embedding's allocator, and the generator's blob category registered.
class GeneratorBaseSystem {
public:
    static void Init(const BaseSystemConfig &config, GeneratorSysAlloc &allocator);
    static void Destroy() { BaseSystem::Destroy(); }
    static bool IsInitialized() { return BaseSystem::IsInitialized(); }
};

} // namespace Ostra
