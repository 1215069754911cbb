#pragma once

#include "foundation/types.h"

namespace tarrowen {

// What a physics mesh is cooked from: the factory reads the asked number of bytes and the stream
// moves on.
class PhysicsInputStream {
public:
    virtual ~PhysicsInputStream() = default;
    // Copies up to `count` bytes; returns how many there were.
    virtual u32 read(void *destination, u32 count) = 0;
};

// A physics mesh made by the factory; it lives until its release.
class PhysicsMesh {
public:
    virtual void release() = 0;

protected:
    virtual ~PhysicsMesh() = default;
};

// Makes the physics meshes of scenes from their cooked bytes. The application's physics system
// owns one for as long as scenes can be online. The operations keep the physics library's call
// names.
class PhysicsMeshFactory {
public:
    virtual ~PhysicsMeshFactory() = default;
    virtual PhysicsMesh *createTriangleMesh(PhysicsInputStream &stream) = 0;
    virtual PhysicsMesh *createConvexMesh(PhysicsInputStream &stream) = 0;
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
