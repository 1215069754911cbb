// Reads arbitrary bytes as a binary collection, alone or against a shared collection holding one
// material (serial id 7). Bad data must give null and leave nothing allocated, never read past the block.
#include "game_data/pxl_collection_writer.h"
#include "pxl/pxl.h"

#include <cstdlib>
#include <cstring>

using namespace physx;

namespace {

class Allocator : public PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        if (size > (64u << 20)) __builtin_trap();
        ++live;
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override {
        if (p) --live, std::free(p);
    }
    long live = 0;
};

class Quiet : public PxErrorCallback {
public:
    void reportError(PxErrorCode::Enum, const char *, const char *, int) override {}
};

Allocator g_allocator;
Quiet g_errors;
PxSerializationRegistry *g_registry;
PxCollection *g_shared;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    PxFoundation *foundation = PxCreateFoundation(PX_FOUNDATION_VERSION, g_allocator, g_errors);
    PxPhysics *physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    g_registry = PxSerialization::createSerializationRegistry(*physics);
    pxl_collection_writer::Writer w;
    w.material(7, 0.5f, 0.5f, 0.1f);
    const std::vector<uint8_t> bytes = w.bytes();
    void *block = std::aligned_alloc(128, 128);
    std::memcpy(block, bytes.data(), bytes.size());
    g_shared = PxSerialization::createCollectionFromBinary(block, PxU32(bytes.size()), *g_registry);
    std::free(block);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const long before = g_allocator.live;
    // An exact-size block, so that a read past it is caught.
    const size_t length = size - 1;
    void *block = nullptr;
    if (posix_memalign(&block, 128, length ? length : 1) != 0) return 0;
    std::memcpy(block, data + 1, length);
    PxCollection *c = PxSerialization::createCollectionFromBinary(block, PxU32(length), *g_registry,
                                                                  data[0] & 1 ? g_shared : nullptr);
    if (c) {
        PxCollectionExt::releaseObjects(*c);
        c->release();
    }
    std::free(block);
    if (g_allocator.live != before) __builtin_trap();
    return 0;
}
