#pragma once

#include "foundation/utility/id_string.h"

// Stand-in for the render side's mesh object until it exists: what material assignment needs of
// it.
namespace tarrowen {

struct MeshGeometry;

class MeshObject {
public:
    virtual ~MeshObject() = default;
    virtual IdString32 name() const = 0;
    // Its material slots are those of the geometry, in order.
    virtual const MeshGeometry &geometry() const = 0;
    virtual void set_material(IdString32 slot, void *material) = 0;
};

} // namespace tarrowen
