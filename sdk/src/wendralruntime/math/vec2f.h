#pragma once

#include "wendralruntime/base/types.h"

namespace Ostra {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;

    // Writes the unit vector (zero for a zero vector) and returns the length.
    float GetNormalized(Vec2f &out) const;
};

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace Ostra
