#pragma once

#include "wendralruntime/math/vec2f.h"

#include <cfloat>

namespace Ostra {

// An axis-aligned box; the empty box has min FLT_MAX and max -FLT_MAX so that any growth replaces it.
struct Box3f {
    Vec3f m_min{FLT_MAX, FLT_MAX, FLT_MAX};
    Vec3f m_max{-FLT_MAX, -FLT_MAX, -FLT_MAX};

    void Clear() { *this = Box3f(); }
    void ExpandByBox(const Box3f &other);
    bool Overlaps(const Box3f &other) const;
};

} // namespace Ostra
