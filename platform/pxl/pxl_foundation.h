#pragma once

// The foundation: the allocator and error callbacks every other object reports through.
#include "pxl/pxl_math.h"

#include <cstddef>

namespace physx {

constexpr PxU32 PX_FOUNDATION_VERSION = 0x01000000;
constexpr PxU32 PX_PHYSICS_VERSION = 0x03040200;

struct PxErrorCode {
    enum Enum {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
    };
};

class PxAllocatorCallback {
public:
    virtual ~PxAllocatorCallback() = default;
    // Blocks must be 16-byte aligned.
    virtual void *allocate(size_t size, const char *typeName, const char *filename, int line) = 0;
    virtual void deallocate(void *ptr) = 0;
};

class PxErrorCallback {
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char *message, const char *file, int line) = 0;
};

class PxFoundation {
public:
    void release();
    PxAllocatorCallback &getAllocatorCallback() { return *allocator_; }
    PxErrorCallback &getErrorCallback() { return *errors_; }

private:
    friend PxFoundation *PxCreateFoundation(PxU32, PxAllocatorCallback &, PxErrorCallback &);
    PxFoundation(PxAllocatorCallback &a, PxErrorCallback &e) : allocator_(&a), errors_(&e) {}
    PxAllocatorCallback *allocator_;
    PxErrorCallback *errors_;
};

// One foundation per process; a wrong version or a second foundation gives null.
PxFoundation *PxCreateFoundation(PxU32 version, PxAllocatorCallback &allocator, PxErrorCallback &errors);

struct PxTolerancesScale {
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
    bool isValid() const { return length > 0 && mass > 0 && speed > 0; }
};

struct PxConcreteType {
    enum Enum {
        eUNDEFINED = 0,
        eHEIGHTFIELD = 1,
        eCONVEX_MESH = 2,
        eTRIANGLE_MESH = 3,
        eRIGID_DYNAMIC = 6,
        eRIGID_STATIC = 7,
        eSHAPE = 8,
        eMATERIAL = 9,
        eCONSTRAINT = 10,
        eAGGREGATE = 14,
        eSPHERICAL_JOINT = 0x100,
        eREVOLUTE_JOINT = 0x101,
        ePRISMATIC_JOINT = 0x102,
        eFIXED_JOINT = 0x103,
        eDISTANCE_JOINT = 0x104,
        eD6_JOINT = 0x105,
    };
};

// The base of every object the physics layer hands out.
class PxBase {
public:
    PxBase(const PxBase &) = delete;
    PxBase &operator=(const PxBase &) = delete;
    PxU32 getConcreteType() const { return concreteType_; }
    template <typename T> T *is() {
        return concreteType_ == T::kConcreteType ? static_cast<T *>(this) : nullptr;
    }
    template <typename T> const T *is() const {
        return concreteType_ == T::kConcreteType ? static_cast<const T *>(this) : nullptr;
    }

protected:
    explicit PxBase(PxU32 type) : concreteType_(type) {}
    ~PxBase() = default;
    PxU32 concreteType_;
};

// Byte streams used by cooking (output) and mesh creation (input).
class PxOutputStream {
public:
    virtual ~PxOutputStream() = default;
    virtual PxU32 write(const void *src, PxU32 count) = 0;
};

class PxInputStream {
public:
    virtual ~PxInputStream() = default;
    // Copies up to `count` bytes and returns how many were copied.
    virtual PxU32 read(void *dest, PxU32 count) = 0;
};

// A stream over a block in memory that never reads past its end.
class PxDefaultMemoryInputData : public PxInputStream {
public:
    PxDefaultMemoryInputData(const PxU8 *data, PxU32 length) : data_(data), length_(length) {}
    PxU32 read(void *dest, PxU32 count) override;
    PxU32 getLength() const { return length_; }
    PxU32 tell() const { return position_; }
    void seek(PxU32 position) { position_ = position < length_ ? position : length_; }

private:
    const PxU8 *data_;
    PxU32 length_;
    PxU32 position_ = 0;
};

} // namespace physx
