/*
 * Runs the Flow nodes that set light and material values on real Light, Material and MeshObject
 * objects, then checks the object's own state and the records that reach a recording render world.
 * A test builds a node from a type number and a list of slots, fills the slots, runs it, and reads
 * back state, slots and fired ports. An object has to be attached to the recorder before the run
 * for its change to be recorded. Taking the records empties the recorder, so a count covers what
 * was recorded since the last take.
 */
#include "application/flow/flow_nodes_light.h"
#include "application/flow/flow_scene_test_support.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "support/crash_capture.h"
#include "support/recording_render_world.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

class FlowLightMaterialNodes : public FlowSceneTest {
protected:
    FlowLightMaterialNodes() : graph(allocator, 1), recording(allocator) { make_world(false); }
    // The falloff end and spot angle differ from the 0.25 that the setter test writes, so an
    // accepted write shows up in the state. CASTS_SHADOWS is set so that a node changing another
    // flag can be seen to keep it.
    Light light(u32 type) {
        LightState s = {};
        s.type = type;
        s.falloff_end = 10;
        s.spot_angle_start = 1;
        s.flags = LightState::CASTS_SHADOWS;
        return Light(&graph, 0, s, 1);
    }

    SceneGraph graph;
    RecordingRenderWorld recording;
};

TEST_F(FlowLightMaterialNodes, ParameterSettersWriteOnlyTheFieldsOfTheLightsType) {
    struct Case {
        const char *what;
        u32 node_type, light_type;
        bool value_connected;
        bool changed;
    } cases[] = {
        {"spot angle of an omni light", 210, LightState::OMNI, true, false},
        {"spot angle of a spot light", 210, LightState::SPOT, true, true},
        {"falloff end of a box light", 207, LightState::BOX, true, false},
        {"falloff end of an omni light", 207, LightState::OMNI, true, true},
        {"intensity of a box light", 191, LightState::BOX, true, true},
        {"unconnected intensity", 191, LightState::OMNI, false, false},
    };
    // The fired ports and the recorder are shared by the cases, so the ports are cleared here and
    // the records are taken at the end of the loop body.
    for (const Case &k : cases) {
        fired().clear();
        Light l = light(k.light_type);
        recording.attach(l.reference, 9);
        const LightState before = l.state;
        auto n = node(k.node_type, {NC, SLOT_B, k.value_connected ? SLOT_C : NC}, 1);
        n->set(SLOT_B, &l);
        // Written for the unconnected case too: there the node's third word is NC, so 0.25 sits in
        // the block unread and the intensity must stay as it was.
        n->set(SLOT_C, 0.25f);
        n->run();
        // Compares the whole LightState, so an unchanged light has no field touched. For a changed
        // one it shows that something was written, not which field.
        EXPECT_EQ(memcmp(&before, &l.state, sizeof before) != 0, k.changed) << k.what;
        EXPECT_EQ(recording.take_records().size(), k.changed ? 1u : 0u) << k.what;
        // Port 0 fires even when the light's type refuses the value, so the flow goes on either
        // way.
        EXPECT_EQ(fired(), (std::vector<u32>{0})) << k.what;
    }
}

TEST_F(FlowLightMaterialNodes, EnabledTypeAndMaterialOfLights) {
    Light l = light(LightState::OMNI);
    recording.attach(l.reference, 9);
    auto enabled = node(212, {NC, SLOT_B, NC}, 1);
    enabled->set(SLOT_B, &l);
    enabled->run();
    // The unconnected input reads as zero, which sets DISABLED beside the shadow flag instead of
    // replacing it.
    EXPECT_EQ(l.state.flags, u32(LightState::CASTS_SHADOWS | LightState::DISABLED)) << "unconnected disables";
    EXPECT_EQ(recording.take_records().size(), 1u);

    auto type = node(213, {NC, SLOT_B, TEXT_A}, 1);
    type->set(SLOT_B, &l);
    type->set_text(TEXT_A, "spot");
    type->run();
    EXPECT_EQ(l.state.type, u32(LightState::SPOT));
    // Type names are case sensitive: "spot" was taken above, while "Spot" ends in a fatal report,
    // so this run goes through the crash capture.
    type->set_text(TEXT_A, "Spot");
    CrashCapture crash;
    crash.exit_code_of([&] { type->run(); });
    ASSERT_EQ(crash.reports.size(), 1u);
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_NE(report.find("Unknown light type Spot"), std::string::npos) << report;
    EXPECT_NE(report.find("tarrowen::trigger_set_light_type"), std::string::npos) << report;
    EXPECT_NE(report.find("runtime/application/flow/flow_nodes_light"), std::string::npos) << report;

    auto material = node(205, {SLOT_B, SLOT_C});
    material->set(SLOT_B, &l);
    // A non-null marker that is never dereferenced. A light has no material to find, and the node
    // must overwrite the marker with null rather than leave the slot alone.
    material->set(SLOT_C, reinterpret_cast<Material *>(8));
    material->run();
    EXPECT_EQ(material->get<Material *>(SLOT_C), nullptr);
}

TEST_F(FlowLightMaterialNodes, UnitLightsMoveWithTheirUnit) {
    UnitWriter writer;
    writer.lights = 2;
    Unit *u = spawn(unit_resource("lit", 1, nullptr, writer));
    auto position = node(194, {SLOT_A, NC, SLOT_C}, 1);
    position->set(SLOT_A, u->reference);
    position->set(SLOT_C, Vector3{1, 2, 3});
    position->run();
    EXPECT_TRUE(near(u->scene_graph.local[0].pos, {1, 2, 3}));
    EXPECT_TRUE(moving(u));

    // Box lights take intensity, not falloffs.
    ASSERT_EQ(u->lights[0]->state.type, u32(LightState::BOX));
    // Read from the first light but compared with both below, so the test relies on the two
    // starting with the same falloff.
    const float falloff_start = u->lights[0]->state.falloff_start;
    // With a unit in the first slot and no light in the second, the value goes to the lights of
    // the unit.
    auto intensity = node(191, {SLOT_A, NC, SLOT_C}, 1);
    intensity->set(SLOT_A, u->reference);
    intensity->set(SLOT_C, 4.0f);
    intensity->run();
    auto falloff = node(206, {SLOT_A, NC, SLOT_C}, 1);
    falloff->set(SLOT_A, u->reference);
    falloff->set(SLOT_C, 4.0f);
    falloff->run();
    for (const Light *l : u->lights) {
        EXPECT_EQ(l->state.intensity, 4.0f);
        EXPECT_EQ(l->state.falloff_start, falloff_start);
    }
    // One firing per node run, not per light: three nodes ran, and the falloff node counts
    // although it changed nothing.
    EXPECT_EQ(fired().size(), 3u);
}

TEST_F(FlowLightMaterialNodes, MaterialVariablesAndPassFlags) {
    Material m(allocator, nullptr);
    m.name = IdString32("paint").id();
    recording.attach(m.reference, 4);
    auto variable = node(244, {SLOT_A, TEXT_A, SLOT_B, SLOT_C}, 1);
    variable->set(SLOT_A, &m);
    variable->set_text(TEXT_A, "tint");
    variable->set(SLOT_B, 0.5f);
    variable->set(SLOT_C, Vector3{1, 2, 3});
    variable->run();
    const auto records = recording.take_records();
    // One run with both values connected gives two records, the vector first and the scalar
    // second. Both carry the variable's name hash at byte 8.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, u32(Material::SET_VECTOR3));
    EXPECT_EQ(records[1].kind, u32(Material::SET_SCALAR));
    EXPECT_EQ(records[0].at<u32>(8), IdString32("tint").id());
    EXPECT_EQ(records[1].at<u32>(8), IdString32("tint").id());

    // The render globals are process wide, so they are set up here only if nobody did so before,
    // and shut down at the end under the same condition.
    const bool had_globals = render_globals::initialized();
    if (!had_globals) render_globals::init(allocator);
    Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
    const u32 saved = flags.size();
    flags.push_back(IdString32("outline"));
    // A flag's bit is its index in the list. With 3 flags already there, "outline" lands at index
    // 3 and its mask is 1 << 3 = 8.
    const u64 bit = u64(1) << saved;
    struct Case {
        const char *what, *flag;
        bool registered;
        u64 mask;
    } cases[] = {
        {"registered flag", "outline", true, bit},
        {"unknown flag", "glow", true, 0},
        {"material outside a render world", "outline", false, 0},
    };
    for (const Case &k : cases) {
        // A new material per case, so a mask left by the registered case can't hide a failure in
        // the next two.
        Material target(allocator, nullptr);
        if (k.registered) recording.attach(target.reference, 5);
        auto n = node(245, {SLOT_A, TEXT_A, SLOT_B}, 1);
        n->set(SLOT_A, &target);
        n->set_text(TEXT_A, k.flag);
        n->set(SLOT_B, u32(1));
        n->run();
        EXPECT_EQ(target.pass_flags, k.mask) << k.what;
        recording.take_records();
    }
    // Drops the added flag through a reference into the globals, so it has to come before the
    // shutdown.
    flags.resize(saved);
    if (!had_globals) render_globals::shutdown();

    // A mesh's material by name; null for a name it lacks.
    MeshObjectPrototype prototype = {};
    prototype.scene_graph = &graph;
    MeshObject mesh(allocator, prototype, nullptr);
    mesh.materials.push_back(&m);
    for (const char *name : {"paint", "rust"}) {
        auto find = node(243, {SLOT_A, TEXT_A, SLOT_B});
        find->set(SLOT_A, &mesh);
        find->set_text(TEXT_A, name);
        find->run();
        EXPECT_EQ(find->get<Material *>(SLOT_B), strcmp(name, "paint") ? nullptr : &m) << name;
    }
    // The list holds a pointer to m, a local of this test, so it is emptied before the mesh's
    // destructor runs.
    mesh.materials.clear();
}

} // namespace
} // namespace tarrowen::test
