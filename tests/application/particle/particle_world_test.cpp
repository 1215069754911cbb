/*
 * Exercises the main thread's half of the particle world. Tests call its setters and read back,
 * through creation(), values() and destruction(), the records these left in the proxy's three
 * command streams. For the way back they fill the exchange by hand, as the render side would, and
 * call update, which releases finished effects, makes others again and hands over requests. The
 * fixtures add resources first, make the world next and drop what that wrote, so a test starts on
 * empty streams. The effect id ties it together: an entry outlives its destroy until that id is
 * reported finished.
 */
#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_implementation.h"
#include "application/particle/particle_world_records.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "game_data/particle_effect_writer.h"
#include "support/crash_capture.h"
#include "support/material_resource.h"
#include "support/particle_record_reader.h"

#include "../world/world_test_support.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using particle_world_internal::ParticleWorldImplementation;
using Writer = ParticleEffectWriter;

u32 id32(const char *s) {
    return IdString32(s).id();
}
u64 id64(const char *s) {
    return IdString64(s).id();
}

// A world with "particles" registered; the particle world's records land in the proxy's buffer.
class ParticleWorldTest : public WorldTest {
protected:
    // Order matters: the class id and the resources stand before make_world, and the drop comes
    // last so that creation()[0] in a test is a record the test itself caused. Both material names
    // lead to the same `single`.
    ParticleWorldTest() : single(memory_globals::default_allocator(), nullptr), single_resource(&single) {
        // Material twins must not read as another class's when the render world takes them.
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL] = 0x7A12;
        resources.register_type("particles");
        Writer plain;
        plain.duration = 5.0f;
        plain.variable(id32("speed"), 1, 2, 3);
        effect("fx/plain", plain);
        add("material", "materials/smoke", &single_resource);
        add("material", "materials/fire", &single_resource);
        make_world();
        drop_pending_records();
    }
    // The world goes first, while the replaced class id is still in force. Material::class_id and
    // the ids table are global, so the saved value has to come back for tests that run later in
    // the process.
    ~ParticleWorldTest() override {
        world.reset();
        drop_pending_records();
        Material::class_id = render_object_classes::ids[RENDER_CLASS_MATERIAL] = saved_material_class;
    }

    // Keeps the bytes for the fixture's life, because add gets a bare pointer and create records
    // carry that address. Each buffer sits behind its own unique_ptr: when `effects` grows, the
    // pointers move and the bytes stay where they are.
    void effect(const char *name, const Writer &w) {
        effects.push_back(std::make_unique<std::vector<u8>>(w.bytes()));
        add("particles", name, effects.back()->data());
    }
    ParticleWorldImplementation &particles() {
        return *static_cast<ParticleWorldImplementation *>(world->particle_world);
    }
    ParticleWorldExchange &exchange() { return *particles().exchange; }
    std::vector<ParticleRecord> records(CommandStream &s) { return particle_records(s); }
    std::vector<ParticleRecord> creation() { return records(proxy.current->create_stream); }
    std::vector<ParticleRecord> values() { return records(proxy.current->update_stream(0)); }
    std::vector<ParticleRecord> destruction() { return records(proxy.current->destroy_stream); }
    void finish(u32 id) {
        exchange().finished.push_back(id);
        update();
    }
    // Passes 0 as the last finished update, so no requests are taken over; finished ids are
    // handled regardless.
    void update() {
        Array<u8> requests(allocator);
        Array<u32> offsets(allocator);
        particles().update(requests, offsets, 0);
    }
    const void *data(const char *effect_name) {
        return resources.get_void_ptr(IdString64("particles"), IdString64(effect_name));
    }
    bool locked(const char *effect_name) {
        return resources.is_locked(reinterpret_cast<u64>(data(effect_name)));
    }

    // Member initialisers run before the constructor's body, so this holds the id from before the
    // fixture overwrote it.
    const u32 saved_material_class = Material::class_id;
    Material single;
    SingleMaterialResource single_resource;
    std::vector<std::unique_ptr<std::vector<u8>>> effects;
    const Matrix4x4 pose = at(1, 2, 3);
};

TEST_F(ParticleWorldTest, RecordsCarryTheirFieldsInTheirStreams) {
    const u32 id = particles().create_particles(id64("fx/plain"), pose);
    ParticleWorld &w = particles();
    // Id 9 is never created in this test. The setters write their records for it all the same, so
    // the layouts can be checked without an effect behind them.
    w.destroy_particles(9);
    w.reload_particles(id64("fx/plain"), 0x1234, 7);
    w.move_particles(9, pose);
    w.stop_spawning_particles(9);
    w.set_particles_light_intensity(0.5f);
    w.set_particles_light_intensity_exponent(9, 2.0f);
    w.set_particles_variable(9, 1, {1, 2, 3});
    w.skip_particles_time(9, 1.5f);
    w.set_particles_life_time(9, 4.0f);
    Unit *unit = spawn(unit_resource("units/holder"));
    w.link_particles(9, unit, {&unit->scene_graph, 0}, pose, ParticleWorld::LINK_UNLINK);

    auto kinds = [](const std::vector<ParticleRecord> &rs) {
        std::vector<u32> out;
        for (const ParticleRecord &r : rs)
            out.push_back(r.kind);
        return out;
    };
    using namespace particle_record;
    EXPECT_THAT(kinds(creation()),
                testing::ElementsAre(MATERIALS, CREATE, MOVE, STOP, LIGHT_INTENSITY, LIGHT_EXPONENT))
        << "a materials record precedes its create";
    EXPECT_THAT(kinds(destruction()), testing::ElementsAre(DESTROY, RELOAD));
    EXPECT_THAT(kinds(values()), testing::ElementsAre(VARIABLE, SKIP_TIME, LIFE_TIME, LINK));

    const ParticleRecord materials = creation()[0], create = creation()[1];
    // The count is at byte 12 and pairs of 8 bytes start at 16, so 24 is the head plus room for
    // one pair even when the count is 0.
    EXPECT_EQ(materials.payload.size(), 24u) << "no pairs still reserve 24 bytes";
    EXPECT_EQ(materials.at<u32>(8), id);
    EXPECT_EQ(materials.at<u32>(12), 0u);
    EXPECT_EQ(create.payload.size(), 96u);
    EXPECT_EQ(create.payload_offset % 8, 0u);
    EXPECT_EQ(create.at<u32>(0), render_object_classes::ids[RENDER_CLASS_PARTICLE_WORLD]);
    EXPECT_EQ(create.at<u32>(4), particles().reference.id);
    // Byte 8 has the address of the effect's data, byte 88 the hash of its name: the name can
    // still find the effect once a reload has changed the address.
    EXPECT_EQ(create.at<u64>(8), reinterpret_cast<u64>(data("fx/plain")));
    EXPECT_EQ(create.at<Matrix4x4>(16).m[3][2], 3.0f);
    EXPECT_EQ(create.at<u32>(80), id);
    EXPECT_EQ(create.at<u64>(88), id64("fx/plain"));

    const ParticleRecord link = values()[3];
    EXPECT_EQ(link.payload.size(), 120u);
    EXPECT_EQ(link.at<u32>(8), 9u);
    EXPECT_EQ(link.at<u64>(16), id64("units/holder"));
    EXPECT_EQ(link.at<u32>(24), 0xFFFFFFFFu) << "no emitter mesh";
    EXPECT_EQ(link.at<u32>(32), 0u);
    EXPECT_EQ(link.at<u32>(36), unit->scene_graph.render_id);
    EXPECT_EQ(link.at<Matrix4x4>(48).m[3][0], 1.0f);
    EXPECT_EQ(link.at<u32>(112), 2u);

    const ParticleRecord reload = destruction()[1];
    EXPECT_EQ(reload.at<u64>(8), 0x1234u);
    EXPECT_EQ(reload.at<u64>(16), 7u);
    EXPECT_EQ(reload.at<u64>(24), id64("fx/plain"));
    EXPECT_EQ(values()[0].at<Vector3>(16).z, 3.0f);
    EXPECT_EQ(values()[1].at<float>(12), 1.5f);
}

TEST_F(ParticleWorldTest, VectorFieldValuesStartAtByte32WhateverTheStreamHolds) {
    // A filler record of `pad` bytes shifts where the answer is written, so the 16-byte alignment
    // of its payload has to come from padding and not from luck with an empty stream.
    for (u32 pad : {0u, 4u, 8u, 12u}) {
        drop_pending_records();
        if (pad) proxy.current->update_stream(0).write(99, pad, 4);
        std::vector<u8> request(8 + 44, 0);
        // An 8-byte header, whose 44 counts the bytes after it, then effect id 4, cloud 1 and
        // channel offset 32 at bytes 8 to 19, and the number of points at 48. That count ends at
        // 52 = 8 + 44.
        const u32 head[2] = {44, 0xDA17DF7D}, words[3] = {4, 1, 32}, n = 2;
        memcpy(request.data(), head, 8);
        memcpy(request.data() + 8, words, 12);
        memcpy(request.data() + 48, &n, 4);
        const Vector4 sampled[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        particles().answer_vector_field(*reinterpret_cast<const ParticleRequestHeader *>(request.data()),
                                        sampled);
        const ParticleRecord r = values().back();
        // The head takes 32 bytes and the two values 16 each, up to 64; the payload is 16 bytes
        // longer. The second value begins at 32 + 16 = 48, so its w is 8.
        EXPECT_EQ(r.payload.size(), 16u * 5);
        EXPECT_EQ(r.payload_offset % 16, 0u) << pad;
        EXPECT_EQ(r.at<u32>(8), 4u);
        EXPECT_EQ(r.at<u32>(12), 1u);
        EXPECT_EQ(r.at<u32>(16), 2u);
        EXPECT_EQ(r.at<u32>(20), 32u);
        EXPECT_EQ(r.at<Vector4>(48).w, 8.0f);
    }
}

TEST_F(ParticleWorldTest, IdsCountFromOneAndLiveUntilReportedFinished) {
    ParticleWorld &w = particles();
    EXPECT_EQ(w.create_particles(id64("fx/plain"), pose), 1u);
    EXPECT_EQ(w.create_particles(id64("fx/plain"), pose), 2u);
    EXPECT_EQ(w.create_particles(id64("fx/plain"), pose), 3u);
    EXPECT_FALSE(w.are_particles_endless(1)) << "a header life of 5";
    // The life set here replaces the 5 from the effect's header. NaN fails any ordered comparison,
    // so a plain test for a life above some limit would take effect 3 for finite.
    w.set_particles_life_time(2, 2e9f);
    w.set_particles_life_time(3, NAN);
    EXPECT_TRUE(w.are_particles_endless(2));
    EXPECT_TRUE(w.are_particles_endless(3));

    // A destroy leaves the main side's entry, and with it the lock on the resource, in place until
    // the id comes back through the exchange.
    w.destroy_particles(1);
    EXPECT_TRUE(w.are_particles_playing(1)) << "until the render side reports it";
    finish(1);
    EXPECT_FALSE(w.are_particles_playing(1));
    EXPECT_TRUE(locked("fx/plain")) << "the others hold their locks";
    finish(2);
    finish(3);
    EXPECT_FALSE(locked("fx/plain"));

    // Ids that name nothing.
    u64 name = 1;
    w.particles_resource_name(name, 3);
    EXPECT_EQ(name, 0u);
    w.set_particles_life_time(3, 2e9f);
    EXPECT_FALSE(w.are_particles_endless(3));
    EXPECT_EQ(values().back().kind, u32(particle_record::LIFE_TIME)) << "the record is written all the same";
    // The lookup goes by the effect's name, so no living instance is needed. 0 is a real index,
    // the first variable's, which is why failure has its own value.
    EXPECT_EQ(w.find_particles_variable(id64("fx/plain"), id32("speed")), 0u);
    EXPECT_EQ(w.find_particles_variable(id64("fx/plain"), id32("size")), ParticleWorld::NO_VARIABLE);
}

TEST_F(ParticleWorldTest, EffectTablesAreChargedToTheRenderHeap) {
    ChildAllocator &own = particles().allocator;
    EXPECT_STREQ(own.name, "particle_world");
    EXPECT_EQ(own.backing, &memory_globals::render_allocator()) << "not the world's allocator";
    const u64 before = own.total_size();
    for (u32 i = 0; i < 40; ++i)
        particles().create_particles(id64("fx/plain"), pose);
    EXPECT_GT(own.total_size(), before) << "the effect table grew through it";
}

TEST_F(ParticleWorldTest, UpdateCopiesRequestsReleasesFinishedAndRecreatesWithTheRequestsPose) {
    const u32 id = particles().create_particles(id64("fx/plain"), pose);
    // One 12-byte request at offset 0, with byte 11 as a marker for the copy. The end entry {1, 1}
    // says update 1 was over once one request had been made, and the 1 passed to update lets it
    // through.
    exchange().requests.resize(12);
    exchange().requests[11] = 7;
    exchange().request_offsets.push_back(0);
    exchange().update_ends.push_back({1, 1});
    // The same id is both finished and asked for again, as after a reload. The old entry has to be
    // released before the new one is made; the other way round, update would release the effect it
    // had just created.
    exchange().finished.push_back(id);
    exchange().recreate.push_back({id, id64("fx/plain"), at(7, 8, 9)});
    drop_pending_records();
    Array<u8> requests(allocator);
    Array<u32> offsets(allocator);
    requests.resize(100);
    particles().update(requests, offsets, 1);
    EXPECT_EQ(requests.size(), 12u) << "replaced, not appended";
    EXPECT_EQ(requests[11], 7);
    EXPECT_EQ(offsets.size(), 1u);
    EXPECT_TRUE(exchange().requests.empty() && exchange().request_offsets.empty());
    EXPECT_TRUE(exchange().finished.empty() && exchange().recreate.empty());
    EXPECT_TRUE(particles().are_particles_playing(id)) << "re-created under its id";
    EXPECT_TRUE(locked("fx/plain"));
    const ParticleRecord create = creation().back();
    EXPECT_EQ(create.at<u32>(80), id);
    EXPECT_EQ(create.at<Matrix4x4>(16).m[3][1], 8.0f);
}

// The render side's updates end while the main thread reads: only the updates the frame's pacing has
// finished are taken, whatever else has landed, and the effects' requests of one update come by id
// (their jobs run side by side), each effect's in its own order.
TEST_F(ParticleWorldTest, UpdateTakesTheFinishedUpdatesRequestsEffectByEffect) {
    // {payload size 4, type, id}: update 1 from effects 9, 3, 9; update 2 from 5; one of update 3
    // still being made.
    const u32 made[][2] = {{9, 10}, {3, 11}, {9, 12}, {5, 13}, {4, 14}};
    // A request is three little-endian words, 12 bytes, so the offsets come to 0, 12, 24, 36 and
    // 48. Types 10 to 14 follow the order of making and show in the result where each request
    // went.
    for (const auto &m : made) {
        exchange().request_offsets.push_back(exchange().requests.size());
        const u32 words[3] = {4, m[1], m[0]};
        for (u32 w : words)
            for (u32 b = 0; b < 4; ++b)
                exchange().requests.push_back(u8(w >> (8 * b)));
    }
    // The second number is a running total, not a count for that update: update 1 ends after three
    // requests, update 2 after four, and the fifth belongs to no ended update.
    exchange().update_ends.push_back({1, 3});
    exchange().update_ends.push_back({2, 4});
    Array<u8> requests(allocator);
    Array<u32> offsets(allocator);
    const auto types = [&] {
        std::vector<u32> out;
        for (u32 at : offsets) {
            u32 type;
            memcpy(&type, requests.data() + at + 4, 4);
            out.push_back(type);
        }
        return out;
    };
    particles().update(requests, offsets, 0);
    EXPECT_TRUE(offsets.empty() && requests.empty()) << "no update finished yet";
    particles().update(requests, offsets, 1);
    // The first three requests are sorted by id, with equal ids left in order: 11 from effect 3,
    // then 10 and 12 from effect 9. Three times 12 bytes makes 36.
    EXPECT_EQ(types(), (std::vector<u32>{11, 10, 12}));
    EXPECT_EQ(requests.size(), 36u);
    // What stays moves to the front: update 2's request and the one still being made.
    ASSERT_EQ(exchange().request_offsets.size(), 2u);
    // Offsets and totals are rebased on what was taken: offset 36 becomes 0, and update 2's total
    // of 4 becomes 4 - 3 = 1.
    EXPECT_EQ(exchange().request_offsets[0], 0u);
    EXPECT_EQ(exchange().requests.size(), 24u);
    ASSERT_EQ(exchange().update_ends.size(), 1u);
    EXPECT_EQ(exchange().update_ends[0].update, 2u);
    EXPECT_EQ(exchange().update_ends[0].requests, 1u);
    // 5 is past the last ended update, so update 2's request is taken; type 14 stays because no
    // end entry covers it.
    particles().update(requests, offsets, 5);
    EXPECT_EQ(types(), (std::vector<u32>{13})) << "the request of no ended update stays";
    EXPECT_EQ(exchange().request_offsets.size(), 1u);
    EXPECT_TRUE(exchange().update_ends.empty());
}

TEST_F(ParticleWorldTest, AGoneUnitAppliesEachEffectsPolicyAndLeavesTheLinks) {
    ParticleWorldImplementation &w = particles();
    Unit *unit = spawn(unit_resource("units/holder"));
    const u32 doomed = w.create_particles(id64("fx/plain"), pose),
              kept = w.create_particles(id64("fx/plain"), pose);
    // Both effects hang on one scene graph and so share a list: `links` maps the graph to the
    // first effect, and next_linked leads on to the other.
    w.link_particles(doomed, unit, {&unit->scene_graph, 0}, pose, ParticleWorld::LINK_DESTROY);
    w.link_particles(kept, unit, {&unit->scene_graph, 0}, pose, ParticleWorld::LINK_UNLINK);
    world->destroy_unit(unit);
    EXPECT_EQ(w.links.count, 0u);
    for (u32 id : {doomed, kept}) {
        const ParticleEffectEntry &e = w.effects[id];
        EXPECT_EQ(e.link, 0u);
        EXPECT_EQ(e.next_linked, u32(ParticleWorldImplementation::NO_LINK));
        EXPECT_TRUE(w.are_particles_playing(id));
    }
    // LINK_DESTROY gives up materials and resource at once, though the id still counts as playing.
    // An entry with a null resource is thus a valid state that code walking the effects can meet.
    EXPECT_EQ(w.effects[doomed].materials, nullptr);
    EXPECT_EQ(w.effects[doomed].resource, nullptr);
    EXPECT_NE(w.effects[kept].materials, nullptr);
    EXPECT_NE(w.effects[kept].resource, nullptr);
}

TEST_F(ParticleWorldTest, RelinkingLeavesTheOldListFirst) {
    ParticleWorldImplementation &w = particles();
    Unit *a = spawn(unit_resource("units/a")), *b = spawn(unit_resource("units/b"));
    const u32 first = w.create_particles(id64("fx/plain"), pose),
              moved = w.create_particles(id64("fx/plain"), pose);
    w.link_particles(first, a, {&a->scene_graph, 0}, pose, ParticleWorld::LINK_DESTROY);
    w.link_particles(moved, a, {&a->scene_graph, 0}, pose, ParticleWorld::LINK_DESTROY);
    w.link_particles(moved, b, {&b->scene_graph, 0}, pose, ParticleWorld::LINK_DESTROY);
    // Wherever `moved` stood in a's list, taking it out must leave `first` as a list of one: head
    // in the map, NO_LINK after it.
    EXPECT_EQ(w.links[reinterpret_cast<u64>(&a->scene_graph)], first);
    EXPECT_EQ(w.effects[first].next_linked, u32(ParticleWorldImplementation::NO_LINK));
    world->destroy_unit(a);
    EXPECT_NE(w.effects[moved].resource, nullptr) << "no longer in a's list";
    // Finishing has to unlink as well, or b's list would still name a released entry when b is
    // destroyed below.
    finish(moved);
    EXPECT_EQ(w.links.count, 0u) << "a finished effect leaves b's list";
    world->destroy_unit(b);
}

// A billboard or ribbon head: render name, material resource at 8, the own-material flag at 16.
std::vector<u8> material_head(u32 render_name, u64 resource, u32 flag) {
    std::vector<u8> out(24, 0);
    memcpy(out.data(), &render_name, 4);
    memcpy(out.data() + 8, &resource, 8);
    memcpy(out.data() + 16, &flag, 4);
    return out;
}

class ParticleMaterialTest : public ParticleWorldTest {
protected:
    ParticleMaterialTest() : other(memory_globals::default_allocator(), nullptr), other_resource(&other) {
        // The names 1 and 2 let a test tell which material a copy was made from.
        single.name = 1;
        other.name = 2;
        add("material", "materials/other", &other_resource);
        Writer lit;
        // Smoke has two visualizers, but the ribbon's flag is 0 and it gets no material of its
        // own, so three visualizers give two materials. The cloud's material_key is the name the
        // setters look up; the name in the head is the render name.
        Writer::Cloud &smoke = lit.cloud();
        smoke.material_key = id32("smoke");
        smoke.visualizer(particle_effect::VISUALIZER_BILLBOARD).head =
            material_head(id32("bb"), id64("materials/smoke"), 1);
        smoke.visualizer(particle_effect::VISUALIZER_RIBBON).head =
            material_head(id32("unused"), id64("materials/smoke"), 0);
        Writer::Cloud &fire = lit.cloud();
        fire.material_key = id32("fire");
        fire.visualizer(particle_effect::VISUALIZER_RIBBON).head =
            material_head(id32("rb"), id64("materials/fire"), 1);
        effect("fx/lit", lit);

        // Two meshes named "body": the later one, with slots a and b, is the one drawn.
        rock.name = IdString64("units/rock");
        // "arm" has a slot that nothing names.
        const std::pair<const char *, std::vector<u32>> mesh_slots[] = {
            {"body", {id32("b")}}, {"body", {id32("a"), id32("b")}}, {"arm", {id32("c")}}};
        for (const auto &[name, slots] : mesh_slots) {
            MeshGeometry *g = make_new<MeshGeometry>(*rock.allocator, *rock.allocator);
            for (u32 slot : slots)
                g->materials.push_back(slot);
            rock.mesh_geometries.push_back(g);
            UnitMeshResource *m = make_new<UnitMeshResource>(*rock.allocator);
            m->name = id32(name);
            m->geometry = g;
            rock.meshes.push_back(m);
        }
        // Both slots of the unit's own table lead to smoke, so `other` can come from an effect's
        // override alone. Slots are hashes whose order can't be told from the letters, hence the
        // swap that sorts the table.
        rock.materials.push_back({id32("a"), id64("materials/smoke")});
        rock.materials.push_back({id32("b"), id64("materials/smoke")});
        if (rock.materials[0].slot > rock.materials[1].slot) std::swap(rock.materials[0], rock.materials[1]);
        add("unit", "units/rock", &rock);
        // The first two effects differ in name alone and share a mesh; key 6 keeps the third
        // apart. The last two must fail: rock has no mesh "leg", and slot c of "arm" is in neither
        // the unit's table nor the override.
        effect("fx/mesh", mesh_effect(5));
        effect("fx/mesh_again", mesh_effect(5));
        effect("fx/mesh_other_key", mesh_effect(6));
        effect("fx/no_leg", mesh_effect(5, "leg"));
        effect("fx/arm", mesh_effect(5, "arm"));
        drop_pending_records();
    }
    // Slot a is overridden with the other material.
    static Writer mesh_effect(u64 key, const char *mesh_name = "body") {
        Writer w;
        Writer::Visualizer &v = w.cloud().visualizer(particle_effect::VISUALIZER_MESH);
        v.head.resize(28, 0);
        const u64 unit = id64("units/rock"), material = id64("materials/other");
        const u32 mesh = id32(mesh_name), count = 1, offset = v.tail_offset();
        memcpy(v.head.data(), &unit, 8);
        memcpy(v.head.data() + 8, &mesh, 4);
        memcpy(v.head.data() + 12, &count, 4);
        memcpy(v.head.data() + 16, &key, 8);
        memcpy(v.head.data() + 24, &offset, 4);
        v.tail.resize(16, 0);
        // An override is 16 bytes, with the slot at 4 and the material at 8. Shifting by 32 puts
        // the slot in the upper half, which in little-endian memory is bytes 4 to 7.
        const u64 slot = u64(id32("a")) << 32;
        memcpy(v.tail.data(), &slot, 8);
        memcpy(v.tail.data() + 8, &material, 8);
        return w;
    }
    std::vector<ParticleRecord> of_kind(const std::vector<ParticleRecord> &rs, u32 kind) {
        std::vector<ParticleRecord> out;
        for (const ParticleRecord &r : rs)
            if (r.kind == kind) out.push_back(r);
        return out;
    }

    Material other;
    SingleMaterialResource other_resource;
    UnitResource rock{allocator};
};

TEST_F(ParticleMaterialTest, SettersFindTheMaterialByLookupNameAndColourGoesThroughVector4) {
    ParticleWorldImplementation &w = particles();
    const u32 id = w.create_particles(id64("fx/lit"), pose),
              plain = w.create_particles(id64("fx/plain"), pose);
    const ParticleMaterialSet &set = *w.effects[id].materials;
    ASSERT_EQ(set.size(), 2u) << "the ribbon without the flag has none";
    EXPECT_LT(set[0].lookup_name, set[1].lookup_name);
    const ParticleRecord materials = of_kind(creation(), particle_record::MATERIALS)[0];
    EXPECT_EQ(materials.at<u32>(12), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(materials.at<u32>(16 + 8 * i), set[i].render_name);
        EXPECT_EQ(materials.at<u32>(20 + 8 * i), set[i].material->reference.id);
        EXPECT_NE(set[i].material->reference.id, u32(RenderObjectReference::NOT_REGISTERED));
    }
    EXPECT_TRUE(w.has_particles_material(id, id32("smoke")));
    EXPECT_TRUE(w.has_particles_material(id, id32("fire")));
    EXPECT_FALSE(w.has_particles_material(id, id32("bb"))) << "render names are not looked up";
    EXPECT_FALSE(w.has_particles_material(plain, id32("smoke"))) << "an empty set";
    EXPECT_FALSE(w.has_particles_material(99, id32("smoke")));

    drop_pending_records();
    w.set_particles_material_color(id, id32("smoke"), id32("tint"), {0.1f, 0.2f, 0.3f, 0.4f});
    // The plain effect has no materials, so this call must write nothing; the last check, that one
    // record is all there is, covers it.
    w.set_particles_material_scalar(plain, id32("smoke"), id32("tint"), 1.0f);
    CommandStream &s = proxy.current->update_stream(0);
    // Setting a colour writes a Material record rather than a particle record, so the stream is
    // rewound and read directly.
    s.read_position = 0;
    CommandRecord r;
    ASSERT_TRUE(s.next_record(r));
    EXPECT_EQ(r.kind, u32(Material::SET_VECTOR4));
    const Material *smoke = set[0].lookup_name == id32("smoke") ? set[0].material : set[1].material;
    u32 head[3];
    memcpy(head, r.payload, 12);
    EXPECT_EQ(head[1], smoke->reference.id);
    EXPECT_EQ(head[2], id32("tint"));
    EXPECT_FALSE(s.next_record(r)) << "nothing for a set without the material";
}

TEST_F(ParticleMaterialTest, MeshesAreSharedPerKeyAndRebuiltAfterUnloads) {
    ParticleWorldImplementation &w = particles();
    w.create_particles(id64("fx/mesh"), pose);
    w.create_particles(id64("fx/mesh_again"), pose);
    ASSERT_EQ(w.meshes.size(), 1u) << "the same unit, mesh and key";
    std::vector<ParticleRecord> meshes = of_kind(values(), particle_record::MESH);
    ASSERT_EQ(meshes.size(), 1u);
    const ParticleMeshEntry &entry = *w.meshes[0];
    EXPECT_EQ(entry.mesh_data, rock.meshes[1]) << "the later mesh of the name";
    ASSERT_EQ(entry.materials.size(), 2u);
    // Materials follow the slots of the mesh's geometry, a then b. Slot a is overridden with
    // `other`, whose name is 2; b falls back to the unit's table and gets `single`, whose name is
    // 1.
    EXPECT_EQ(entry.materials[0]->name, 2u) << "the override beats the unit's table";
    EXPECT_EQ(entry.materials[1]->name, 1u);
    const ParticleRecord &m = meshes[0];
    // 44 bytes of head, two material ids at 44 and 48, and 16 floats from 52 make 116. In the loop
    // below, k % 5 == 0 picks the diagonal: 0, 5, 10 and 15.
    EXPECT_EQ(m.payload.size(), 44u + 8 + 64) << "the node's transform after the materials";
    EXPECT_EQ(m.at<u64>(8), id64("units/rock"));
    EXPECT_EQ(m.at<u32>(16), id32("body"));
    EXPECT_EQ(m.at<u64>(24), 5u);
    EXPECT_EQ(m.at<u64>(32), reinterpret_cast<u64>(rock.meshes[1]));
    EXPECT_EQ(m.at<u32>(40), 2u);
    EXPECT_EQ(m.at<u32>(44), entry.materials[0]->reference.id) << "slot order";
    EXPECT_EQ(m.at<u32>(48), entry.materials[1]->reference.id);
    // The unit has no node 0 to read: the node's transform is the identity.
    for (u32 k = 0; k < 16; ++k)
        EXPECT_EQ(m.at<float>(52 + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;

    w.create_particles(id64("fx/mesh_other_key"), pose);
    EXPECT_EQ(w.meshes.size(), 2u);
    {
        ScopedLock l(resources.lock);
        // Raises the unit type's change count under the resource lock, as an unload would. An
        // entry built under an older count is stale, since its mesh_data may point into a unit
        // that is gone.
        ++resources.find_type(IdString64("unit").id())->change_count;
    }
    w.create_particles(id64("fx/mesh"), pose);
    EXPECT_EQ(w.meshes.size(), 2u) << "rebuilt in place of the stale one";
    // The stream was not dropped in between, so this counts over the whole test: one record for
    // key 5, one for key 6 and one for the rebuild.
    EXPECT_EQ(of_kind(values(), particle_record::MESH).size(), 3u);
}

TEST_F(ParticleMaterialTest, AMissingMeshOrAnUnnamedSlotIsFatalNamingUnitAndMesh) {
    const struct {
        const char *effect, *mesh, *message;
    } cases[] = {{"fx/no_leg", "leg", "has no mesh"}, {"fx/arm", "arm", "Material slot"}};
    for (const auto &c : cases) {
        CrashCapture crash;
        crash.exit_code_of([&] { particles().create_particles(id64(c.effect), pose); });
        ASSERT_EQ(crash.reports.size(), 1u) << c.effect;
        const std::string &report = crash.reports[0].message;
        EXPECT_THAT(report, testing::HasSubstr(c.message));
        EXPECT_THAT(report, testing::HasSubstr(IdString64("units/rock").to_string()));
        EXPECT_THAT(report, testing::HasSubstr(IdString32(c.mesh).to_string()));
    }
}

TEST_F(WorldTest, TheExchangeIsFreedOnceWithAndWithoutARenderSide) {
    // exchange_taken tells who has to free the exchange: 1 once a render side has it, 0 when
    // rendering is off and it stays with the world.
    for (bool rendering : {true, false}) {
        proxy.rendering_enabled = rendering;
        make_world(false);
        EXPECT_EQ(static_cast<ParticleWorldImplementation *>(world->particle_world)->exchange_taken,
                  u8(rendering));
        world.reset();
        drop_pending_records();
    }
    // The render side's twin goes with the render world: leaks and double frees show under ASan.
}

} // namespace
} // namespace tarrowen::test
