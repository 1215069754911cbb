#pragma once

#include "application/unit/physics_height_field.h"

// Stand-in for the physics library's height fields until it has them: a height field keeps a copy
// of its samples until its release.
namespace tarrowen {

class Allocator;

class OpaqueHeightFields : public PhysicsHeightFieldFactory {
public:
    explicit OpaqueHeightFields(Allocator &a) : allocator(&a) {}
    PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &desc) override;

private:
    Allocator *allocator;
};

} // namespace tarrowen
