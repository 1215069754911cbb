/*
 * Makes height fields that hold only a private copy of the sample bytes, so the description's
 * buffer need not outlive the call.
 */
#include "application/application/height_field_seam.h"

#include "foundation/collection/array.h"
#include "engine/physics/physics_mesh_factory.h"

#include <cstring>

namespace tarrowen {

namespace {

class OpaqueHeightField : public PhysicsMesh {
public:
    OpaqueHeightField(Allocator &a, const PhysicsHeightFieldDesc &desc) : allocator(&a), samples(a) {
        samples.resize(desc.sample_bytes);
        if (desc.sample_bytes) memcpy(samples.data(), desc.samples, desc.sample_bytes);
    }
    // The object frees itself through the allocator that made it, so the pointer is dead after
    // this call.
    void release() override { make_delete(*allocator, this); }

private:
    Allocator *allocator;
    Array<u8> samples;
};

} // namespace

PhysicsMesh *OpaqueHeightFields::createHeightField(const PhysicsHeightFieldDesc &desc) {
    return make_new<OpaqueHeightField>(*allocator, *allocator, desc);
}

} // namespace tarrowen
