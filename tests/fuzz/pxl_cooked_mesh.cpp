// Reads arbitrary bytes as cooked triangle and convex meshes and as height-field samples. Bad data
// must give null, never an out-of-bounds read, a leak, or an allocation the bytes cannot back.
#include "pxl/pxl.h"

#include <cstdlib>
#include <cstring>

using namespace physx;

namespace {

class Allocator : public PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        if (size > limit) __builtin_trap();
        ++live;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override {
        if (p) --live, std::free(p);
    }
    size_t limit = 0;
    long live = 0;
};

class Quiet : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum, const char *, const char *, int) override {}
};

Allocator g_allocator;
Quiet g_errors;
PxPhysics *g_physics;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_allocator.limit = ~size_t(0);
    PxFoundation *foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, g_allocator, g_errors);
    g_physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    long before = g_allocator.live;
    // The mesh tree Bullet builds over a triangle mesh is a few times the triangles' bytes.
    g_allocator.limit = 64 * size + 65536;
    const uint8_t *body = data + 1;
    PxU32 length = PxU32(size - 1);
    switch (data[0] % 3) {
    case 0: {
        PxDefaultMemoryInputData in(body, length);
        if (PxTriangleMesh *m = g_physics->createTriangleMesh(in)) m->release();
        break;
    }
    case 1: {
        PxDefaultMemoryInputData in(body, length);
        if (PxConvexMesh *m = g_physics->createConvexMesh(in)) m->release();
        break;
    }
    default: {
        if (length < 8) break;
        PxHeightFieldDesc desc;
        std::memcpy(&desc.nbRows, body, 4);
        std::memcpy(&desc.nbColumns, body + 4, 4);
        desc.samples.data = body + 8;
        desc.samples.stride = 4;
        desc.samplesByteSize = length - 8;
        if (PxHeightField *h = g_physics->createHeightField(desc)) h->release();
        break;
    }
    }
    g_allocator.limit = ~size_t(0);
    if (g_allocator.live != before) __builtin_trap();
    return 0;
}
