/*
 * Drives `set_render_object_parameter` on a unit whose lights, camera and mesh share one name, and
 * checks both the state it leaves in the objects and the changes it sends. The fixture attaches
 * each object to a recording render world under its own id, so a record tells which object sent
 * it. `set` runs one target through the function and drains the records, so each call sees its own
 * changes only. The tests then cover meshes, lights and cameras in turn, each with targets that
 * must change nothing.
 */
#include "application/unit/unit_parameters.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "support/recording_render_world.h"

#include "../world/world_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using namespace unit_parameters;

const u32 NAME = 0x77, SLOT = 0x51, OTHER_SLOT = 0x52, VARIABLE = 0xAB;

// A unit with a spot and a box light and a camera of one name, and a mesh of that name whose three
// slots are SLOT, OTHER_SLOT and SLOT; every object sends its changes to `changes`.
class UnitParametersTest : public WorldTest {
protected:
    UnitParametersTest() : changes(allocator), geometry(allocator) {
        make_world(false);
        UnitWriter w;
        w.lights = 2;
        w.cameras = {{NAME, 0}};
        unit = spawn(unit_resource("lit", 1, nullptr, w));
        Light &spot = *unit->lights[0], &box = *unit->lights[1];
        spot.name = box.name = NAME;
        spot.state.type = LightState::SPOT;
        box.state.type = LightState::BOX;
        // These ids are what the expectations below name: 1 is the spot, 2 the box, 3 the camera,
        // and 10 to 12 are the mesh's materials in slot order. A new object needs an id of its
        // own, or its records could not be told apart.
        changes.attach(spot.reference, 1);
        changes.attach(box.reference, 2);
        changes.attach(unit->cameras[0]->reference, 3);
        geometry.materials.push_back(SLOT);
        geometry.materials.push_back(OTHER_SLOT);
        geometry.materials.push_back(SLOT);
        MeshObjectPrototype p = {};
        p.name = NAME;
        mesh = make_new<MeshObject>(allocator, allocator, p, &geometry);
        for (u32 i = 0; i < 3; ++i) {
            mesh->materials[i] = make_new<Material>(allocator, allocator, nullptr);
            changes.attach(mesh->materials[i]->reference, 10 + i);
        }
        unit->meshes.push_back(mesh);
    }
    ~UnitParametersTest() override {
        // The fixture made the mesh and deletes it, so the mesh must leave the unit's list first.
        // The unit lives on in the base fixture's world and would otherwise keep a pointer to
        // freed memory.
        unit->meshes.pop_back();
        make_delete(allocator, mesh);
    }

    // Sets the parameter and returns the (kind, object id) of every change sent.
    std::vector<std::pair<u32, u32>> set(std::initializer_list<u32> target, float value) {
        std::vector<u32> words(target);
        // Pads short targets with zeros, so the function can read all six words. A light target of
        // three words therefore has component 0.
        words.resize(6);
        set_render_object_parameter(*unit, words.data(), value);
        std::vector<std::pair<u32, u32>> sent;
        for (const auto &r : changes.take_records())
            sent.push_back({r.kind, r.at<u32>(4)});
        last = changes.take_records();
        return sent;
    }

    RecordingRenderWorld changes;
    MeshGeometry geometry;
    MeshObject *mesh;
    Unit *unit;
    std::vector<RecordingRenderWorld::Record> last;
};

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

TEST_F(UnitParametersTest, MeshParametersSetTheVariableOfEverySlotOfTheName) {
    // A last word of 0 sets the whole scalar instead of one element. Slots 0 and 2 carry SLOT,
    // hence ids 10 and 12; material 11 is under OTHER_SLOT and stays silent.
    EXPECT_THAT(set({MESH, NAME, MESH_MATERIAL, SLOT, VARIABLE, 0}, 0.5f),
                ElementsAre(Pair(Material::SET_SCALAR, 10), Pair(Material::SET_SCALAR, 12)));
    struct Case {
        u32 component, index;
    } elements[] = {
        {COMPONENT_X, 0}, {COMPONENT_Y, 1}, {COMPONENT_Z, 2}, {COMPONENT_W, 3}, {0x1234, 0xFFFFFFFF}};
    // X to W become element indices 0 to 3. An unknown component is still sent, with index
    // 0xFFFFFFFF, and is not dropped.
    for (const Case &c : elements) {
        std::vector<u32> words = {MESH, NAME, MESH_MATERIAL, OTHER_SLOT, VARIABLE, c.component};
        set_render_object_parameter(*unit, words.data(), 2.0f);
        const auto r = changes.take_records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, u32(Material::SET_SCALAR_ELEMENT));
        EXPECT_EQ(r[0].at<u32>(4), 11u);
        EXPECT_EQ(r[0].at<u32>(8), VARIABLE);
        EXPECT_EQ(r[0].at<u32>(12), c.index);
        EXPECT_EQ(r[0].at<float>(16), 2.0f);
    }
    EXPECT_THAT(set({MESH, NAME, 0x1, SLOT, VARIABLE, 0}, 1), IsEmpty()) << "only the material parameter";
    EXPECT_THAT(set({MESH, 0x78, MESH_MATERIAL, SLOT, VARIABLE, 0}, 1), IsEmpty()) << "another name";
}

TEST_F(UnitParametersTest, LightParametersGoToTheLightsThatHaveThem) {
    const LightState &spot = unit->lights[0]->state, &box = unit->lights[1]->state;
    const u32 state = Light::SET_STATE;
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_COLOR, COMPONENT_Y}, 0.5f),
                ElementsAre(Pair(state, 1), Pair(state, 2)));
    EXPECT_EQ(spot.color[1], 0.5f);
    EXPECT_EQ(box.color[1], 0.5f);
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_COLOR, COMPONENT_W}, 0.5f), IsEmpty()) << "no fourth colour";
    set({LIGHT, NAME, LIGHT_ENABLED}, 0.5f);
    // The light is enabled only by a value above one half: 0.5 sets DISABLED and 0.51 clears it
    // again.
    EXPECT_TRUE(spot.flags & LightState::DISABLED) << "0.5 disables";
    set({LIGHT, NAME, LIGHT_ENABLED}, 0.51f);
    EXPECT_FALSE(box.flags & LightState::DISABLED);
    set({LIGHT, NAME, LIGHT_INTENSITY}, 3);
    EXPECT_EQ(box.intensity, 3);
    // Kept from before the calls, to show that the box light's falloff and angle stay untouched
    // although its name matches.
    const float box_start = box.falloff_start, box_angle = box.spot_angle_end;
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_FALLOFF_START}, 4), ElementsAre(Pair(state, 1)))
        << "omni and spot only";
    EXPECT_EQ(spot.falloff_start, 4);
    EXPECT_EQ(box.falloff_start, box_start);
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_FALLOFF_END}, 5), ElementsAre(Pair(state, 1)));
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_SPOT_ANGLE_START}, 0.1f), ElementsAre(Pair(state, 1)));
    EXPECT_THAT(set({LIGHT, NAME, LIGHT_SPOT_ANGLE_END}, 0.2f), ElementsAre(Pair(state, 1)));
    EXPECT_EQ(spot.spot_angle_end, 0.2f);
    EXPECT_EQ(box.spot_angle_end, box_angle);
    EXPECT_THAT(set({LIGHT, NAME, 0x999}, 1), IsEmpty());
}

TEST_F(UnitParametersTest, CameraParametersKeepAwayFromZero) {
    CameraProjection &p = unit->cameras[0]->projection;
    // Starts in another mode, so that the switch to FROM_FOV made by setting the field of view can
    // be seen.
    p.frustum_mode = CameraProjection::TANGENT_BOUNDS;
    const u32 projection = Camera::SET_PROJECTION;
    // A value of 0 is raised to 1e-6 before it is stored; the far range below gets the same floor,
    // while 0.3 passes unchanged.
    EXPECT_THAT(set({CAMERA, NAME, CAMERA_VERTICAL_FOV}, 0), ElementsAre(Pair(projection, 3)));
    EXPECT_EQ(p.vertical_fov, 1e-6f);
    EXPECT_EQ(p.frustum_mode, u32(CameraProjection::FROM_FOV));
    set({CAMERA, NAME, CAMERA_NEAR_RANGE}, 0.3f);
    set({CAMERA, NAME, CAMERA_FAR_RANGE}, 0);
    EXPECT_EQ(p.near_range, 0.3f);
    EXPECT_EQ(p.far_range, 1e-6f);
    EXPECT_THAT(set({CAMERA, NAME, 0x999}, 1), IsEmpty());
    EXPECT_THAT(set({0x12345678, NAME, CAMERA_NEAR_RANGE}, 1), IsEmpty()) << "an unknown kind";
    EXPECT_EQ(p.near_range, 0.3f);
}

} // namespace
} // namespace tarrowen::test
