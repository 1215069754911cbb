#pragma once

#include "wendralruntime/base/types.h"

#include <cmath>

namespace Ostra {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;

    // Writes the unit vector (zero for a zero vector) and returns the length. Inline: the string
    // puller's funnel normalises a direction per corner.
    float GetNormalized(Vec2f &out) const {
        const float length = std::sqrt(x * x + y * y);
        if (length == 0.0f) {
            out = Vec2f();
            return 0.0f;
        }
        const float inverse = 1.0f / length;
        out.x = x * inverse;
        out.y = y * inverse;
        return length;
    }
};

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace Ostra
