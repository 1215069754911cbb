/*
 * Checks a terrain object against its render-side twin by reading the records that pass between
 * them. The proxy writes create, update and destroy records into the recording world's buffer;
 * take() drains a stream and, for the create stream, also enters the new twins in world.objects,
 * where resolve() and the tests look them up. No record reaches a twin by itself: a test that
 * wants one applied calls apply() on the twin. A registration therefore has to be followed by
 * take() on the create stream before the registered object's twin is used.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/terrain/render_terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/material.h"
#include "engine/scene/render_material.h"
#include "foundation/config/global_allocators.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/material_resource.h"
#include "support/recording_render_world.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <memory>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using Record = RecordingRenderWorld::Record;

// Both are hashes, so their numeric order can't be told from the names; the check on sorting by
// slot compares with std::min for that reason.
const u32 GROUND = IdString32("ground").id();
const u32 ROCK = IdString32("rock").id();

// A terrain of two layers over one leaf patch, its material copied from a single material, and a
// proxy that writes into the recording world's buffer.
class TerrainObjectTest : public WithGlobalAllocators {
protected:
    TerrainObjectTest()
        : world(a), proxy(a, nullptr, false), unit(a), description(a), source(a, nullptr), single(&source) {
        // Class ids become their own index, so they are distinct and records can be told apart by
        // them. Material::class_id is static and outlives the fixture, which is why the destructor
        // puts it back to 0.
        for (u32 c = 0; c < RENDER_CLASS_COUNT; ++c)
            render_object_classes::ids[c] = c;
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL];
        proxy.rendering_enabled = 1;
        proxy.current = &world.buffer;
        source.shader = 0x51;
        // Minimum corner first, then maximum: (0, 0, -5) and (100, 50, 20). The twin's bounds are
        // checked against these, max.y being the fifth value and min.z the third.
        const float bounds[6] = {0, 0, -5, 100, 50, 20};
        memcpy(description.bounds, bounds, sizeof bounds);
        description.flags = 1;
        description.name = IdString32("hills").id();
        description.material_slot = GROUND;
        // LEAF in the first child is what marks a node as a leaf; the zeros after it are not child
        // indices.
        description.patch_nodes.push_back({-1, 1, {TerrainPatchNode::LEAF, 0, 0, 0}});
        description.layer_count = 2;
        description.layers[1].role = UnitTerrainDesc::Layer::BLEND_MASK;
        description.layers[1].entry_count = 2;
        // The name appears twice with different values, so a lookup that took the last match would
        // return 9 where the first gives 1 to 5.
        description.layers[1].entries[0] = {ROCK, {1, 2, 3, 4, 5}};
        description.layers[1].entries[1] = {ROCK, {9, 9, 9, 9, 9}};
    }
    // The fixture owns the twins that take() has seen. Destroy records are read but not carried
    // out here, so without this loop the twins would stay allocated after unregistering.
    ~TerrainObjectTest() override {
        for (RenderObject *t : twins)
            make_delete(a, t);
        Material::class_id = 0;
    }
    std::unique_ptr<TerrainObject> make() {
        return std::make_unique<TerrainObject>(a, description, unit, &single, nullptr);
    }
    // Every record of the stream; the twins it creates are kept for the world's table.
    std::vector<Record> take(CommandStream &s) {
        std::vector<Record> out = RecordingRenderWorld::records_of(s);
        for (const Record &r : out) {
            // Offset 16 is read as a pointer, which holds for create records alone. Taking a
            // record of another stream for one would put a stray address into twins, and the
            // destructor would delete it.
            if (&s != &world.buffer.create_stream || r.kind != RenderWorldProxy::CREATE) continue;
            RenderObject *twin = reinterpret_cast<RenderObject *>(r.at<u64>(16));
            twins.push_back(twin);
            world.objects[r.at<u32>(4)] = twin;
        }
        // Empties the stream, so the next take() returns just what was written since this one.
        s.size = 0;
        return out;
    }
    // {class, object id} of every record.
    static std::vector<std::pair<u32, u32>> targets(const std::vector<Record> &records, u32 at = 4) {
        // The first of each pair is the record's kind, the second the u32 at the given offset; by
        // default that is offset 4, where the object's id lies.
        std::vector<std::pair<u32, u32>> out;
        for (const Record &r : records)
            out.push_back({r.kind, r.at<u32>(at)});
        return out;
    }

    // Declared first because the members below are built with it; it is also destroyed last, after
    // them.
    TestAllocator a;
    RecordingRenderWorld world;
    RenderWorldProxy proxy;
    UnitResource unit;
    UnitTerrainDesc description;
    Material source;
    SingleMaterialResource single;
    std::vector<RenderObject *> twins;
};

TEST_F(TerrainObjectTest, RegistrationSendsTheMaterialFirstAndTheTwinCopiesTheTerrain) {
    std::unique_ptr<TerrainObject> t = make();
    ASSERT_EQ(t->materials.size(), 1u);
    EXPECT_EQ(t->materials[0].slot, GROUND);
    EXPECT_EQ(t->materials[0].material->shader, 0x51u);
    EXPECT_EQ(t->layer_count, 2u);
    EXPECT_EQ(t->layers[1].role, 1u);
    EXPECT_EQ(t->reference.id, u32(RenderObjectReference::NOT_REGISTERED));

    proxy.register_terrain(*t);
    // Read after registration, since the id is assigned there; before it the reference holds
    // NOT_REGISTERED.
    const u32 material = t->materials[0].material->reference.id;
    using Targets = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(targets(take(world.buffer.create_stream)),
              (Targets{{RenderWorldProxy::CREATE, material}, {RenderWorldProxy::CREATE, t->reference.id}}));
    RenderTerrainObject &twin = *static_cast<RenderTerrainObject *>(world.objects[t->reference.id]);
    EXPECT_EQ(twin.object_class, TerrainObject::class_id());
    EXPECT_EQ(twin.culling_flags(), 1u);
    // The twin shares the description's node array and does not copy it, so the description must
    // outlive the twin and its array must not be reallocated meanwhile.
    EXPECT_EQ(twin.nodes, description.patch_nodes.data());
    Vector4 min, max;
    twin.bounds(min, max);
    EXPECT_EQ(max.y, 50.0f);
    EXPECT_EQ(min.z, -5.0f);
    // The twin knows its materials by id; this looks them up in world.objects, which take() has
    // filled.
    twin.resolve(world);
    ASSERT_EQ(twin.materials.size(), 1u);
    EXPECT_EQ(twin.materials[0].id, material);
    EXPECT_EQ(twin.find_material(GROUND), world.objects[material]);

    proxy.unregister_terrain(*t);
    EXPECT_EQ(targets(take(world.buffer.destroy_stream)),
              (Targets{{RenderWorldProxy::DESTROY, material}, {RenderWorldProxy::DESTROY, t->reference.id}}));
}

// Counts the shader lookups of a manager that holds none.
size_t shader_lookups(const CapturedLog &log) {
    size_t n = 0;
    // Stepping one character past each hit keeps the search from finding the same message again.
    // The npos test comes before the increment, so the end of the text ends the loop.
    for (size_t at = 0; (at = log.text.find("Can't find shader", at)) != std::string::npos; ++at)
        ++n;
    return n;
}

TEST_F(TerrainObjectTest, TheTwinGivesItsMaterialsTheirShadersWhenItResolvesAndOnARefresh) {
    // The inner scope makes the terrain and the shader manager go away before shutdown() runs.
    render_globals::init(a);
    {
        ShaderManager shaders(a);
        world.shaders = &shaders;
        std::unique_ptr<TerrainObject> t = make();
        CapturedLog log;
        proxy.register_terrain(*t);
        take(world.buffer.create_stream);
        EXPECT_EQ(shader_lookups(log), 0u) << "a material copied from its resource waits for its owner";
        RenderTerrainObject &twin = *static_cast<RenderTerrainObject *>(world.objects[t->reference.id]);
        twin.resolve(world);
        EXPECT_EQ(shader_lookups(log), 1u);
        t->reflect_materials();
        // Two records arrive, the list and the refresh. The count goes from 1 to 2, so just one of
        // them causes a lookup for the single material.
        for (const Record &r : take(world.buffer.update_stream(0)))
            twin.apply(r.kind, r.payload.data());
        EXPECT_EQ(shader_lookups(log), 2u) << "the list's record finds, the refresh looks up";
        proxy.unregister_terrain(*t);
        // The twins are deleted while the shader manager still exists. The list must then be
        // cleared, or the fixture's destructor would delete them a second time.
        for (RenderObject *twin_object : twins)
            make_delete(a, twin_object);
        twins.clear();
    }
    render_globals::shutdown();
}

TEST_F(TerrainObjectTest, RecordsTravelOnlyWhileRegisteredAndOnlyForChanges) {
    std::unique_ptr<TerrainObject> t = make();
    // Unregistered: the change stays local.
    t->set_visibility(0);
    t->set_shader_pass_flags(4);
    t->reflect_materials();
    t->set_material(GROUND, &single, &proxy);
    EXPECT_EQ(t->pass_flags, 4u);
    EXPECT_EQ(world.buffer.update_stream(0).size + world.buffer.create_stream.size +
                  world.buffer.destroy_stream.size,
              0u);

    proxy.register_terrain(*t);
    take(world.buffer.create_stream);
    // The value 4 was already stored by the call made before registration, though nothing was sent
    // then, so setting it again is no change.
    t->set_shader_pass_flags(4);
    EXPECT_TRUE(take(world.buffer.update_stream(0)).empty()) << "the stored value";
    // Bit 32 is set and the low half is zero, so a value cut to 32 bits would arrive as 0.
    t->set_shader_pass_flags(0x100000000ull);
    t->set_visibility(0x02);
    // 0x40 has neither of the two bits, so the next call sends nothing. The terrain reads the
    // flags from the description at the time of the call; a copy made at construction would still
    // hold 1 and let the record through.
    description.flags = 0x40;
    t->set_visibility(0);
    std::vector<Record> r = take(world.buffer.update_stream(0));
    ASSERT_EQ(r.size(), 2u) << "visibility needs flag bit 0 or 1";
    EXPECT_EQ(r[0].kind, u32(TerrainObject::SET_PASS_FLAGS));
    EXPECT_EQ(r[0].payload_offset % 8, 0u);
    EXPECT_EQ(r[0].at<u64>(8), 0x100000000ull);
    EXPECT_EQ(r[1].kind, u32(TerrainObject::SET_VISIBILITY));
    EXPECT_EQ(r[1].at<u32>(0), TerrainObject::class_id());
    EXPECT_EQ(r[1].at<u32>(4), t->reference.id);
    EXPECT_EQ(r[1].at<u32>(8), 1u);
    EXPECT_EQ(r[1].at<u8>(12), 2u);
}

TEST_F(TerrainObjectTest, SetMaterialReleasesTheOldRegistersTheNewThenReflects) {
    std::unique_ptr<TerrainObject> t = make();
    proxy.register_terrain(*t);
    take(world.buffer.create_stream);
    // Kept now because set_material() replaces the material, and the destroy record must name the
    // one that was there before.
    const u32 old = t->materials[0].material->reference.id;
    Material other(a, nullptr);
    other.shader = 0x77;
    SingleMaterialResource second(&other);
    t->set_material(ROCK, &second, &proxy);
    EXPECT_EQ(world.buffer.update_stream(0).size, 0u) << "a slot the terrain does not have";

    t->set_material(GROUND, &second, &proxy);
    const Material &now = *t->materials[0].material;
    EXPECT_EQ(now.shader, 0x77u);
    using Targets = std::vector<std::pair<u32, u32>>;
    EXPECT_EQ(targets(take(world.buffer.destroy_stream)), (Targets{{RenderWorldProxy::DESTROY, old}}));
    EXPECT_EQ(targets(take(world.buffer.create_stream)),
              (Targets{{RenderWorldProxy::CREATE, now.reference.id}}));
    std::vector<Record> r = take(world.buffer.update_stream(0));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind, u32(TerrainObject::SET_MATERIALS));
    // Class id, object id, the number 16, a count, then a pair of slot and material id per entry
    // starting at byte 16: 16 + 1 * 8 = 24.
    EXPECT_EQ(r[0].payload.size(), 24u);
    EXPECT_EQ(r[0].at<u32>(8), 16u);
    EXPECT_EQ(r[0].at<u32>(12), 1u);
    EXPECT_EQ(r[0].at<u32>(16), GROUND);
    EXPECT_EQ(r[0].at<u32>(20), now.reference.id);
    EXPECT_EQ(r[1].kind, u32(TerrainObject::REFRESH_MATERIALS));
    EXPECT_EQ(r[1].payload.size(), 8u);

    // The twin takes the list in, sorted by slot, and finds the materials again.
    RenderTerrainObject &twin = *static_cast<RenderTerrainObject *>(world.objects[t->reference.id]);
    twin.resolve(world);
    world.objects.erase(old); // applied, its destroy record takes the old twin away
    // Two pairs in the same layout: ROCK names the erased material and GROUND the new one. An id
    // with no object leaves its entry in the list, with a null material.
    const u32 payload[8] = {TerrainObject::class_id(), t->reference.id, 16, 2, ROCK, old, GROUND,
                            now.reference.id};
    twin.apply(TerrainObject::SET_MATERIALS, payload);
    ASSERT_EQ(twin.materials.size(), 2u);
    EXPECT_EQ(twin.materials[0].slot, std::min(ROCK, GROUND));
    EXPECT_EQ(twin.find_material(GROUND), world.objects[now.reference.id]);
    EXPECT_EQ(twin.find_material(ROCK), nullptr) << "an id that names no material";
    proxy.unregister_terrain(*t);
}

TEST_F(TerrainObjectTest, TheTwinFollowsLayerAndPassFlagRecords) {
    std::unique_ptr<TerrainObject> t = make();
    RenderTerrainObject twin(a, *t);
    // On a little-endian machine the first u64 fills both leading words, the class id and a zero
    // object id, which puts the flags at offset 8. The highest and lowest bits are set to show
    // that all 64 bits arrive.
    const u64 flags[2] = {u64(TerrainObject::class_id()), 0x8000000000000001ull};
    twin.apply(TerrainObject::SET_PASS_FLAGS, flags);
    EXPECT_EQ(twin.pass_flags, 0x8000000000000001ull);
    TerrainLayersRecord layers = {};
    layers.material_slot = ROCK;
    layers.layer_count = 3;
    // Only the address is compared, so a material can stand where a texture pointer goes.
    layers.layers[2] = {reinterpret_cast<u64>(&source), 1, 0};
    twin.apply(TerrainObject::SET_LAYERS, &layers);
    EXPECT_EQ(twin.material_slot, ROCK);
    EXPECT_EQ(twin.layer_count, 3u);
    EXPECT_EQ(twin.layers[2].texture, &source);
    EXPECT_EQ(twin.layers[2].role, 1u);
}

// An index past the five values, and a name that no entry has, both give 0 and not an error.
TEST_F(TerrainObjectTest, LayerValuesComeFromTheFirstEntryOfTheName) {
    std::unique_ptr<TerrainObject> t = make();
    EXPECT_EQ(t->layer_value(ROCK, 0), 1u);
    EXPECT_EQ(t->layer_value(ROCK, 4), 5u);
    EXPECT_EQ(t->layer_value(ROCK, 5), 0u);
    EXPECT_EQ(t->layer_value(GROUND, 0), 0u);
}

TEST_F(TerrainObjectTest, ASlotMissingFromTheUnitsTableEndsTheProcess) {
    unit.name = IdString64("units/hills");
    // The unit's table has an entry, but not for the slot the description asks for, and no single
    // material is passed that could serve instead.
    unit.materials.push_back({ROCK, 7});
    CrashCapture crash;
    crash.exit_code_of([&] { TerrainObject t(a, description, unit, nullptr, nullptr); });
    ASSERT_EQ(crash.reports.size(), 1u);
    const std::string expected = std::string("Terrain '") + IdString32("hills").to_string() + "' material '" +
                                 IdString32("ground").to_string() + "' not found in unit '" +
                                 IdString64("units/hills").to_string() + "'";
    EXPECT_THAT(crash.reports[0].message, testing::HasSubstr(expected));
    // The source path may be in the message or in the details, so the two are searched as one
    // string.
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details,
                testing::HasSubstr("runtime/application/terrain/terrain"));
}

} // namespace
} // namespace tarrowen::test
