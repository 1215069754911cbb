#pragma once

#include "wendralruntime/blob/blobregistry.h"

namespace Ostra {

// The categories of name space 0 that base-system start-up registers: 0, 6, 1, 3, 2, 5 and 7.
void RegisterRuntimeBlobCategories();

// Category 4, the mesh generator's types (16 slots, enums 5 and 6 empty). The navigation
// plug-in registers it once the base system runs.
class GeneratorBlobCategoryBuilder final : public BlobCategoryBuilder {
public:
    GeneratorBlobCategoryBuilder();
    void DoBuild(BlobCategory &category) override;
};

// Whether the registry knows every generator type; a generation run needs them.
bool AreGeneratorBlobsRegistered();

} // namespace Ostra
