// Reads arbitrary bytes as an OBJ file a unit's mesh imports. It either gives triangles whose every
// corner names one of its vertices, each with a normal of length 1, a texture coordinate and (when
// the file colours any) a colour, within
// the 16-bit index range, cooked into a triangle mesh the physics layer reads (and, turned from
// y-up, one of the same triangles), or fails with a message naming the file; nothing may leak or
// crash.
#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"
#include "pxl/pxl.h"
#include "support/fuzz_check.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace tarrowen;
using test::fuzz_check;

namespace {

class PhysicsAllocator : public physx::PxAllocatorCallback {
public:
    void *allocate(size_t size, const char *, const char *, int) override {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void *p) override { std::free(p); }
};

class QuietPhysics : public physx::PxErrorCallback {
public:
    void reportError(physx::PxErrorCode::Enum, const char *, const char *, int) override {}
};

physx::PxPhysics *physics;

// The physics layer takes the cooked mesh.
void check_cooked(const game_data::MeshTriangles &m) {
    const std::vector<u8> cooked = game_data::cooked_triangle_mesh(m);
    physx::PxDefaultMemoryInputData in(cooked.data(), u32(cooked.size()));
    physx::PxTriangleMesh *mesh = physics->createTriangleMesh(in);
    fuzz_check(mesh != nullptr);
    if (mesh) mesh->release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static PhysicsAllocator allocator;
    static QuietPhysics errors;
    physx::PxFoundation *foundation = PxCreateFoundation(physx::PX_FOUNDATION_VERSION, allocator, errors);
    physics = PxCreateBasePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 18)) return 0;
    try {
        game_data::MeshTriangles m = game_data::parse_obj_mesh(
            "meshes/rock.obj", std::string(reinterpret_cast<const char *>(data), size));
        fuzz_check(!m.indices.empty() && m.indices.size() <= game_data::MAX_MESH_TRIANGLES);
        fuzz_check(m.colours.empty() || m.colours.size() == m.positions.size());
        fuzz_check(m.uvs.size() == m.positions.size() && m.normals.size() == m.positions.size() &&
                   m.positions.size() <= game_data::MAX_MESH_VERTICES);
        for (const auto &corners : m.indices)
            for (u32 c : corners)
                fuzz_check(c < m.positions.size());
        for (const auto &n : m.normals)
            fuzz_check(std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1) < 1e-3f);
        check_cooked(m);
        game_data::turn_y_up_to_z_up(m);
        check_cooked(m);
    } catch (const game_data::SourceError &e) {
        fuzz_check(e.message.rfind("meshes/rock.obj: ", 0) == 0);
    }
    return 0;
}
