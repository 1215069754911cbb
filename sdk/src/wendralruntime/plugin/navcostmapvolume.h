#pragma once

#include "wendralruntime/math/box3f.h"
#include "wendralruntime/navmesh/identifiers/navtrianglerawptr.h"
#include "wendralruntime/navmesh/navfloor.h"

namespace wendral_plugin {

// A volume of a cost map; box and sphere volumes implement it.
class NavCostMapVolume {
public:
    virtual ~NavCostMapVolume() = default;
    // Recomputes the world bounding box from the volume's transform.
    virtual void update_bounds() = 0;
    virtual const Ostra::Box3f *bounds() const = 0;
    virtual bool covers_triangle(const Ostra::NavTriangleRawPtr &triangle) const = 0;
};

} // namespace wendral_plugin
