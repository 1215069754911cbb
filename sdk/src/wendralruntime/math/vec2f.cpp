/*
 * Scales a 2D vector to unit length and returns its former length; a zero vector yields zero for
 * both.
 */
#include "wendralruntime/math/vec2f.h"

#include <cmath>

namespace Ostra {

float Vec2f::GetNormalized(Vec2f &out) const {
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

} // namespace Ostra
