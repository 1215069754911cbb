/*
 * Builds compiled unit data with `UnitWriter`, loads it through `unit_resource::load` and checks
 * the whole life of the result: reading, coming online, flushing Flow data, assigning materials
 * and destruction. Good data goes through the fixture's `load` and `destroy`, and the latter also
 * requires that the allocator is empty again. Damaged data goes through `refused`, which captures
 * the fatal report and returns its message. Physics objects come from a fake factory that records
 * how each was made and how often it was released. Some damage, such as a bad triangle tree, is
 * found only when the physics objects are made and not at load.
 */
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry/triangle_tree.h"

#include "application/flow/flow_subroutines.h"
#include "application/unit/unit_resource_callbacks.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/renderer/render_globals.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene_resource/skin.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "game_data/animation_clip_writer.h"
#include "game_data/flow_writer.h"
#include "game_data/physics_scene_writer.h"
#include "game_data/unit_writer.h"
#include "scene_resource/render_records.h"
#include "support/archive_over.h"
#include "support/bounded_allocator.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/material_resource.h"
#include "support/test_allocator.h"

#include <deque>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The terminating zero is left out, so the bytes can stand as cooked data and be compared exactly.
std::vector<u8> bytes_of(const char *s) {
    return std::vector<u8>(s, s + strlen(s));
}

u32 float_bits(float f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

// Objects that remember how they were made and whether they were released.
struct FakePhysics : PhysicsMeshFactory {
    struct Object : PhysicsMesh {
        std::string made;
        u32 releases = 0;
        void release() override { ++releases; }
    };
    // A deque, because shapes keep the pointers that `make` returns. Adding at its end leaves
    // earlier elements where they are, while a vector could move them.
    std::deque<Object> objects;

    Object *make(std::string made) {
        objects.push_back({});
        objects.back().made = made;
        return &objects.back();
    }
    // Reads the stream to its end and puts the kind in front, so cooked bytes "tri" give
    // "triangle:tri". A test can then see both which call was made and that all bytes arrived.
    PhysicsMesh *from_stream(const char *kind, PhysicsInputStream &s) {
        std::string bytes = kind;
        char c;
        while (s.read(&c, 1) == 1)
            bytes += c;
        return make(bytes);
    }
    PhysicsMesh *createTriangleMesh(PhysicsInputStream &s) override { return from_stream("triangle:", s); }
    PhysicsMesh *createConvexMesh(PhysicsInputStream &s) override { return from_stream("convex:", s); }
    PhysicsMesh *createHeightField(const PhysicsHeightFieldDesc &d) override {
        char text[128];
        snprintf(text, sizeof text, "height:%ux%u format %u stride %u bytes %u thickness %g edge %g flags %u",
                 d.rows, d.columns, d.format, d.sample_stride, d.sample_bytes, d.thickness,
                 d.convex_edge_threshold, d.flags);
        return make(text);
    }
};

const IdString64 UNIT_NAME("units/crate");

// A geometry extra table binding the tree words to geometry 1.
std::vector<u8> with_tree(const std::vector<u32> &tree) {
    // The count and the one pair of geometry index and offset take 4 + 8 = 12 bytes, so the words
    // appended below start exactly at the offset 12 that the pair names.
    std::vector<u8> table = geometry_extra_table({{1, 12}}, 0);
    const u8 *bytes = reinterpret_cast<const u8 *>(tree.data());
    table.insert(table.end(), bytes, bytes + 4 * tree.size());
    return table;
}

std::vector<u32> tree_words(const std::vector<mesh_geometry::TriangleTreeNode> &nodes,
                            const std::vector<u32> &entries) {
    // The header holds the node count and the byte offsets of nodes and entries. A node is 32
    // bytes, or 8 words: one node gives 1, 12, 44, and its entries start at byte 44.
    std::vector<u32> out = {u32(nodes.size()), 12, u32(12 + 32 * nodes.size())};
    const u32 *n = reinterpret_cast<const u32 *>(nodes.data());
    out.insert(out.end(), n, n + 8 * nodes.size());
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

class UnitResourceTest : public WithGlobalAllocators {
protected:
    UnitResource *load(const UnitWriter &w, RenderResourceContext *context = nullptr) {
        // The archive ends with this function while the resource lives on, so the resource cannot
        // rely on the archive's bytes later.
        ArchiveOver in(a, w.write());
        return unit_resource::load(&UNIT_NAME, in.archive, a, context);
    }
    void destroy(UnitResource *r) {
        unit_resource::destroy(r, a, nullptr, nullptr);
        // Fails on anything left in `a`, not just on what the resource leaked. A test that puts
        // its own objects there must free them before it calls this.
        EXPECT_TRUE(a.blocks.empty());
    }
    // Loads data that must be refused; returns the report's message.
    std::string refused(const UnitWriter &w) {
        CrashCapture crash;
        BoundedAllocator left_behind; // the process would end: this frees what the load left
        crash.exit_code_of([&] {
            ArchiveOver in(left_behind, w.write());
            unit_resource::load(&UNIT_NAME, in.archive, left_behind, nullptr);
        });
        // An empty string means that the data loaded without a report.
        return crash.reports.empty() ? std::string() : crash.reports[0].message;
    }

    TestAllocator a;
};

TEST_F(UnitResourceTest, AnEmptyResourceLoadsAndLeavesNothingOfItsReservedBlock) {
    UnitWriter w;
    UnitResource *empty = load(w);
    EXPECT_EQ(empty->name, UNIT_NAME);
    EXPECT_EQ(empty->state_machine.size(), 1u); // its terminator only: no state machine
    EXPECT_STREQ(empty->state_machine.c_str(), "");
    EXPECT_EQ(empty->scene_graph.node_count, 0u);
    EXPECT_FALSE(empty->flow_resolved);
    const size_t blocks_of_empty = a.blocks.size();
    destroy(empty);

    // The block is read past, not kept: 1000 bytes more in the data must leave the same number of
    // live allocations as none.
    w.reserved.assign(1000, 0xAB);
    UnitResource *r = load(w);
    EXPECT_EQ(a.blocks.size(), blocks_of_empty);
    destroy(r);
}

TEST_F(UnitResourceTest, VersionsWithAndWithoutTheFlagBitReadAlikeAndOthersAreRefused) {
    UnitWriter w;
    w.geometries.resize(1);
    w.geometries[0].materials = {5, 6};
    w.state_machine = "units/crate/crate";
    w.keyed_texts = {{"key", "value"}};
    w.materials = {{5, 50}, {6, 60}};
    w.bones = 0x1122334455667788ull;
    // 65721 is 65536 + 185, the same version with bit 16 set. Sections are filled from the start
    // to the end of the data, so a wrong step in either form would show up in the values after it.
    for (u32 version : {185u, 65721u}) {
        w.version = version;
        UnitResource *r = load(w);
        ASSERT_EQ(r->mesh_geometries.size(), 1u) << version;
        EXPECT_EQ(r->mesh_geometries[0]->materials.size(), 2u);
        EXPECT_STREQ(r->state_machine.c_str(), "units/crate/crate");
        EXPECT_STREQ(r->keyed_texts[0].second.c_str(), "value");
        ASSERT_EQ(r->materials.size(), 2u);
        EXPECT_EQ(r->materials[1].material, 60u);
        EXPECT_EQ(r->bones, 0x1122334455667788ull);
        destroy(r);
    }
    w.version = 184;
    EXPECT_THAT(refused(w),
                HasSubstr("A version error was found in the compiled `unit` data. The engine wants "
                          "version `185`,\nbut found version `184` on disk."));
}

TEST_F(UnitResourceTest, ReferencesNameObjectsCountedAcrossSections) {
    UnitWriter w;
    w.geometries.resize(2);
    w.skins = {skin_record(1, {0}, {})};
    // Object 0 is none; geometries are 1 and 2, the skin 3.
    w.meshes = {{10, 0, 2, 3, 0}, {11, 0, 1, 0, 0}};
    // The first mesh names geometry 2, which is index 1, and skin 3, which is index 0 once the two
    // geometries are counted off. The second names skin 0 and so gets null.
    UnitResource *r = load(w);
    ASSERT_EQ(r->meshes.size(), 2u);
    EXPECT_EQ(r->meshes[0]->geometry, r->mesh_geometries[1]);
    EXPECT_EQ(r->meshes[0]->skin, r->skins[0]);
    EXPECT_EQ(r->meshes[1]->geometry, r->mesh_geometries[0]);
    EXPECT_EQ(r->meshes[1]->skin, nullptr);
    destroy(r);
}

TEST_F(UnitResourceTest, PhysicsRecordsReadByType) {
    UnitWriter w;
    ShapeRecord height;
    height.type = 5;
    // One sample for each of 3 rows and 5 columns at 4 bytes each, 60 bytes in all. The words
    // below start with the same rows and columns, and the two must agree.
    height.cooked.assign(3 * 5 * 4, 1);
    height.geometry = {3, 5, float_bits(2.0f), float_bits(0.5f), float_bits(0.25f)};
    height.height_field_flags = 7;
    ShapeRecord triangle, convex, box;
    triangle.type = 3;
    triangle.value = 33;
    convex.type = 4;
    convex.value = 44;
    box.type = 1;
    box.geometry = {float_bits(1.0f), float_bits(2.0f), float_bits(3.0f)};
    w.actors = {{1, 2, 3, 0.0f, {height, triangle, convex, box}, 0}};
    // Types without data are followed at once by the next joint.
    for (u32 type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u})
        w.joints.push_back({100 + type, type, std::vector<u32>(JointDesc::type_words(type), 9)});
    // Carries no type data and comes last. Had any joint before it been read with a wrong number
    // of words, the name 77 would not come out right.
    w.joints.push_back({77, 2, {}});
    VehicleRecord vehicle;
    vehicle.chassis_actor = 1;
    vehicle.wheels.resize(2);
    vehicle.wheels[1].node = 5;
    vehicle.wheels[1].friction_vs_slip = {0, 0.5f, 0.2f, 1};
    w.vehicles = {VehicleRecord{}, vehicle};
    // Both vehicles must name an existing actor as chassis, here the one with the name 1; the
    // loader refuses any other.
    w.vehicles[0].chassis_actor = 1;
    UnitResource *r = load(w);
    ASSERT_EQ(r->actors.size(), 1u);
    const ActorResource &actor = *r->actors[0];
    ASSERT_EQ(actor.shapes.size(), 4u);
    EXPECT_EQ(actor.shapes[0].geometry.height_field.rows, 3u);
    EXPECT_EQ(actor.shapes[0].geometry.height_field.columns, 5u);
    EXPECT_EQ(actor.shapes[0].geometry.height_field.height_scale, 2.0f);
    EXPECT_EQ(actor.shapes[0].geometry.height_field.flags, 7);
    EXPECT_EQ(actor.shapes[1].value, 33u);
    EXPECT_EQ(actor.shapes[2].type, 4u);
    EXPECT_EQ(actor.shapes[3].geometry.half_extents[2], 3.0f);
    EXPECT_EQ(actor.values[5], 6u);
    EXPECT_EQ(actor.flag, 0);
    // One joint for each of the types 0 to 7, and the extra one.
    ASSERT_EQ(r->joints.size(), 9u);
    EXPECT_EQ(r->joints[0].type_data[14], 9u);
    // Type 5 has five words of data, so indices 0 to 4 hold 9 and the rest of the array stays 0.
    EXPECT_EQ(r->joints[5].type_data[4], 9u);
    EXPECT_EQ(r->joints[5].type_data[5], 0u);
    EXPECT_EQ(r->joints[8].name, 77u);
    EXPECT_EQ(r->vehicles.size(), 2u);
    EXPECT_EQ(r->vehicles[1]->wheels.size(), 2u);
    EXPECT_EQ(r->vehicles[1]->wheels[1].node, 5u);
    EXPECT_EQ(r->vehicles[1]->wheels[1].friction_vs_slip[1], 0.5f);
    // This value and the ones below were not set by the test. They are the defaults of
    // `VehicleRecord`, and show that the fields around the changed ones are read in step.
    EXPECT_EQ(r->vehicles[1]->wheels[1].spring_strength, 35000.0f);
    EXPECT_EQ(r->vehicles[1]->physics_type, IdString32("wheeled").id());
    EXPECT_EQ(r->vehicles[1]->gear_ratios.size(), 7u);
    EXPECT_EQ(r->vehicles[1]->steer_table.size(), 1u);
    destroy(r);
}

TEST_F(UnitResourceTest, DamagedDataIsRefusedNamingTheResource) {
    // Every case starts from a writer with one geometry and makes its own change to it. That
    // geometry is object 1, which the reference cases below count on.
    auto with = [](auto change) {
        UnitWriter w;
        w.geometries.resize(1);
        change(w);
        return w;
    };
    // A physics scene of `body` zero bytes and a trailer with the given {distance from the end, value}
    // fields.
    auto scene = [](u32 body, std::vector<std::pair<u32, u32>> fields,
                    std::vector<std::pair<u32, u32>> words = {}) {
        // The trailer is the last 120 bytes, so its fields are placed by their distance from the
        // end and stay right for any body size. `words` are placed from the start instead.
        std::vector<u8> d(body + 120, 0);
        for (const auto &f : fields)
            memcpy(&d[d.size() - f.first], &f.second, 4);
        for (const auto &w : words)
            memcpy(&d[w.first], &w.second, 4);
        return d;
    };
    // One vehicle on actor 1, changed by the case.
    auto vehicle_with = [&](auto change) {
        return with([&](UnitWriter &w) {
            w.actors = {{1, 2, 3, 0.0f, {}, 1}};
            VehicleRecord v;
            v.chassis_actor = 1;
            change(v);
            w.vehicles = {v};
        });
    };
    // A patch node is six words, the last four being its children; all bits set means no child.
    const std::array<u32, 6> leaf = {0, 0, ~0u, ~0u, ~0u, ~0u};
    // A terrain of those patch nodes (their words as read) and layers.
    auto terrain_with = [&](std::vector<std::array<u32, 6>> nodes,
                            std::vector<TerrainLayerRecord> layers = {}) {
        return with([&](UnitWriter &w) {
            TerrainRecord t;
            t.name = 1;
            t.material_slot = 2;
            t.patch_nodes.resize(nodes.size());
            // Copies the raw words over the nodes, so a `TerrainPatchNode` must be exactly 24
            // bytes, as large as the six words here.
            memcpy(t.patch_nodes.data(), nodes.data(), nodes.size() * sizeof(TerrainPatchNode));
            t.layers = layers;
            w.terrains = {t};
        });
    };
    // Each level's first node has four children, `below` times: levels 0 to `below`.
    auto deep_tree = [&](u32 below) {
        // Four nodes per level below the root. With `below` = 2 there are 9 nodes: node 0 has
        // children 1 to 4, and node 1 (4 * 1 - 3) has children 5 to 8.
        std::vector<std::array<u32, 6>> nodes(4 * below + 1, leaf);
        for (u32 l = 0; l < below; ++l)
            nodes[l == 0 ? 0 : 4 * l - 3] = {0, 0, 4 * l + 1, 4 * l + 2, 4 * l + 3, 4 * l + 4};
        return nodes;
    };
    ShapeRecord short_height;
    short_height.type = SHAPE_HEIGHT_FIELD;
    // One byte less than the 60 that 3 rows by 5 columns need.
    short_height.cooked.assign(3 * 5 * 4 - 1, 0);
    short_height.geometry = {3, 5, 0, 0, 0};
    const std::pair<const char *, UnitWriter> corrupt[] = {
        {"17 terrain layers", terrain_with({leaf}, std::vector<TerrainLayerRecord>(17))},
        {"9 layer entries", terrain_with({leaf}, {{0, 0, std::vector<std::array<u32, 6>>(9)}})},
        {"a patch child past the nodes", terrain_with({{0, 0, 1, 2, 3, 5}, leaf, leaf, leaf, leaf})},
        {"a patch child before its parent",
         terrain_with({{0, 0, 1, 2, 3, 4}, leaf, leaf, leaf, {0, 0, 0, 1, 2, 3}})},
        {"a patch node naming itself", terrain_with({{0, 0, 0, 0, 0, 0}})},
        {"child 0 set and another missing", terrain_with({{0, 0, 1, 2, 3, ~0u}, leaf, leaf, leaf})},
        {"a patch node with two parents", terrain_with({{0, 0, 1, 2, 3, 4},
                                                        {0, 0, 5, 6, 7, 8},
                                                        {0, 0, 5, 6, 7, 8},
                                                        leaf,
                                                        leaf,
                                                        leaf,
                                                        leaf,
                                                        leaf,
                                                        leaf})},
        {"a patch tree of 33 levels", terrain_with(deep_tree(32))},
        {"a reference past the table", with([](UnitWriter &w) {
             // The one geometry is object 1, so 2 names nothing.
             w.meshes = {{1, 0, 2, 0, 0}};
         })},
        {"a skin named as a geometry", with([](UnitWriter &w) {
             w.skins = {skin_record(0, {}, {})};
             // Here object 2 exists but is the skin, so the kind has to be checked as well as the
             // range.
             w.meshes = {{1, 0, 2, 0, 0}};
         })},
        {"a geometry named as a skin", with([](UnitWriter &w) {
             w.meshes = {{1, 0, 1, 1, 0}};
         })},
        {"an extra offset past its blob", with([](UnitWriter &w) {
             // Count, pair and 4 bytes of data make 16 bytes, so offset 16 lies just at the end
             // with nothing behind it.
             w.geometry_extra = geometry_extra_table({{0, 16}}, 4);
         })},
        {"an extra block of a missing geometry", with([](UnitWriter &w) {
             // The index counts from 0, so 1 is already past the single geometry.
             w.geometry_extra = geometry_extra_table({{1, 12}}, 4);
         })},
        {"more extra pairs than bytes", with([](UnitWriter &w) {
             // Claims nine pairs with a single byte left after the count.
             w.geometry_extra = {9, 0, 0, 0, 1};
         })},
        {"a height field short of samples", with([&](UnitWriter &w) {
             w.actors = {{1, 2, 3, 0.0f, {short_height}, 1}};
         })},
        {"a simple animation clip without END", with([&](UnitWriter &w) {
             ClipSource c;
             c.end = false;
             w.simple_animation = write_animation_clip(c);
         })},
        {"a simple animation group longer than the tracks", with([&](UnitWriter &w) {
             ClipSource c;
             c.bone_count = 2;
             w.simple_animation = write_animation_clip(c);
             // The clip has two bones. Group 7 with two values fits; group 8 with three does not.
             w.simple_animation_groups = {{7, {1, 2}}, {8, {1, 2, 3}}};
         })},
        {"a simple animation group without a clip", with([&](UnitWriter &w) {
             w.simple_animation_groups = {{7, {1}}};
         })},
        {"a vehicle of another physics type", vehicle_with([](VehicleRecord &v) { v.physics_type = 7; })},
        {"33 gear ratios", vehicle_with([](VehicleRecord &v) { v.gear_ratios.assign(33, 1.0f); })},
        {"an empty steer table", vehicle_with([](VehicleRecord &v) { v.steer_table.clear(); })},
        {"9 steer pairs", vehicle_with([](VehicleRecord &v) {
             v.steer_table.assign(9, {0, 1});
         })},
        {"7 slip values", vehicle_with([](VehicleRecord &v) {
             v.wheels.resize(1);
             v.wheels[0].friction_vs_slip.assign(7, 1.0f);
         })},
        {"a physics scene shorter than its trailer",
         with([&](UnitWriter &w) { w.physics_scene.assign(119, 0); })},
        {"a physics scene actor table past the data", with([&](UnitWriter &w) {
             w.physics_scene = scene(72, {{40, 0}, {36, 2}});
         })},
        {"a physics scene instance part past the data", with([&](UnitWriter &w) {
             // Offset 4 and size 5 end at byte 9, one past the 8 bytes of the body.
             w.physics_scene = scene(8, {{48, 4}, {44, 5}});
         })},
        {"a physics scene actor naming a missing joint", with([&](UnitWriter &w) {
             // The actor lies at offset 0 and says that its joint list is at byte 72 with one
             // entry. That entry is 0, but the scene has no joints, so even index 0 is missing.
             w.physics_scene = scene(76, {{40, 0}, {36, 1}}, {{40, 72}, {44, 1}});
         })},
        {"a chassis that is no actor", vehicle_with([](VehicleRecord &v) { v.chassis_actor = 99; })},
    };
    // A scene whose joint table ends the data loads: its entries are the scene's 68 bytes.
    physics_scene_writer::Scene jointed;
    jointed.actors.resize(1);
    jointed.actors[0].joints = {0};
    jointed.joints.resize(1);
    destroy(load(with([&](UnitWriter &w) { w.physics_scene = jointed.bytes(); })));
    // The deepest tree that is accepted: 31 levels below the root make 4 * 31 + 1 = 125 nodes. The
    // last parent is node 4 * 30 - 3 = 117, whose fourth child is 124. One level more is among the
    // refused cases.
    UnitResource *deepest = load(terrain_with(deep_tree(31)));
    ASSERT_EQ(deepest->terrains.size(), 1u);
    EXPECT_EQ(deepest->terrains[0]->patch_nodes.size(), 125u) << "32 levels are read";
    EXPECT_EQ(deepest->terrains[0]->patch_nodes[117].children[3], 124u);
    destroy(deepest);
    for (const auto &c : corrupt) {
        const std::string message = refused(c.second);
        // The name of the case goes with each check, as the loop alone would not tell which entry
        // failed.
        EXPECT_THAT(message, HasSubstr("Corrupt resource")) << c.first;
        EXPECT_THAT(message, HasSubstr(std::string("`unit` data of `") + UNIT_NAME.to_string())) << c.first;
    }
    // Unknown types and counts past the in-memory limits end the process too.
    ShapeRecord type6;
    type6.type = 6;
    // Each is one step past what is accepted: shape types end at 5 and joint types at 7.
    const UnitWriter fatal[] = {
        with([&](UnitWriter &w) {
            w.actors = {{1, 2, 3, 0.0f, {type6}, 1}};
        }),
        with([](UnitWriter &w) {
            w.joints = {{1, 8, {}}};
        }),
        with([](UnitWriter &w) { w.geometries[0].channels.resize(17); }),
    };
    for (const UnitWriter &w : fatal)
        refused(w);
}

TEST_F(UnitResourceTest, PhysicsDataAllocatorsCountWhatTheyHandOut) {
    UnitResource *r = load(UnitWriter{});
    PhysicsDataAllocator &p = r->physics_data[0];
    EXPECT_STREQ(p.name, "physics_data");
    // A request for 0 bytes gives null and leaves the total alone.
    EXPECT_EQ(p.allocate(0, 16).pointer, nullptr);
    EXPECT_EQ(p.total, 0u);
    void *first = p.allocate(40, 4).pointer;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 128, 0u);
    // The size decides the alignment: 40 bytes are raised to 128 although 4 was asked for, while
    // the 24 bytes below keep their 4.
    EXPECT_EQ(a.last_alignment, 128u);
    void *second = p.allocate(24, 4).pointer;
    EXPECT_EQ(a.last_alignment, 4u);
    EXPECT_EQ(p.total, 64u);
    p.deallocate(first);
    // Of 40 + 24 = 64 bytes the first block's 40 are taken off again. Freeing null counts as 0.
    EXPECT_EQ(p.total, 24u);
    EXPECT_EQ(p.deallocate(nullptr), 0u);
    p.deallocate(second);
    EXPECT_EQ(p.total, 0u);
    Array<Allocator *> backing(a);
    p.append_backing_allocators(backing);
    EXPECT_THAT(std::vector<Allocator *>(backing.begin(), backing.end()), ElementsAre(&a));
    // The array took its memory from `a`, which `destroy` wants to find empty.
    backing.set_capacity(0);
    destroy(r);
}

TEST_F(UnitResourceTest, ADamagedTriangleTreeIsFatalNamingTheUnitWhenItComesOnline) {
    using mesh_geometry::TriangleTreeNode;
    // A leaf that takes one entry, starting at entry 0.
    const TriangleTreeNode leaf = {{0, 0, 0}, {1, 1, 1}, 0, 1};
    TriangleTreeNode skip = leaf;
    skip.first = -2; // past the only node
    // Each tree fails one check later than the one before. The first ends right after its header
    // although it claims a node; the third has a leaf but no entries; the last has the entry, but
    // it names triangle 0 of a geometry without triangles.
    const std::pair<std::vector<u32>, const char *> cases[] = {
        {{1, 12, 12}, "outside its data"},
        {tree_words({skip}, {}), "skipping"},
        {tree_words({leaf}, {}), "outside its entries"},
        {tree_words({leaf}, {0}), "past the triangles"}, // the geometry has no indices
    };
    for (const auto &c : cases) {
        UnitWriter w;
        w.geometries.resize(2);
        w.geometry_extra = with_tree(c.first);
        // Loading accepts the damaged tree. It is checked only when `make_physics_objects` binds
        // the extra data to the geometry.
        UnitResource *r = load(w);
        FakePhysics physics;
        CrashCapture crash;
        crash.exit_code_of([&] { unit_resource::make_physics_objects(*r, physics); });
        ASSERT_EQ(crash.reports.size(), 1u) << c.second;
        EXPECT_THAT(crash.reports[0].message, HasSubstr("Corrupt resource"));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(UNIT_NAME.to_string()));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(c.second));
        destroy(r);
    }
}

TEST_F(UnitResourceTest, OnlineMakesAnObjectPerCookedShapeAndBindsExtraDataOfflineReleasesThem) {
    UnitWriter w;
    w.geometries.resize(2);
    ShapeRecord triangle, convex, height, sphere;
    triangle.type = 3;
    triangle.cooked = bytes_of("tri");
    convex.type = 4;
    convex.cooked = bytes_of("cvx");
    height.type = 5;
    height.cooked.assign(2 * 2 * 4, 0);
    height.geometry = {2, 2, 0, 0, 0};
    sphere.type = 0;
    sphere.geometry = {float_bits(1.0f)};
    // Objects are made actor by actor and shape by shape, so the factory sees triangle, convex and
    // height field in this order. The sphere has no cooked data and gets no object.
    w.actors = {{1, 0, 0, 0.0f, {triangle, sphere}, 1}, {2, 0, 0, 0.0f, {convex, height}, 1}};
    w.geometry_extra = with_tree({0, 12, 12}); // an empty tree
    UnitResource *r = load(w);

    FakePhysics physics;
    unit_resource::make_physics_objects(*r, physics);
    ASSERT_EQ(physics.objects.size(), 3u);
    EXPECT_EQ(physics.objects[0].made, "triangle:tri");
    EXPECT_EQ(physics.objects[1].made, "convex:cvx");
    EXPECT_EQ(physics.objects[2].made,
              "height:2x2 format 1 stride 4 bytes 16 thickness -1000 edge 0 flags 0");
    EXPECT_EQ(r->actors[0]->shapes[0].physics_object, &physics.objects[0]);
    EXPECT_EQ(r->actors[0]->shapes[1].physics_object, nullptr);
    // The cooked bytes are dropped once the factory has made the object, so a shape holds either
    // the bytes or the object.
    EXPECT_EQ(r->actors[0]->shapes[0].cooked.size(), 0u);
    EXPECT_EQ(r->actors[1]->shapes[1].cooked.size(), 0u);
    EXPECT_EQ(r->mesh_geometries[0]->extra_data, nullptr);
    // The extra data is not copied: the geometry points into the resource's blob, past the 12
    // bytes of table. Geometry 0 has no pair and stays null.
    EXPECT_EQ(r->mesh_geometries[1]->extra_data, r->geometry_extra.data() + 12);

    unit_resource::release_physics_objects(*r);
    for (const FakePhysics::Object &o : physics.objects)
        EXPECT_EQ(o.releases, 1u) << o.made;
    EXPECT_EQ(r->actors[1]->shapes[0].physics_object, nullptr);
    // Both physics data allocators are back at 0: going offline must return all that the cooked
    // data took.
    EXPECT_EQ(r->physics_data[0].total + r->physics_data[1].total, 0u);
    destroy(r);
}

TEST_F(UnitResourceTest, FlushLaysSubroutineDataOutOnce) {
    // One "flow" resource of 36 bytes, 0xEE after its parent link.
    FlowWriter sub;
    sub.image.assign(36, 0xEE);
    std::vector<u8> sub_block = sub.build();
    TestAllocator manager_allocator;
    ResourceManager manager(nullptr, nullptr, manager_allocator);
    manager.register_type("flow");
    {
        // The manager's resources are changed only with its lock held. The entry points at
        // `sub_block`, which must stay alive and unmoved as long as the entry is there.
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("flow").id())->resources[IdString64("sub")] = {sub_block.data(), 1};
    }
    FlowWriter plain, with_subroutine;
    with_subroutine.add_subroutine(IdString64("sub").id());
    struct Case {
        std::vector<u8> flow;
        u32 size_after;
    } cases[] = {
        {{}, 64},                       // no Flow data
        {plain.build(), 64},            // a graph without subroutines
        {with_subroutine.build(), 100}, // the subroutine's image after the unit's own
    };
    for (const Case &c : cases) {
        UnitWriter w;
        w.flow_data = c.flow;
        w.flow_instance_data.assign(64, 3);
        std::fill(w.flow_instance_data.begin(), w.flow_instance_data.begin() + 28, 0);
        UnitResource *r = load(w);
        // Flushing twice must do the work once. A second layout would append the 36 bytes again
        // and give 136 instead of 100.
        for (int i = 0; i < 2; ++i) {
            unit_resource::flush(*r, &manager);
            EXPECT_TRUE(r->flow_resolved);
            EXPECT_EQ(r->flow_instance_data.size(), c.size_after);
        }
        // The last byte of the unit's own image keeps its 3, so appending the subroutine did not
        // overwrite it.
        EXPECT_EQ(r->flow_instance_data[63], 3);
        if (c.size_after > 64) {
            // Byte 99 is the last of the 36 appended ones; the node's subroutine offset of 64
            // points at their start.
            EXPECT_EQ(r->flow_instance_data[64 + 35], 0xEE);
            const flow::FlowData *data = reinterpret_cast<const flow::FlowData *>(r->flow_data.data());
            EXPECT_EQ(flow::subroutine_offset(flow::node(data, 0)), 64u);
        }
        destroy(r);
    }
    ScopedLock l(manager.lock);
    // Takes the entry out before the manager ends, as the data behind it belongs to this test.
    manager.find_type(IdString64("flow").id())->resources.remove(IdString64("sub"));
}

TEST_F(UnitResourceTest, DamagedFlowIsFatalNamingFlowAndTheUnit) {
    FlowWriter unsorted;
    unsorted.add_node(6, {0, 0});
    // Event 9 stands before event 4, while the loader wants them in ascending order.
    unsorted.events = {{9, 0}, {4, 0}};
    struct Case {
        std::vector<u8> flow;
        u32 image_size;
    } cases[] = {{{1, 2, 3, 4}, 64}, {unsorted.build(), 64}, {FlowWriter().build(), 32}};
    // The cases are four bytes that are no graph, a graph with unsorted events, and a sound graph
    // whose instance image is 32 bytes, too short for it.
    for (const Case &c : cases) {
        UnitWriter w;
        w.flow_data = c.flow;
        w.flow_instance_data.assign(c.image_size, 0);
        const std::string message = refused(w);
        // The report must speak of `flow` data and not of `unit` data, although the graph is
        // stored inside the unit.
        EXPECT_NE(message.find("compiled `flow` data of"), std::string::npos) << message;
    }
}

TEST_F(UnitResourceTest, DestroyTakesOnlyItsOwnFlowDataOutOfTheLiveSet) {
    LiveFlowSet live(a);
    const int other = 0;
    // Stands for the Flow data of some other resource. The set knows data by address only, so any
    // distinct address will do.
    live.find_or_insert(static_cast<const void *>(&other));
    UnitResource *without = load(UnitWriter{});
    // A unit without Flow data has nothing in the set, and its destruction must not remove the
    // other entry.
    unit_resource::destroy(without, a, nullptr, &live);
    EXPECT_EQ(live.size(), 1u);

    UnitWriter w;
    w.flow_data = FlowWriter().build();
    w.flow_instance_data.assign(64, 0);
    UnitResource *with = load(w);
    // The key is the address of the loaded data, so destruction has to remove it before that
    // memory is freed.
    live.find_or_insert(static_cast<const void *>(with->flow_data.data()));
    unit_resource::destroy(with, a, nullptr, &live);
    EXPECT_EQ(live.size(), 1u);
    EXPECT_NE(live.find(static_cast<const void *>(&other)), live.end());
}

TEST_F(UnitResourceTest, GeometriesKeepWhatTheirFirstMeshAsksFor) {
    UnitWriter w;
    w.geometries.resize(3);
    for (MeshRecord &g : w.geometries) {
        g.streams = {
            {std::vector<u8>(12), {0, 12, 0, 1}}, {{1, 2, 0, 0}, {0, 4, 0, 1}}, {{3, 4, 0, 0}, {0, 4, 0, 1}}};
        g.channels = {{0, 2, 0, 0, 0}, {6, 4, 0, 1, 0}, {7, 4, 0, 2, 0}};
    }
    // Geometry 1 skinned (the second mesh using it does not count), 2 unused, 3 plain.
    w.meshes = {{1, 0, 1, 0, 0x1000}, {2, 0, 1, 0, 0}, {3, 0, 3, 0, 0}};
    TestResourceContext context(a);
    // With a context, loading also asks for the render resources, which is what the records below
    // show.
    UnitResource *r = load(w, &context.context);
    const u32 K = RESOURCE_ALLOC_VERTEX_BUFFER, CB = RESOURCE_ALLOC_VERTEX_BUFFER_WITH_CALLBACK,
              D = RESOURCE_ALLOC_VERTEX_DESCRIPTION, I = RESOURCE_ALLOC_INDEX_BUFFER,
              ICB = RESOURCE_ALLOC_INDEX_BUFFER_WITH_CALLBACK;
    // Five records for each geometry. The first has plain vertex and index buffers, because its
    // first mesh has flag 0x1000; the second mesh on it has no flags and changes nothing. The
    // other two have buffers with callbacks, and the unused one is treated like the plain one.
    EXPECT_THAT(record_kinds(context.context),
                ElementsAre(K, D, K, K, I, CB, CB, CB, D, ICB, CB, CB, CB, D, ICB));
    TestResourceContext released(a);
    unit_resource::destroy(r, a, &released.context, nullptr);
    // One release for each of the 3 * 5 allocations.
    EXPECT_EQ(record_kinds(released.context).size(), 3u * 5);
}

TEST_F(UnitResourceTest, MissingMaterialsWarnOrEndTheProcessByTheErrorLevel) {
    const u32 WOOD = IdString32("wood").id(), METAL = IdString32("metal").id(),
              GLASS = IdString32("glass").id();
    const IdString64 WOOD_MATERIAL("materials/wood"), METAL_MATERIAL("materials/metal");
    UnitWriter w;
    w.materials = {{WOOD, WOOD_MATERIAL.id()}, {METAL, METAL_MATERIAL.id()}};
    // The slot ids are hashes, so their order cannot be seen from the names; sorting puts the
    // table in ascending slot order.
    std::sort(w.materials.begin(), w.materials.end());
    UnitResource *r = load(w);

    TestAllocator manager_allocator;
    ResourceManager manager(nullptr, nullptr, manager_allocator);
    manager.register_type("material");
    TestAllocator m; // the mesh's; `a` must be empty once the resource is gone
    Material wood_material(m, nullptr);
    wood_material.shader = 0x600D;
    SingleMaterialResource wood_resource(&wood_material);
    {
        // The manager is given a pointer to a local object, so this entry has to be removed again
        // before the test ends.
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("material").id())->resources[WOOD_MATERIAL] = {&wood_resource, 1};
    }
    MeshGeometry geometry(m);
    // Wood loaded; metal in the table but not loaded; glass not in the table.
    for (u32 slot : {WOOD, METAL, GLASS})
        geometry.materials.push_back(slot);
    MeshObjectPrototype prototype = {};
    prototype.name = IdString32("lid").id();
    MeshObject mesh(m, prototype, &geometry);

    // The fallback name and the level are set after `init`, and `shutdown` below comes before `m`,
    // whose memory the globals use, is gone.
    render_globals::init(m);
    render_globals::set_fallback_name(IdString32("missing_shader").id(), 0xFA11);
    render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_WARNING);
    {
        CapturedLog log;
        unit_resource::assign_materials(mesh, *r, manager);
        ASSERT_NE(mesh.materials[0], nullptr);
        EXPECT_EQ(mesh.materials[0]->shader, 0x600Du) << "a copy of the loaded material";
        // Slot 1 fails because its material is not loaded, slot 2 because the table has no entry
        // for it. Both get the same default material and the same kind of warning.
        for (u32 i : {1u, 2u}) {
            ASSERT_NE(mesh.materials[i], nullptr);
            EXPECT_EQ(mesh.materials[i]->shader, 0xFA11u) << "the default material of slot " << i;
        }
        for (u32 slot : {METAL, GLASS}) {
            const std::string line = std::string("Failed assigning a material to slot `") +
                                     IdString32(slot).to_string() + "` in mesh `" +
                                     IdString32("lid").to_string() + "` and unit `" + UNIT_NAME.to_string() +
                                     "`, assigning default material instead.";
            EXPECT_THAT(log.text, HasSubstr(line));
            // First and last match are the same place, so each slot is reported exactly once.
            EXPECT_EQ(log.text.find(line), log.text.rfind(line));
        }
        EXPECT_THAT(log.text, HasSubstr("Unit"));
    }
    render_globals::set_missing_material_level(render_globals::MISSING_MATERIAL_ERROR);
    {
        CrashCapture crash;
        // The same mesh again, now at the error level. Wood in slot 0 still succeeds, so metal in
        // slot 1 is the first to fail; it ends the process, and glass is not reached.
        crash.exit_code_of([&] { unit_resource::assign_materials(mesh, *r, manager); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message, HasSubstr(IdString32(METAL).to_string()));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(IdString32("lid").to_string()));
        EXPECT_THAT(crash.reports[0].message, HasSubstr(UNIT_NAME.to_string()));
    }
    render_globals::shutdown();
    {
        ScopedLock l(manager.lock);
        manager.find_type(IdString64("material").id())->resources.remove(WOOD_MATERIAL);
    }
    destroy(r);
}

} // namespace
