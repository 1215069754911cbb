#include "wendralruntime/plugin/transform3x4.h"

namespace wendral_plugin {

using Ostra::Vec3f;

Transform3x4 &Transform3x4::multiply(Transform3x4 &out, const Transform3x4 &other) const {
    auto linear = [this](const Vec3f &v) {
        return Vec3f{v.x * r0.x + v.y * r1.x + v.z * r2.x, v.x * r0.y + v.y * r1.y + v.z * r2.y,
                     v.x * r0.z + v.y * r1.z + v.z * r2.z};
    };
    // Computed into a temporary so that out may be this transform or the other.
    Transform3x4 result;
    result.r0 = linear(other.r0);
    result.r1 = linear(other.r1);
    result.r2 = linear(other.r2);
    const Vec3f moved = linear(other.t);
    result.t = Vec3f{moved.x + t.x, moved.y + t.y, moved.z + t.z};
    out = result;
    return out;
}

} // namespace wendral_plugin
