#pragma once

#include "foundation/types.h"

namespace tarrowen::test {

// A loaded single-material resource with no sections: the header, then the material's address at
// the 8-aligned end (offset 24).
struct SingleMaterialResource {
    explicit SingleMaterialResource(void *material) : header{0, 1, 24, 0, 0xFFFFFFFF, 0}, object(material) {}
    u32 header[6];
    void *object;
};

// A material set's resource: the header, then its MaterialManager's address at offset 24.
struct MaterialSetResource {
    explicit MaterialSetResource(void *manager) : header{0, 0, 24, 0, 0xFFFFFFFF, 0}, object(manager) {}
    u32 header[6];
    void *object;
};

} // namespace tarrowen::test
