/*
 * Runs Lua snippets that set material values, shader pass flags and mesh visibility on units, and
 * checks what reaches the renderer. Setters are judged by the records the recording render world
 * collects, in which the fixture's hand-given ids tell the materials apart, while flags and
 * visibility are read from the mesh objects directly. Reading the records also empties them, so a
 * check sees what was sent since the last reading. The expected order of ids follows the order of
 * meshes in a unit and of linked units below it.
 */
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "render_object_script_test.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The eye unit `u` holds two meshes: `mesh` (slot "wood", material id 1) and a second one with
// slots "metal" (id 2) and "wood" (id 3), all registered. A unit `child` is linked under it and a
// `grandchild` under that, each with one mesh of one "wood" material (ids 4 and 5). The render
// globals list the pass flags "shadow_caster" (bit 0) and "outline" (bit 1).
class UnitMaterialModuleTest : public RenderObjectScriptTest {
protected:
    UnitMaterialModuleTest() : pair_geometry(allocator) {
        // The order fixes the slots of the second mesh: materials[0] is "metal" and gets id 2,
        // materials[1] is "wood" and gets id 3.
        pair_geometry.materials.push_back(IdString32("metal").id());
        pair_geometry.materials.push_back(IdString32("wood").id());
        child = spawn("units/eye");
        grandchild = spawn("units/eye");
        unit(child).set_link_parent(&unit(eye));
        unit(grandchild).set_link_parent(&unit(child));
        set_unit("child", child);
        set_unit("grandchild", grandchild);

        attach(mesh->reference, 40);
        attach(mesh->materials[0]->reference, 1);
        MeshObject *pair = add_mesh(eye, pair_geometry);
        attach(pair->materials[0]->reference, 2);
        attach(pair->materials[1]->reference, 3);
        // add_mesh has already put the second mesh into the unit's list, so this one lands behind
        // it and the swap below brings it to the front. Without that the expected ids would start
        // with 2 instead of 1.
        unit(eye).meshes.push_back(mesh);
        attach(add_mesh(child, geometry)->materials[0]->reference, 4);
        attach(add_mesh(grandchild, geometry)->materials[0]->reference, 5);
        // The first mesh comes first.
        std::swap(unit(eye).meshes[0], unit(eye).meshes[1]);

        // The flag list is global to the process, so its content is saved here and put back in the
        // destructor. Otherwise the two test flags would leak into other tests.
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        saved_flags = std::vector<IdString32>(flags.begin(), flags.end());
        flags.clear();
        // The position in the list is the bit in a mesh's pass_flags: 0x1 for the first and 0x2
        // for the second.
        flags.push_back(IdString32("shadow_caster"));
        flags.push_back(IdString32("outline"));
        EXPECT_EQ(run("Vector4 = tarrowen.Quaternion.from_elements VisibilityContexts = "
                      "tarrowen.VisibilityContexts"),
                  "");
        // Scripts get their Vector2 values from engine functions; this one makes them.
        lua_register(env->L, "Vector2", [](lua_State *L) {
            stack_of(L).push_vector2({float(luaL_checknumber(L, 1)), float(luaL_checknumber(L, 2))});
            return 1;
        });
        // Throws away what the setup itself sent, so that the first reading in a test starts
        // empty.
        records();
    }
    ~UnitMaterialModuleTest() override {
        Array<IdString32> &flags = render_globals::shader_pass_flags().flags;
        flags.clear();
        for (IdString32 f : saved_flags)
            flags.push_back(f);
        // The units let go of the meshes the test owns.
        for (UnitReference r : {eye, child, grandchild})
            unit(r).meshes.clear();
        for (MeshObject *m : owned)
            make_delete(allocator, m);
    }

    // Creates a mesh over the given geometry with a new material in each slot, appends it to the
    // unit and also records it in owned, which is what the destructor deletes from. The geometry
    // is passed by address, so it has to outlive the mesh.
    MeshObject *add_mesh(UnitReference owner, MeshGeometry &g) {
        MeshObjectPrototype p = {};
        p.scene_graph = &unit(owner).scene_graph;
        MeshObject *m = make_new<MeshObject>(allocator, allocator, p, &g);
        for (Material *&material : m->materials)
            material = make_new<Material>(allocator, allocator, nullptr);
        // Takes the count before the mesh is added to owned, so the meshes get 41, 42 and 43.
        // These stay clear of 40 for the first mesh and of 1 to 5 for the materials.
        attach(m->reference, 41 + u32(owned.size()));
        unit(owner).meshes.push_back(m);
        owned.push_back(m);
        return m;
    }

    // The material ids the records of a kind went to, in order.
    std::vector<u32> targets(u32 kind) {
        std::vector<u32> out;
        for (const RecordingRenderWorld::Record &r : records())
            if (r.kind == kind) out.push_back(r.at<u32>(4));
        return out;
    }

    MeshGeometry pair_geometry;
    UnitReference child, grandchild;
    // Index 0 is the second mesh of the eye unit, 1 the mesh of the child and 2 that of the
    // grandchild. The first mesh of the eye unit is not in here.
    std::vector<MeshObject *> owned;
    std::vector<IdString32> saved_flags;
};

TEST_F(UnitMaterialModuleTest, SettersReachTheirSlotsListsAndLinkedUnits) {
    using Ids = std::vector<u32>;
    struct Case {
        const char *code;
        u32 kind;
        Ids ids;
    } cases[] = {
        // A slot two meshes share is written in both; the first of a mesh's slots of that name.
        {"Unit.set_scalar_for_material(u, 'wood', 'k', 2)", Material::SET_SCALAR, {1, 3}},
        {"Unit.set_vector2_for_material(u, 'metal', 'k', Vector2(1, 2))", Material::SET_VECTOR2, {2}},
        {"Unit.set_vector3_for_material(u, 'glass', 'k', Vector3(1, 2, 3))", Material::SET_VECTOR3, {}},
        {"Unit.set_matrix4x4_for_material(u, 'wood', 'k', Matrix4x4.identity())",
         Material::SET_MATRIX4X4,
         {1, 3}},
        // Lists go slot by slot; a number instead of a table is an empty list.
        {"Unit.set_vector4_for_material_table(u, {'metal', 'wood'}, 'k', Vector4(1, 2, 3, 4))",
         Material::SET_VECTOR4,
         {2, 1, 3}},
        {"Unit.set_scalar_for_material_table(u, 7, 'k', 1)", Material::SET_SCALAR, {}},
        // All materials: children only with the flag, then the whole tree depth first.
        {"Unit.set_vector3_for_materials(u, 'k', Vector3(1, 2, 3))", Material::SET_VECTOR3, {1, 2, 3}},
        {"Unit.set_vector3_for_materials(u, 'k', Vector3(1, 2, 3), false)", Material::SET_VECTOR3, {1, 2, 3}},
        {"Unit.set_scalar_for_materials(u, 'k', 1, true)", Material::SET_SCALAR, {1, 2, 3, 4, 5}},
        {"Unit.set_vector2_for_materials_in_unit_and_childs(child, 'k', Vector2(1, 2))",
         Material::SET_VECTOR2,
         {4, 5}},
        {"Unit.set_color_for_materials_in_unit_and_childs(u, 'k', Vector4(1, 2, 3, 4))",
         Material::SET_VECTOR4,
         {1, 2, 3, 4, 5}},
    };
    // For the list {'metal', 'wood'}, "metal" is found in the second mesh alone and gives 2, then
    // "wood" is found in both meshes and gives 1 and 3. Grouping by mesh would have given 1 first.
    for (const Case &c : cases) {
        ASSERT_EQ(run(c.code), "") << c.code;
        EXPECT_EQ(targets(c.kind), c.ids) << c.code;
    }
}

TEST_F(UnitMaterialModuleTest, ValuesArriveAsScriptsGiveThemAndColoursAsRedGreenBlueAlpha) {
    // The script gives alpha first, on a scale up to 255: (255, 255, 0, 0) is opaque red and has
    // to arrive as (1, 0, 0, 1). grandchild has a single material, so exactly one record is
    // expected.
    ASSERT_EQ(run("Unit.set_color_for_materials(grandchild, 'color', Vector4(255, 255, 0, 0))"), "");
    std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Material::SET_VECTOR4));
    EXPECT_EQ(r[0].at<u32>(8), IdString32("color").id());
    // In these records the hash of the variable name is at offset 8 and the value starts at 12,
    // four bytes for each component.
    const float red[4] = {r[0].at<float>(12), r[0].at<float>(16), r[0].at<float>(20), r[0].at<float>(24)};
    EXPECT_THAT(red, testing::ElementsAre(testing::FloatNear(1, 1e-6f), 0, 0, testing::FloatNear(1, 1e-6f)));

    ASSERT_EQ(run("Unit.set_vector2_for_material(grandchild, 'wood', 'uv', Vector2(0.5, -2))"), "");
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].at<float>(12), 0.5f);
    EXPECT_EQ(r[0].at<float>(16), -2.0f);

    struct Case {
        const char *code, *error;
    } errors[] = {
        {"Unit.set_vector3_for_materials(u, 'k', Vector3(1, 2, 3), nil)", "boolean expected"},
        {"Unit.set_color_for_materials(u, 'k', Vector3(1, 2, 3))", "Vector4"},
        {"Unit.set_scalar_for_material(u, 'wood', 'k')", "number expected"},
        {"Unit.set_material(u, 'wood')", "string expected"},
    };
    // An explicit nil for the last flag is an error, although leaving the flag out is allowed. The
    // check after the loop shows that a refused call sends no record for some of the materials
    // either.
    for (const Case &c : errors)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    EXPECT_TRUE(records().empty());
}

TEST_F(UnitMaterialModuleTest, PassFlagsSetTheirBitAndAnUnknownOneIsFatal) {
    ASSERT_EQ(run("Unit.set_shader_pass_flag_for_meshes(u, 'outline', true)"), "");
    EXPECT_EQ(mesh->pass_flags, 0x2u);
    // owned[1] belongs to the child, which stays untouched because the call did not ask for linked
    // units.
    EXPECT_EQ(owned[1]->pass_flags, 0u);
    // The new bit is added to the one already set, so 0x2 becomes 0x3 on the first mesh. The
    // grandchild had none and ends with 0x1.
    ASSERT_EQ(run("Unit.set_shader_pass_flag_for_meshes_in_unit_and_childs(u, 'shadow_caster', true)"), "");
    EXPECT_EQ(mesh->pass_flags, 0x3u);
    EXPECT_EQ(owned[2]->pass_flags, 0x1u);
    // Clearing takes away the named bit alone: 0x3 becomes 0x1.
    ASSERT_EQ(run("Unit.set_shader_pass_flag_for_meshes(u, 'outline', false, true)"), "");
    EXPECT_EQ(mesh->pass_flags, 0x1u);
    expect_fatal("Unit.set_shader_pass_flag_for_meshes(u, 'glow', true)",
                 std::string("Shader pass flag \"") + IdString32("glow").to_string() +
                     "\" not found in render globals.",
                 "render_globals::shader_pass_flags().has_flag(flag)");
}

TEST_F(UnitMaterialModuleTest, MaterialIdsAndVisibilityContexts) {
    struct Case {
        std::string code, result;
    } cases[] = {
        {"return Unit.material_id('wood')", std::to_string(IdString32("wood").id() % 0x7FFFFFFFu)},
        {"return VisibilityContexts.OCCLUDER_CONTEXT", "4"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;

    // Context names as set_mesh_visibility maps them; a visible mesh keeps the bits of the mask.
    const std::pair<const char *, u8> contexts[] = {{"'occluder'", 16},
                                                    {"'default'", 1},
                                                    {"'shadow_caster'", 2},
                                                    {"'other'", 0},
                                                    {"VisibilityContexts.OCCLUDER_CONTEXT", 4}};
    for (const auto &c : contexts) {
        // Reset for each case, so that bits from the previous context cannot be mistaken for the
        // result of this one. A number is used as the mask itself, while a name is translated
        // first, which is why 'occluder' gives 16 and OCCLUDER_CONTEXT gives 4.
        mesh->visibility_flags = 0;
        ASSERT_EQ(run(std::string("Unit.set_mesh_visibility(u, 'lid', true, ") + c.first + ")"), "")
            << c.first;
        EXPECT_EQ(mesh->visibility_flags, c.second) << c.first;
    }
}

// Mesh properties: no component key is a scalar, x to w one component, any other key nothing.
TEST_F(UnitMaterialModuleTest, MeshPropertiesWriteTheNamedMeshsSlotMaterials) {
    ASSERT_EQ(run("Unit.set_property(u, 'meshes', 'lid', 'materials', 'wood', 'k', 2)"), "");
    std::vector<RecordingRenderWorld::Record> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Material::SET_SCALAR));
    EXPECT_EQ(r[0].at<u32>(4), 1u);
    EXPECT_EQ(r[0].at<float>(12), 2.0f);

    // With a component key the record has another layout: the index of the component is at offset
    // 12, with z as 2, and the value moves on to 16.
    ASSERT_EQ(run("Unit.set_property(u, 'meshes', 'lid', 'materials', 'wood', 'k', 'z', 3)"), "");
    r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].kind, u32(Material::SET_SCALAR_ELEMENT));
    EXPECT_EQ(r[0].at<u32>(12), 2u);
    EXPECT_EQ(r[0].at<float>(16), 3.0f);

    for (const char *code : {"Unit.set_property(u, 'meshes', 'lid', 'materials', 'wood', 'k', 'q', 3)",
                             "Unit.set_property(u, 'meshes', 'lid', 'textures', 'wood', 'k', 3)",
                             "Unit.set_property(u, 'meshes', 'other', 'materials', 'wood', 'k', 3)"}) {
        // An unknown component, property group or mesh name is neither an error nor a write, so
        // the empty script result has to be checked together with the empty records.
        ASSERT_EQ(run(code), "") << code;
        EXPECT_TRUE(records().empty()) << code;
    }
}

TEST_F(UnitMaterialModuleTest, SetLightMaterialChecksTheUnitFirst) {
    // The argument 5 is no light either, so getting the message about the deleted unit shows that
    // the unit is checked before the light. With a live unit the same argument fails on the light.
    EXPECT_THAT(run("Unit.set_light_material(dead, 5, 'lamp')"), HasSubstr("Accessing a deleted unit."));
    EXPECT_THAT(run("Unit.set_light_material(u, 5, 'lamp')"), HasSubstr("Light"));
}

} // namespace
} // namespace tarrowen::test
