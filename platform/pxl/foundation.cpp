// The foundation, the physics object and the layer's allocation and error paths.
#include "pxl/pxl_internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace physx {
namespace {

PxFoundation *g_foundation = nullptr;
PxPhysics *g_physics = nullptr;
std::mutex g_world_lock;

void *bullet_alloc(size_t size) {
    return pxl_alloc(size);
}
void bullet_free(void *ptr) {
    pxl_free(ptr);
}

// Mesh objects made through the insertion callback of cooking.
class Insertion : public PxPhysicsInsertionCallback {
public:
    explicit Insertion(PxPhysics &p) : physics_(p) {}
    PxBase *buildObjectFromData(PxConcreteType::Enum type, void *data) override {
        if (type == PxConcreteType::eHEIGHTFIELD && data)
            return physics_.createHeightField(*static_cast<const PxHeightFieldDesc *>(data));
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "buildObjectFromData: unsupported object type %d",
                  int(type));
        return nullptr;
    }

private:
    PxPhysics &physics_;
};

} // namespace

PxFoundation *pxl_foundation() {
    return g_foundation;
}

void *pxl_alloc(size_t size) {
    if (!g_foundation) return nullptr;
    void *p = g_foundation->getAllocatorCallback().allocate(size, "pxl", __FILE__, __LINE__);
    if (!p) pxl_error(PxErrorCode::eOUT_OF_MEMORY, "allocation of %zu bytes failed", size);
    return p;
}

void pxl_free(void *ptr) {
    if (ptr && g_foundation) g_foundation->getAllocatorCallback().deallocate(ptr);
}

void pxl_error(PxErrorCode::Enum code, const char *format, ...) {
    if (!g_foundation) return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_foundation->getErrorCallback().reportError(code, message, __FILE__, __LINE__);
}

void pxl_lock_world() {
    g_world_lock.lock();
}
void pxl_unlock_world() {
    g_world_lock.unlock();
}

PxFoundation *PxCreateFoundation(PxU32 version, PxAllocatorCallback &allocator, PxErrorCallback &errors) {
    if (version != PX_FOUNDATION_VERSION) {
        errors.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: version mismatch", __FILE__,
                           __LINE__);
        return nullptr;
    }
    if (g_foundation) {
        errors.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation already exists",
                           __FILE__, __LINE__);
        return nullptr;
    }
    void *block = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (!block) return nullptr;
    g_foundation = new (block) PxFoundation(allocator, errors);
    // Bullet allocates through the same callback from here on.
    btAlignedAllocSetCustom(bullet_alloc, bullet_free);
    return g_foundation;
}

void PxFoundation::release() {
    PxAllocatorCallback *allocator = allocator_;
    btAlignedAllocSetCustom(nullptr, nullptr);
    g_foundation = nullptr;
    this->~PxFoundation();
    allocator->deallocate(this);
}

PxPhysics *PxCreateBasePhysics(PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale, bool,
                               PxPvd *) {
    if (version != PX_PHYSICS_VERSION) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: version mismatch");
        return nullptr;
    }
    if (!scale.isValid()) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: invalid tolerances scale");
        return nullptr;
    }
    void *block = pxl_alloc(sizeof(PxPhysics));
    if (!block) return nullptr;
    PxPhysics *physics = new (block) PxPhysics(foundation, scale);
    physics->insertion_ = pxl_new<Insertion>(*physics);
    g_physics = physics;
    return physics;
}

PxPhysics *PxCreatePhysics(PxU32 version, PxFoundation &foundation, const PxTolerancesScale &scale,
                           bool track, PxPvd *pvd) {
    return PxCreateBasePhysics(version, foundation, scale, track, pvd);
}

PxPhysics &PxGetPhysics() {
    return *g_physics;
}

void PxPhysics::release() {
    if (g_physics == this) g_physics = nullptr;
    pxl_delete(static_cast<Insertion *>(insertion_));
    this->~PxPhysics();
    pxl_free(this);
}

bool PxInitExtensions(PxPhysics &, PxPvd *) {
    return true;
}
void PxCloseExtensions() {}

PxCooking *PxCreateCooking(PxU32 version, PxFoundation &foundation, const PxCookingParams &params) {
    if (version != PX_PHYSICS_VERSION) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "PxCreateCooking: version mismatch");
        return nullptr;
    }
    void *block = pxl_alloc(sizeof(PxCooking));
    return block ? new (block) PxCooking(foundation, params) : nullptr;
}

void PxCooking::release() {
    this->~PxCooking();
    pxl_free(this);
}

PxMaterial *PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) {
    if (!(staticFriction >= 0 && dynamicFriction >= 0 && restitution >= 0 && restitution <= 1)) {
        pxl_error(PxErrorCode::eINVALID_PARAMETER, "createMaterial: invalid friction or restitution");
        return nullptr;
    }
    void *block = pxl_alloc(sizeof(PxMaterial));
    return block ? new (block) PxMaterial(staticFriction, dynamicFriction, restitution) : nullptr;
}

void PxMaterial::release() {
    if (--refs_ == 0) {
        this->~PxMaterial();
        pxl_free(this);
    }
}

PxU32 PxDefaultMemoryInputData::read(void *dest, PxU32 count) {
    PxU32 left = length_ - position_;
    PxU32 n = count < left ? count : left;
    if (n) std::memcpy(dest, data_ + position_, n);
    position_ += n;
    return n;
}

PxDefaultMemoryOutputStream::~PxDefaultMemoryOutputStream() {
    pxl_free(data_);
}

PxU32 PxDefaultMemoryOutputStream::write(const void *src, PxU32 count) {
    if (size_ + uint64_t(count) > 0xFFFFFFFFu) return 0;
    if (size_ + count > capacity_) {
        PxU32 grown = capacity_ * 2 > size_ + count ? capacity_ * 2 : size_ + count + 256;
        PxU8 *data = static_cast<PxU8 *>(pxl_alloc(grown));
        if (!data) return 0;
        if (size_) std::memcpy(data, data_, size_);
        pxl_free(data_);
        data_ = data, capacity_ = grown;
    }
    if (count) std::memcpy(data_ + size_, src, count);
    size_ += count;
    return count;
}

} // namespace physx
