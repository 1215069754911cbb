/*
 * Checks that a mesh keeps its own state, reports changes to the render world as records, and
 * fills its material slots from material resources. The record tests attach the mesh under id 9,
 * call its setters and read the raw payload bytes back at fixed offsets. Taking the records
 * empties the world's queue, so a check sees just what was written since the previous one. The
 * material tests look at the slots, the log and the crash report instead.
 */
#include "engine/scene/material_manager.h"
#include "mesh_fixture.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/material_resource.h"

#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;
using Record = RecordingRenderWorld::Record;

class MeshObjectTest : public MeshFixture {
protected:
    // A material set with one material named "wood" of shader 0x5EED.
    MaterialManager &wood_set() {
        // Built on the first call and kept for the test, so later calls return the same set and
        // its material can be compared by address. The member is null until then.
        if (!set) {
            set = std::make_unique<MaterialManager>(a);
            MaterialSlot *slot = make_new<MaterialSlot>(*set, *set);
            slot->name = WOOD;
            slot->material = make_new<Material>(*set, *set, nullptr);
            slot->material->shader = 0x5EED;
            set->slots.push_back(slot);
        }
        return *set;
    }
    std::unique_ptr<MaterialManager> set;
};

TEST_F(MeshObjectTest, ConstructionCopiesThePrototypeAndLeavesEverySlotEmpty) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    EXPECT_EQ(mesh->tag, u32(MeshObject::TYPE_TAG));
    EXPECT_EQ(mesh->reference.id, u32(MeshObject::NO_ID));
    EXPECT_EQ(mesh->visibility_flags, 0xFF);
    EXPECT_EQ(mesh->culling_flags, 0x21u);
    EXPECT_EQ(mesh->pass_flags, 0x4u);
    EXPECT_EQ(mesh->bounding_volume[5], 2.5f);
    EXPECT_EQ(mesh->reserved, 0xABCDu);
    // One entry per material slot, not per draw range: three ranges share these two slots.
    ASSERT_EQ(mesh->materials.size(), 2u);
    EXPECT_EQ(mesh->materials[0], nullptr);
    EXPECT_EQ(mesh->materials[1], nullptr);
}

TEST_F(MeshObjectTest, EverySenderWritesItsPayloadOnlyWhenRegistered) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    give_materials(*mesh);
    struct Case {
        u32 kind, size, alignment;
        std::function<void(MeshObject &)> send;
    };
    // The two list records grow with the draw ranges: three u32 ids after 16 bytes give 28, and
    // three 8-byte pointers after 24 bytes give 48. The pass flags case flips bit 0x10 on each
    // call, because sending the flags the mesh already has would write no record.
    const Case cases[] = {
        {MeshObject::SET_VISIBILITY, 16, 4, [](MeshObject &m) { m.set_visibility(false, 2); }},
        {MeshObject::SET_PASS_FLAGS, 16, 8,
         [](MeshObject &m) { m.set_shader_pass_flags(m.pass_flags ^ 0x10); }},
        {MeshObject::SET_MATERIALS, 16 + 4 * 3, 4, [](MeshObject &m) { m.reflect_materials(); }},
        {MeshObject::SET_INSTANCE_KEY, 12, 4, [](MeshObject &m) { m.set_instance_key(5); }},
        {MeshObject::SET_SORT_VALUE, 16, 8, [](MeshObject &m) { m.set_explicit_sort_value(3); }},
        {MeshObject::SET_SKINNING, 24 + 8 * 3, 4, [](MeshObject &m) { m.reflect_skinning(); }},
        {MeshObject::SET_SSM_VISIBILITY, 20, 4, [](MeshObject &m) { m.set_ssm_visibility(7); }},
        {MeshObject::SET_CULLING, 16, 4, [](MeshObject &m) { m.set_culling(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        c.send(*mesh);
        EXPECT_TRUE(world.take_records().empty()) << "an unregistered mesh writes nothing";
    }
    // The same calls run again, now with an id. Each must give exactly one record, headed by the
    // mesh's class and then this id.
    world.attach(mesh->reference, 9);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        c.send(*mesh);
        const std::vector<Record> r = world.take_records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].kind, c.kind);
        EXPECT_EQ(r[0].payload.size(), c.size);
        EXPECT_EQ(r[0].payload_offset % c.alignment, 0u);
        EXPECT_EQ(r[0].at<u32>(0), u32(MESH_CLASS));
        EXPECT_EQ(r[0].at<u32>(4), 9u);
    }
}

TEST_F(MeshObjectTest, PayloadsCarryTheMeshState) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    give_materials(*mesh);
    world.attach(mesh->reference, 9);
    mesh->set_explicit_sort_value(3);
    mesh->set_ssm_visibility(7);
    mesh->set_culling(true);
    mesh->set_culling(false);
    mesh->reflect_materials();
    std::vector<Record> r = world.take_records();
    ASSERT_EQ(r.size(), 5u);
    // The sort value travels already shifted by 11 bits, so 3 arrives as 6144.
    EXPECT_EQ(r[0].at<u64>(8), u64(3) << 11);
    EXPECT_EQ(r[1].at<u8>(8), 7);
    // Besides its own byte at 8, this record repeats the culling flags at 12 and the visibility
    // mask at 16.
    EXPECT_EQ(r[1].at<u32>(12), 0x21u);
    EXPECT_EQ(r[1].at<u8>(16), 0xFF);
    EXPECT_EQ(r[2].at<u32>(8), 0x21u);
    EXPECT_EQ(r[2].at<u8>(12), 0xFF);
    // The culling switch is sent as a whole byte: 0xFF for true, as in the record before, and 0x00
    // for false.
    EXPECT_EQ(r[3].at<u8>(12), 0x00);
    // Kind 2: the material id of each draw range's slot.
    EXPECT_EQ(r[4].at<u32>(8), 3u);
    // Offset of the id list from the start of the payload. The ranges use slots 0, 1 and 0, so the
    // list reads 40, 41, 40.
    EXPECT_EQ(r[4].at<u32>(12), 16u);
    EXPECT_EQ(r[4].at<u32>(16), 40u);
    EXPECT_EQ(r[4].at<u32>(20), 41u);
    EXPECT_EQ(r[4].at<u32>(24), 40u);

    // The pass flags go out only when they change.
    mesh->set_shader_pass_flags(mesh->pass_flags);
    EXPECT_TRUE(world.take_records().empty());
}

TEST_F(MeshObjectTest, VisibilityIsSentUnlessShowingBitsThatAreAllSet) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    world.attach(mesh->reference, 9);
    // A new mesh starts with mask 0xFF, so showing all bits changes nothing and no record goes
    // out.
    mesh->set_visibility(true, 0xFF);
    EXPECT_TRUE(world.take_records().empty()) << "showing with every mask bit set";
    mesh->set_visibility(false, 0xFF);
    mesh->set_visibility(false, 0xFF);
    std::vector<Record> r = world.take_records();
    ASSERT_EQ(r.size(), 2u) << "hiding an all-hidden mesh still sends";
    EXPECT_EQ(r[1].at<u8>(12), 0);
    // The mask is 0 here, so showing 0x06 sets bits that were clear. The record holds the
    // resulting mask, not the change.
    mesh->set_visibility(true, 0x06);
    r = world.take_records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at<u8>(12), 0x06);
    EXPECT_EQ(mesh->visibility_flags, 0x06);
}

TEST_F(MeshObjectTest, SkinningCarriesTheWeightCountAndEachBatchsTemplate) {
    std::unique_ptr<MeshObject> mesh = make_mesh();
    give_materials(*mesh);
    MaterialTemplate wood(a), metal(a);
    mesh->materials[0]->material_template = &wood;
    mesh->materials[1]->material_template = &metal;
    world.attach(mesh->reference, 9);
    // A 7 in an element's first field marks blend weights. In the second case the first such
    // element decides, giving 4, and the {7, 5, ...} after it has no effect.
    struct Case {
        const char *what;
        std::vector<VertexElement> elements;
        u32 weights;
    } cases[] = {
        {"no blend weights", {{0, 2, 0, 0, 0, {}}}, 0},
        {"first blend weights, four floats",
         {{0, 2, 0, 0, 0, {}}, {7, 3, 0, 1, 0, {}}, {7, 5, 1, 1, 0, {}}},
         4},
        {"three halves", {{7, 7, 0, 1, 0, {}}}, 3},
        {"four bytes", {{7, 18, 0, 1, 0, {}}}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The mesh was built before this edit. It reads the geometry at the time of sending, so
        // the next skinning record already shows the new elements.
        geometry.channels.element_count = u32(c.elements.size());
        for (u32 i = 0; i < c.elements.size(); ++i)
            geometry.channels.elements[i] = c.elements[i];
        mesh->reflect_skinning();
        const std::vector<Record> r = world.take_records();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].at<u32>(8), c.weights);
        EXPECT_EQ(r[0].at<u32>(12), 3u);
        EXPECT_EQ(r[0].at<u32>(16), 0u);
        // The template list starts at byte 24 with one pointer per draw range, not per slot, which
        // is why the wood template appears first and last.
        EXPECT_EQ(r[0].at<u32>(20), 24u);
        EXPECT_EQ(r[0].at<const void *>(24), &wood);
        EXPECT_EQ(r[0].at<const void *>(32), &metal);
        EXPECT_EQ(r[0].at<const void *>(40), &wood);
    }
}

TEST_F(MeshObjectTest, AMeshWithoutDrawRangesSendsEmptyLists) {
    // Cleared before the mesh is built. The records are still sent, but end after their fixed
    // parts of 16 and 24 bytes and carry a count of 0.
    geometry.ranges.clear();
    std::unique_ptr<MeshObject> mesh = make_mesh();
    world.attach(mesh->reference, 9);
    mesh->reflect_materials();
    mesh->reflect_skinning();
    const std::vector<Record> r = world.take_records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].payload.size(), 16u);
    EXPECT_EQ(r[0].at<u32>(8), 0u);
    EXPECT_EQ(r[1].payload.size(), 24u);
    EXPECT_EQ(r[1].at<u32>(12), 0u);
}

TEST_F(MeshObjectTest, AssignedMaterialsAreCopiesOrFallbacksByTheMissingMaterialLevel) {
    const u32 MISSING_SHADER = IdString32("missing_shader").id();
    struct Case {
        const char *what;
        bool fallback_registered;
    } cases[] = {{"with a substitute shader", true}, {"without one", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting over here matters for the second case: a fallback shader left from the first
        // would give the metal slot 0xFA11 where 0 is expected.
        render_globals::init(a);
        render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_WARNING);
        if (c.fallback_registered) render_globals::set_fallback_name(MISSING_SHADER, 0xFA11);
        std::unique_ptr<MeshObject> mesh = make_mesh();
        CapturedLog log;
        // The set holds only "wood", so slot 0 gets a copy from it and slot 1, "metal", takes the
        // missing-material path and logs a warning.
        mesh->assign_materials(&wood_set(), IdString64("units/box").id());
        ASSERT_NE(mesh->materials[0], nullptr);
        EXPECT_EQ(mesh->materials[0]->shader, 0x5EEDu);
        EXPECT_EQ(mesh->materials[0]->defer_shader, 1u);
        EXPECT_NE(mesh->materials[0], set->slots[0]->material) << "a copy";
        const Material *fallback = mesh->materials[1];
        ASSERT_NE(fallback, nullptr);
        EXPECT_EQ(fallback->tag, u32(Material::TYPE_TAG));
        EXPECT_EQ(fallback->reference.id, u32(Material::NO_HANDLE));
        EXPECT_EQ(fallback->shader, c.fallback_registered ? 0xFA11u : 0u);
        EXPECT_EQ(fallback->defer_shader, 1u);
        EXPECT_EQ(fallback->name, 0u);
        EXPECT_EQ(fallback->material_template, nullptr);
        EXPECT_THAT(log.text, HasSubstr("MeshObject"));
        EXPECT_THAT(log.text,
                    HasSubstr(std::string("Failed looking up material: `") + IdString32(METAL).to_string() +
                              "` in material manager for mesh `" + IdString32(LID).to_string() +
                              "` in unit `" + IdString64("units/box").to_string() + "`"));
    }

    // At this level a missing material ends in a crash report instead of a fallback. With a null
    // set even the first slot fails, so the report names "wood" and not "metal". Its message uses
    // straight quotes where the warning uses backticks.
    render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_ERROR);
    std::unique_ptr<MeshObject> mesh = make_mesh();
    CrashCapture crash;
    crash.exit_code_of([&] { mesh->assign_materials(nullptr, IdString64("units/box").id()); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_EQ(crash.reports[0].message, std::string("Failed looking up material: '") +
                                            IdString32(WOOD).to_string() +
                                            "' in material manager for mesh '" + IdString32(LID).to_string() +
                                            "' in unit '" + IdString64("units/box").to_string() + "'");
    // The expected text includes the position number 54 that the engine reports, so a change of
    // that number fails this check.
    EXPECT_THAT(crash.reports[0].details, HasSubstr("At `runtime/engine/scene/mesh_object:54` in function "
                                                    "`tarrowen::MeshObject::assign_materials`"));
}

TEST_F(MeshObjectTest, SetMaterialReplacesEverySlotOfTheNameAndReportsTheOldId) {
    // Must come before both the mesh and its materials are made, since give_materials takes each
    // material's name from this list.
    geometry.materials[1] = WOOD; // both slots named "wood"
    std::unique_ptr<MeshObject> mesh = make_mesh();
    give_materials(*mesh);
    MaterialSetResource set_resource(&wood_set());

    MeshObject::Replaced r = mesh->set_material(WOOD, &set_resource, WOOD);
    EXPECT_EQ(r.old_id, 41u) << "the last replaced slot's old id";
    EXPECT_EQ(r.material, mesh->materials[1]);
    EXPECT_EQ(mesh->materials[0]->shader, 0x5EEDu);
    EXPECT_EQ(mesh->materials[1]->shader, 0x5EEDu);

    // The first name picks the slots and the last one picks the material in the set. Both slots
    // are still found as "wood", but "stone" is not in the set, so each gets a fallback.
    r = mesh->set_material(WOOD, &set_resource, IdString32("stone").id());
    EXPECT_EQ(r.old_id, u32(MeshObject::NO_ID)) << "the copies were never registered";
    EXPECT_EQ(r.material->shader, 0u) << "a set without the name gives a fallback";

    Material single_source(a, nullptr);
    single_source.shader = 0x51;
    SingleMaterialResource single(&single_source);
    r = mesh->set_material(IdString32("glass").id(), &single, 0);
    EXPECT_EQ(r.material, nullptr) << "no slot of that name";

    Array<MeshObject::Replaced> out(a);
    // Results are appended in slot order without clearing the array, so the second call, with no
    // resource, puts its two fallbacks at 2 and 3.
    mesh->set_all_materials(out, &single);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].material->shader, 0x51u);
    EXPECT_EQ(out[1].material, mesh->materials[1]);
    mesh->set_all_materials(out, nullptr);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].material->shader, 0u);
}

} // namespace
} // namespace tarrowen::test
