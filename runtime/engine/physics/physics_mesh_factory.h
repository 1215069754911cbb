#pragma once

#include "foundation/types.h"

namespace physx {
class PxBase;
}

namespace tarrowen {

// What a physics mesh is cooked from: the factory reads the asked number of bytes and the stream
// moves on.
class PhysicsInputStream {
public:
    virtual ~PhysicsInputStream() = default;
    // Copies up to `count` bytes; returns how many there were.
    virtual u32 read(void *destination, u32 count) = 0;
};

// What a height field is cooked from: its samples as stored, one 4-byte sample (16-bit height with
// its materials) per row and column, row after row.
struct PhysicsHeightFieldDesc {
    u32 rows;
    u32 columns;
    u32 format; // 1: 16-bit height with material
    u32 sample_stride;
    const void *samples;
    u32 sample_bytes;
    float thickness;
    float convex_edge_threshold;
    u32 flags;
};

// A physics mesh made by the factory; it lives until its release.
class PhysicsMesh {
public:
    virtual void release() = 0;
    // The physics layer's object (a PxTriangleMesh, PxConvexMesh or PxHeightField) that shapes are
    // made with.
    virtual physx::PxBase *px_mesh() { return nullptr; }

protected:
    virtual ~PhysicsMesh() = default;
};

// Makes physics meshes from their cooked bytes (the physics layer's own format, platform/pxl/README.md)
// and height fields from their samples.
// The application's physics system (`PhysicsSdk`) is the factory for as long as scenes and units can be
// online. The operations keep the physics library's call names; a refused stream gives null.
class PhysicsMeshFactory {
public:
    virtual ~PhysicsMeshFactory() = default;
    virtual PhysicsMesh *createTriangleMesh(PhysicsInputStream &stream) = 0;
    virtual PhysicsMesh *createConvexMesh(PhysicsInputStream &stream) = 0;
    virtual PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &desc) = 0;
};

// Input stream over a block of memory.
class MemoryPhysicsInputStream : public PhysicsInputStream {
public:
    MemoryPhysicsInputStream(const void *data, u32 size) : data(static_cast<const u8 *>(data)), left(size) {}
    u32 read(void *destination, u32 count) override;

private:
    const u8 *data;
    u32 left;
};

} // namespace tarrowen
