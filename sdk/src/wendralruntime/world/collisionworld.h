#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The world's collision data for the avoidance of its bots; empty until colliders are added.
class CollisionWorld : public RefCountImpl {
public:
    ~CollisionWorld() override = default;
    virtual void Clear() {}
};

} // namespace Ostra
