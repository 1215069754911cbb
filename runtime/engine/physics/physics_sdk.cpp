/*
 * Wraps PhysX meshes behind the engine's mesh factory and owns the context they are made through.
 * Triangle and convex meshes pass an engine stream through a stack adapter, height fields copy
 * their description over, and all three results go through `wrap`, so a null from the layer
 * reaches the caller as null.
 */
#include "engine/physics/physics_sdk.h"

#include "engine/physics/physx/physx_context.h"

namespace tarrowen {

namespace {

// Feeds a mesh stream to the physics layer's reader.
struct StreamAdapter : physx::PxInputStream {
    explicit StreamAdapter(PhysicsInputStream &s) : stream(&s) {}
    physx::PxU32 read(void *destination, physx::PxU32 count) override {
        return stream->read(destination, count);
    }
    PhysicsInputStream *stream;
};

// A mesh of the physics layer; the reference it was made with goes at `release`.
template <typename T> class LayerMesh : public PhysicsMesh {
public:
    LayerMesh(Allocator &a, T *mesh) : allocator(&a), mesh(mesh) {}
    // Gives up the wrapper's PhysX reference, then frees the wrapper itself, so the pointer is
    // dead after this call.
    void release() override {
        mesh->release();
        make_delete(*allocator, this);
    }
    physx::PxBase *px_mesh() override { return mesh; }
    ~LayerMesh() override = default;

private:
    Allocator *allocator;
    T *mesh;
};

template <typename T> PhysicsMesh *wrap(Allocator &a, T *mesh) {
    // The allocator goes in twice: once for the memory, once to be kept for `release`.
    return mesh ? make_new<LayerMesh<T>>(a, a, mesh) : nullptr;
}

} // namespace

PhysicsSdk::PhysicsSdk(Allocator &backing, JobManager *jobs, const PhysicsSdkParams &params)
    : ChildAllocator("physics_sdk", backing), job_manager(jobs), context(nullptr) {
    context = make_new<PhysxContext>(*this, *this, jobs, params);
}

// Freed in the body, while the allocator base that its memory came from still exists.
PhysicsSdk::~PhysicsSdk() {
    make_delete(*this, context);
}

PhysicsMesh *PhysicsSdk::createTriangleMesh(PhysicsInputStream &stream) {
    StreamAdapter in(stream);
    return wrap(*this, context->physics->createTriangleMesh(in));
}

PhysicsMesh *PhysicsSdk::createConvexMesh(PhysicsInputStream &stream) {
    StreamAdapter in(stream);
    return wrap(*this, context->physics->createConvexMesh(in));
}

PhysicsMesh *PhysicsSdk::createHeightField(const PhysicsHeightFieldDesc &desc) {
    physx::PxHeightFieldDesc d;
    d.nbRows = desc.rows;
    d.nbColumns = desc.columns;
    d.format = physx::PxHeightFieldFormat::Enum(desc.format);
    d.samples.data = desc.samples;
    d.samples.stride = desc.sample_stride;
    d.samplesByteSize = desc.sample_bytes;
    d.thickness = desc.thickness;
    d.convexEdgeThreshold = desc.convex_edge_threshold;
    // The layer's field is 16 bits wide, so higher flag bits are dropped.
    d.flags = physx::PxU16(desc.flags);
    return wrap(*this,
                context->cooking->createHeightField(d, context->physics->getPhysicsInsertionCallback()));
}

} // namespace tarrowen
