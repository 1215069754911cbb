// Validity of joint limits: finite, non-negative softness and an ordered, finite range.
#include "pxl/pxl_joint_types.h"

#include <cmath>

namespace physx {

// The part shared by the limit types below. Infinity would pass the >= 0 tests, hence the separate
// finite checks.
bool PxJointLimitParameters::isValid() const {
    return std::isfinite(restitution) && restitution >= 0 && restitution <= 1 && std::isfinite(stiffness) &&
           stiffness >= 0 && std::isfinite(damping) && damping >= 0 && std::isfinite(bounceThreshold) &&
           bounceThreshold >= 0 && std::isfinite(contactDistance);
}

bool PxJointLinearLimit::isValid() const {
    return PxJointLimitParameters::isValid() && std::isfinite(value) && value >= 0;
}

// Two finite ends can still overflow when subtracted, as 3e38 and -3e38 do, so the span is checked
// too. It must also hold contactDistance: a range of 0 to 0.5 rejects 1.
bool PxJointLinearLimitPair::isValid() const {
    return PxJointLimitParameters::isValid() && std::isfinite(upper) && std::isfinite(lower) &&
           upper >= lower && std::isfinite(upper - lower) && contactDistance <= upper - lower;
}

bool PxJointAngularLimitPair::isValid() const {
    return PxJointLimitParameters::isValid() && std::isfinite(upper) && std::isfinite(lower) &&
           upper >= lower;
}

} // namespace physx
