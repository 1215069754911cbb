#pragma once

#include "wendralruntime/math/vec2f.h"

namespace wendral_plugin {

// A linear part of three rows and a translation row; p maps to p.x r0 + p.y r1 + p.z r2 + t.
struct Transform3x4 {
    Ostra::Vec3f r0{1.0f, 0.0f, 0.0f};
    Ostra::Vec3f r1{0.0f, 1.0f, 0.0f};
    Ostra::Vec3f r2{0.0f, 0.0f, 1.0f};
    Ostra::Vec3f t;

    // out applies other first, then this transform.
    Transform3x4 &multiply(Transform3x4 &out, const Transform3x4 &other) const;
};

} // namespace wendral_plugin
