/*
 * Checks materials from their slot stream to their render twin. Setters on a registered material
 * write records into the recording world, and a test reads those payloads at fixed offsets or
 * applies them to a twin; without a registration only some local fields change. Copies share locks
 * in a ResourceManager, which counts one lock per copy. MaterialManager turns a byte stream, built
 * here by a small writer, into slots and then into materials, and damaged streams are rejected.
 * The last test finds a material pointer behind the sections of a resource.
 */
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/render_material.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/id_string.h"
#include "support/crash_capture.h"
#include "support/recording_render_world.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarrowen::test {
namespace {

u32 condition_a(const u32 *, u32, void *) {
    return 1;
}
u32 condition_b(const u32 *, u32, void *) {
    return 0;
}

// A little-endian writer of material slot streams.
struct SlotWriter {
    std::vector<u8> bytes;
    void u32_(u32 v) { append(&v, 4); }
    void u64_(u64 v) { append(&v, 8); }
    void append(const void *p, size_t n) {
        const u8 *b = static_cast<const u8 *>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // A slot with one texture, one pair, one scalar variable and its 4-byte blob.
    void slot(u32 name, u32 shader, float value) {
        // A slot takes 76 bytes: 20 up to and including the texture count, 12 for the texture, 12
        // for the pair and its count, 24 for the variable and its count, and 8 for the blob with
        // its length.
        u32_(name);
        u32_(shader);
        u64_(0);
        u32_(1);
        u32_(IdString32("diffuse").id());
        u64_(0);
        u32_(1);
        u32_(7);
        u32_(8);
        u32_(1);
        const u32 v[5] = {0, 1, IdString32("alpha").id(), 0, 0};
        append(v, sizeof v);
        u32_(4);
        append(&value, 4);
    }
};

class MaterialTest : public WithGlobalAllocators {
protected:
    MaterialTest() : world(memory_globals::default_allocator()), material(allocator(), nullptr) {}
    static Allocator &allocator() { return memory_globals::default_allocator(); }

    RecordingRenderWorld world;
    Material material;
};

TEST_F(MaterialTest, EveryRecordKindHasItsPayloadSizeAndAlignment) {
    world.attach(material.reference, 12);
    Material::class_id = 5;
    const u32 texture[2] = {0, 0x1234};
    // Two tables chained as first, then second; the names 1, 2, 3 show the order after flattening.
    const ConditionFunctionEntry entries[3] = {
        {1, condition_a, nullptr}, {2, condition_b, nullptr}, {3, condition_a, nullptr}};
    const ConditionFunctionTable second = {entries + 2, 1, nullptr};
    const ConditionFunctionTable first = {entries, 2, &second};
    // The setters are called in the order of the record kinds, so record k must have kind k. A new
    // call in between would shift the table of sizes below.
    material.set_texture(1, texture);
    material.set_shader(2);
    material.set_shader_pass_flags(3);
    material.set_scalar(4, 1.0f);
    material.set_scalar_element(4, 2, 1.0f);
    material.set_vector2(5, {1, 2});
    material.set_vector3(6, {1, 2, 3});
    material.set_vector4(7, {1, 2, 3, 4});
    material.set_matrix4x4(8, {});
    material.set_condition_functions(&first);

    const std::vector<RecordingRenderWorld::Record> r = world.take_records();
    // Payloads start with the class id and the material id, 8 bytes. A scalar adds a variable and
    // a value for 16, and a matrix adds 4 + 64 for 76. The condition record has 48 bytes before
    // its entries of 24.
    const struct {
        u32 size, alignment;
    } expected[] = {{16, 4}, {12, 4}, {16, 8}, {16, 4}, {20, 4},
                    {20, 4}, {24, 4}, {28, 4}, {76, 4}, {48 + 3 * 24, 8}};
    ASSERT_EQ(r.size(), 10u);
    for (u32 k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[k].kind, k);
        EXPECT_EQ(r[k].payload.size(), expected[k].size);
        EXPECT_EQ(r[k].payload_offset % expected[k].alignment, 0u);
        EXPECT_EQ(r[k].at<u32>(0), 5u);
        EXPECT_EQ(r[k].at<u32>(4), 12u);
    }
    EXPECT_EQ(r[0].at<u32>(12), 0x1234u);
    // The pass flags are 64 bits at offset 8, hence the alignment of 8.
    EXPECT_EQ(r[2].at<u64>(8), 3u);
    // The chain is flattened into the record: one node, no next, entries in chain order.
    EXPECT_EQ(r[9].at<u32>(24), 3u);
    EXPECT_EQ(r[9].at<u64>(32), 0u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(r[9].at<u32>(48 + 24 * i), i + 1);
}

TEST_F(MaterialTest, UnregisteredMaterialsOnlyKeepLocalFields) {
    material.set_scalar(1, 2.0f);
    material.set_shader(9);
    const u32 texture[2] = {0, 77};
    material.set_texture(4, texture);
    // A null texture clears the entry for variable 4 but keeps it in the list, so the size below
    // is 2.
    material.set_texture(4, nullptr);
    material.set_texture(6, texture);
    EXPECT_TRUE(world.take_records().empty());
    EXPECT_EQ(material.shader, 9u);
    ASSERT_EQ(material.textures.size(), 2u);
    EXPECT_EQ(material.textures[0].texture, nullptr);
    EXPECT_EQ(material.textures[1].variable, 6u);

    // Id 0 is a valid registration: the setter now writes a record.
    world.attach(material.reference, 0);
    material.set_texture(4, nullptr);
    material.set_shader_pass_flags(0);
    const std::vector<RecordingRenderWorld::Record> r = world.take_records();
    ASSERT_EQ(r.size(), 1u) << "the current mask sends nothing";
    EXPECT_EQ(r[0].at<u32>(12), 0xFFFFFFFFu);
}

TEST_F(MaterialTest, CopiesHoldOneLockEachAndAssignmentMovesIt) {
    ResourceManager resources(nullptr, nullptr, allocator());
    Material a(allocator(), &resources), b(allocator(), &resources);
    // Setting the key directly takes no lock, so the count of 2 below comes from the two copies
    // alone.
    a.lock_key = 100;
    b.lock_key = 200;
    Material *copy = make_new<Material>(allocator(), allocator(), a, 0);
    Material *other = make_new<Material>(allocator(), allocator(), a, 0);
    EXPECT_EQ(resources.locks[100].count, 2u);
    world.attach(copy->reference, 3);

    *copy = *copy;
    EXPECT_EQ(resources.locks[100].count, 2u);
    *copy = *other;
    EXPECT_EQ(resources.locks[100].count, 2u);
    *copy = b;
    // The assignment gives back one lock on 100 and takes one on 200.
    EXPECT_EQ(resources.locks[100].count, 1u);
    EXPECT_EQ(resources.locks[200].count, 1u);
    EXPECT_EQ(copy->reference.id, 3u) << "the target keeps its registration";
    // Assignment sends no record even though the target is registered.
    EXPECT_TRUE(world.take_records().empty());

    Material::destroy(allocator(), copy);
    Material::destroy(allocator(), other);
    Material::destroy(allocator(), nullptr);
    EXPECT_FALSE(resources.is_locked(100));
    EXPECT_FALSE(resources.is_locked(200));
}

TEST_F(MaterialTest, MaterialConditionsLookForANonZeroWordOfAListedVariable) {
    MaterialTemplate t(allocator());
    const u32 tint = IdString32("tint").id(), gloss = IdString32("gloss").id();
    t.variables.push_back({3, 0, tint, 0, 0});   // vector4 at 0
    t.variables.push_back({0, 2, gloss, 16, 0}); // two scalars at 16
    t.variables.push_back({0, 1, 99, 1000, 0});  // past the blob: never set
    // 24 bytes cover the vector in 0 to 15 and the two scalars at 16 and 20. The variable at
    // offset 1000 lies outside and must count as unset instead of being read.
    t.values.resize(24);
    memset(t.values.data(), 0, 24);
    ShaderConditions conditions(&t);
    ASSERT_EQ(conditions.node.count, 2u);
    EXPECT_EQ(conditions.entries[0].name, IdString32("is_any_material_variable_set").id());
    EXPECT_EQ(conditions.entries[1].name, IdString32("is_material_variable_set").id());

    const u32 names[] = {tint, gloss, 99};
    EXPECT_EQ(ShaderConditions::variable_set(names, 3, &t), 0u);
    t.values[20] = 1; // second element of gloss
    EXPECT_EQ(ShaderConditions::variable_set(names, 3, &t), 1u);
    EXPECT_EQ(ShaderConditions::variable_set(names, 1, &t), 0u);
    EXPECT_EQ(ShaderConditions::variable_set(names, 3, nullptr), 0u);
}

TEST_F(MaterialTest, RenderTwinFollowsTexturePassFlagAndConditionRecords) {
    MaterialTemplate t(allocator());
    t.shader32 = 40;
    const u32 texture[2] = {0, 55};
    material.set_texture(1, texture);
    material.set_texture(2, nullptr);
    material.shader = 30;
    material.defer_shader = 1;
    world.attach(material.reference, 0);
    RenderMaterial *twin = static_cast<RenderMaterial *>(make_render_material(&material, world.buffer));
    ASSERT_EQ(twin->texture_handles.size(), 2u);
    EXPECT_EQ(twin->texture_handles[0], 55u);
    EXPECT_EQ(twin->texture_handles[1], 0xFFFFFFFFu);

    const ConditionFunctionEntry entries[2] = {{1, condition_a, nullptr}, {2, condition_b, nullptr}};
    const ConditionFunctionTable node = {entries, 2, nullptr};
    // Variable 2 is already in the twin and is updated in place, while 3 is new, which makes three
    // names.
    material.set_texture(2, texture);
    material.set_texture(3, texture);
    material.set_shader_pass_flags(0xF0);
    material.set_condition_functions(&node);
    material.material_template = &t;
    material.set_condition_functions(nullptr);
    for (const RecordingRenderWorld::Record &r : world.take_records()) {
        // The two condition records are told apart by the template pointer at offset 40. The twin
        // is checked right after the first one, because the second removes the functions again.
        if (r.kind == Material::SET_CONDITION_FUNCTIONS && r.at<u64>(40) == 0) {
            RenderMaterial::apply_record(*twin, r.kind, r.payload.data(), nullptr);
            EXPECT_EQ(twin->shader, 30u) << "a null template keeps the shader";
            ASSERT_EQ(twin->functions.size(), 2u);
            EXPECT_EQ(twin->functions[1].function, condition_b);
            continue;
        }
        RenderMaterial::apply_record(*twin, r.kind, r.payload.data(), nullptr);
    }
    EXPECT_EQ(twin->texture_handles[1], 55u);
    EXPECT_EQ(twin->texture_names.size(), 3u);
    EXPECT_EQ(twin->pass_flags, 0xF0u);
    EXPECT_EQ(twin->shader, 40u) << "a template brings its shader";
    EXPECT_EQ(twin->material_template, &t);
    EXPECT_TRUE(twin->functions.empty());
    make_delete(allocator(), twin);
}

TEST_F(MaterialTest, ManagerFindsSlotsAndRefreshesItsMaterialsInPlace) {
    SlotWriter w;
    w.u32_(3);
    w.slot(10, 1, 0.5f);
    w.slot(20, 2, 0.0f);
    w.slot(30, 3, 1.5f);
    MaterialManager *m =
        MaterialManager::create(w.bytes.data(), u32(w.bytes.size()), allocator(), 0xABCD00000000ull);
    ASSERT_EQ(m->slots.size(), 3u);
    EXPECT_EQ(m->find(20), m->slots[1]);
    EXPECT_EQ(m->find(25), nullptr);
    EXPECT_EQ(m->find(40), nullptr);
    const MaterialSlot &s = *m->slots[2];
    EXPECT_EQ(s.material_template.shader(), 3u);
    ASSERT_EQ(s.material_template.pairs.size(), 1u);
    EXPECT_EQ(s.material_template.pairs[0].value, 8u);

    // Only its address matters: it becomes the lock key.
    int data = 0;
    MaterialManager::create_materials(*m, nullptr, &data, 77);
    Material *first = m->slots[0]->material;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, 10u);
    EXPECT_EQ(first->shader, 1u);
    EXPECT_EQ(first->locked, 0);
    EXPECT_EQ(first->lock_key, reinterpret_cast<u64>(&data));
    ASSERT_EQ(first->textures.size(), 1u);
    // Changes the material by hand so that the second create_materials has something to restore.
    // It must reuse the object, since pointers to it, like first, stay in use.
    first->set_shader(99);
    first->textures.clear();
    MaterialManager::create_materials(*m, nullptr, &data, 77);
    EXPECT_EQ(m->slots[0]->material, first);
    EXPECT_EQ(first->shader, 1u);
    EXPECT_EQ(first->textures.size(), 1u);
    make_delete(allocator(), m);

    const u32 empty = 0;
    MaterialManager *none = MaterialManager::create(&empty, 4, allocator(), 0);
    MaterialManager::create_materials(*none, nullptr, &data, 0);
    EXPECT_TRUE(none->materialised);
    make_delete(allocator(), none);
}

TEST_F(MaterialTest, SlotStreamsThatRunPastThePayloadAreFatal) {
    SlotWriter w;
    w.u32_(1);
    w.slot(10, 1, 0.5f);
    // The stream ends with the blob length and its 4 bytes, so the length starts 8 from the end.
    const size_t blob_length_at = w.bytes.size() - 8;
    // Each case overwrites one count in an intact stream: a second slot that is not there, far
    // more textures than bytes, and a blob of 5 where 4 remain.
    struct Case {
        const char *what;
        size_t at;
        u32 value;
    } cases[] = {
        {"slot count", 0, 2},
        {"texture count", 20, 0x10000000},
        {"blob length", blob_length_at, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes = w.bytes;
        memcpy(bytes.data() + c.at, &c.value, 4);
        MaterialManager probe(allocator());
        // read_slots reports damage through a non-null result, while create below treats it as
        // fatal.
        EXPECT_NE(probe.read_slots(bytes.data(), u32(bytes.size())), nullptr);
    }
    CrashCapture crash;
    std::vector<u8> bytes = w.bytes;
    // One byte short, the last blob no longer fits.
    bytes.pop_back();
    crash.exit_code_of(
        [&] { MaterialManager::create(bytes.data(), u32(bytes.size()), allocator(), 0x1234); });
    ASSERT_FALSE(crash.reports.empty());
    const std::string text = crash.reports[0].message + crash.reports[0].details;
    EXPECT_NE(text.find("is damaged"), std::string::npos) << text;
}

TEST_F(MaterialTest, ResourceObjectLiesAtTheAlignedEndOfItsSections) {
    // The header gives a section at 24 with 13 bytes. It ends at 37, and the pointer follows at
    // the next multiple of 8, which is 40.
    struct {
        u32 header[6];
        u8 data[13];
        u8 pad[3];
        void *object;
    } single = {{0, 1, 24, 13, 0xFFFFFFFF, 0}, {}, {}, &material};
    EXPECT_TRUE(material_resource::is_single(&single));
    EXPECT_EQ(material_resource::object_offset(&single), 40u);
    EXPECT_EQ(material_resource::object(&single), &material);

    ResourceManager resources(nullptr, nullptr, allocator());
    material.resource_manager = &resources;
    material.lock_key = 5;
    material.shader = 44;
    // The copy is made from the object behind the pointer, takes a lock on its key and gives it
    // back on destroy.
    Material *copy = Material::create(&single, allocator());
    EXPECT_EQ(copy->shader, 44u);
    EXPECT_EQ(copy->defer_shader, 1u);
    EXPECT_TRUE(resources.is_locked(5));
    Material::destroy(allocator(), copy);
    EXPECT_FALSE(resources.is_locked(5));
    // resources dies with this test body, before the fixture's material, which must not keep a
    // pointer to it.
    material.resource_manager = nullptr;

    // With two sections the last one decides: 40 + 3 is 43, aligned up to 48.
    const u32 set_header[6] = {0, 0, 24, 8, 40, 3};
    EXPECT_FALSE(material_resource::is_single(set_header));
    EXPECT_EQ(material_resource::object_offset(set_header), 48u);
}

} // namespace
} // namespace tarrowen::test
