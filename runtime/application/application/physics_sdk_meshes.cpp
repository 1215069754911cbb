/*
 * Makes triangle and convex meshes the same way, by draining the cooked stream into a byte array
 * that the mesh owns.
 */
#include "application/application/physics_seam.h"

#include "foundation/collection/array.h"

#include <cstring>

namespace tarrowen {

namespace {

// A mesh of the stand-in: the cooked bytes as they came.
class OpaqueMesh : public PhysicsMesh {
public:
    OpaqueMesh(Allocator &a, PhysicsInputStream &stream) : allocator(&a), bytes(a) {
        u8 chunk[4096];
        u32 n;
        // The stream is read to its end without knowing its size: 10000 bytes arrive as 4096, 4096
        // and 1808, and the short read ends the loop without another call.
        while ((n = stream.read(chunk, sizeof chunk)) != 0) {
            const u32 at = bytes.size();
            bytes.resize(at + n);
            memcpy(bytes.data() + at, chunk, n);
            if (n < sizeof chunk) break;
        }
    }
    ~OpaqueMesh() override = default;
    // Must be the last use of the mesh, which deletes itself here.
    void release() override { make_delete(*allocator, this); }

private:
    Allocator *allocator;
    Array<u8> bytes;
};

} // namespace

PhysicsMesh *PhysicsSdk::createTriangleMesh(PhysicsInputStream &stream) {
    return make_new<OpaqueMesh>(*allocator, *allocator, stream);
}

PhysicsMesh *PhysicsSdk::createConvexMesh(PhysicsInputStream &stream) {
    return make_new<OpaqueMesh>(*allocator, *allocator, stream);
}

} // namespace tarrowen
