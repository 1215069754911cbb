/*
 * Checks which meshes of a level-of-detail object are drawn into a shadow map, once for maps that
 * follow the current step and once for the static map, which looks at all steps. The fixture
 * builds five render meshes that differ in their culling and visibility flags and puts four in the
 * fine step and one in the coarse step. The kernels answer with indices into the render world's
 * objects, so the order in which the constructor adds the meshes decides the expected numbers.
 */
#include "application/rendering/lod_object.h"
#include "application/rendering/render_world.h"
#include "application/rendering/resource_generator/shadow_mapping/shadow_caster_kernel.h"
#include "application/unit/unit_resource.h"
#include "engine/scene/mesh_fixture.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_mesh_object.h"

#include <cstring>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using namespace resource_generator;
using testing::ElementsAre;

class ShadowCasterKernelTest : public MeshFixture {
protected:
    ShadowCasterKernelTest()
        : mesh(make_mesh()), caster(a, *mesh, 0, 0), default_only(a, *mesh, 0, 0),
          shadow_mask_only(a, *mesh, 0, 0), hidden(a, *mesh, 0, 0), coarse(a, *mesh, 0, 0), description(a),
          render_world(a, nullptr, nullptr, nullptr),
          camera(CameraProjection{0.1f, 100, 1, 0, 0, 0, 0, CameraProjection::PERSPECTIVE, 0},
                 camera::identity()) {
        // Bit 0 stands for the default context and bit 1 for the caster context, and a context
        // counts when its bit is set in both masks. The caster gives 2 & 2 = 2, default_only 1 & 3
        // = 1 and shadow_mask_only 3 & 1 = 1. The hidden mesh has neither bit in its culling
        // flags.
        caster.culling_flags = 2, caster.visibility_flags = 2;
        default_only.culling_flags = 1, default_only.visibility_flags = 3;
        shadow_mask_only.culling_flags = 3, shadow_mask_only.visibility_flags = 1;
        hidden.culling_flags = 0x20, hidden.visibility_flags = 3; // selected for the static map only
        coarse.culling_flags = 2, coarse.visibility_flags = 2;
        for (void *twin : {static_cast<void *>(&caster), static_cast<void *>(&default_only),
                           static_cast<void *>(&shadow_mask_only), static_cast<void *>(&hidden),
                           static_cast<void *>(&coarse)})
            render_world.objects.push_back(twin);
        // Two steps by screen height: the fine one above 0.6, the coarse one below.
        for (u32 i = 0; i < 2; ++i)
            description.steps.push_back(UnitLodObjectDesc::Step(a));
        const float fine[2] = {1.0f, 0.6f}, rough[2] = {0.6f, 0.0f};
        memcpy(description.steps[0].values, fine, sizeof fine);
        memcpy(description.steps[1].values, rough, sizeof rough);
        lod = std::make_unique<LODObject>(description, nullptr, 0);
        twin = std::make_unique<RenderLODObject>(a, *lod, nullptr, 0, 0);
        for (u32 slot : {0u, 1u, 2u, 3u})
            twin->steps[0].members.push_back({MESH_CLASS, slot});
        twin->steps[1].members.push_back({MESH_CLASS, 4});
        RenderCamera::update_frustum(camera, 1, 1, 1);
        params = {};
        params.lod_camera = params.shadow_camera = &camera;
        params.render_world = &render_world;
        params.lod_multiplier = 1.0f;
    }
    // The world's list points at meshes that are members of the fixture, so it is emptied before
    // the world is destroyed.
    ~ShadowCasterKernelTest() override { render_world.objects.clear(); }

    // Declared ahead of the render meshes, because members are initialised in declaration order
    // and those are built from it.
    std::unique_ptr<MeshObject> mesh;
    RenderMeshObject caster, default_only, shadow_mask_only, hidden, coarse;
    UnitLodObjectDesc description;
    std::unique_ptr<LODObject> lod;
    std::unique_ptr<RenderLODObject> twin;
    RenderWorld render_world;
    RenderCamera camera;
    ShadowCasterRenderParams params;
};

TEST_F(ShadowCasterKernelTest, LodStepsCastOnlyWithTheCasterContextInBothMasks) {
    Array<u32> out(a);
    twin->height_override = 0.8f;
    shadow_lod_meshes(params, *twin, out);
    EXPECT_THAT(std::vector<u32>(out.begin(), out.end()), ElementsAre(0u));
    // A height of 0.3 falls in the coarse step's range of 0.6 to 0. The array still holds the
    // first result, so the kernel has to replace its contents and not append.
    twin->height_override = 0.3f;
    shadow_lod_meshes(params, *twin, out);
    EXPECT_THAT(std::vector<u32>(out.begin(), out.end()), ElementsAre(4u));
}

TEST_F(ShadowCasterKernelTest, TheStaticMapTakesEveryStepVisibleByDefaultOrAsCaster) {
    Array<u32> out(a);
    static_lod_meshes(params, *twin, out);
    // The mesh hidden from both contexts is skipped although the static map selects it.
    EXPECT_THAT(std::vector<u32>(out.begin(), out.end()), ElementsAre(0u, 1u, 2u, 4u));
}

} // namespace
} // namespace tarrowen::test
