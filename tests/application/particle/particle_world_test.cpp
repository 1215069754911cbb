#include "application/particle/particle_world_exchange.h"
#include "application/particle/particle_world_implementation.h"
#include "application/particle/particle_world_records.h"
#include "application/unit/unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/scene/material.h"
#include "support/material_resource.h"
#include "support/particle_effect_writer.h"
#include "support/particle_record_reader.h"

#include "../world/world_test_support.h"

#include <cmath>
#include <gmock/gmock.h>

namespace tarrowen::test {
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
    ParticleWorldTest() : single(memory_globals::default_allocator(), nullptr), single_resource(&single) {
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
    ~ParticleWorldTest() override { world.reset(); }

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
    void update() {
        Array<u8> requests(allocator);
        Array<u32> offsets(allocator);
        particles().update(requests, offsets);
    }
    const void *data(const char *effect_name) {
        return resources.get_void_ptr(IdString64("particles"), IdString64(effect_name));
    }
    bool locked(const char *effect_name) {
        return resources.is_locked(reinterpret_cast<u64>(data(effect_name)));
    }

    Material single;
    SingleMaterialResource single_resource;
    std::vector<std::unique_ptr<std::vector<u8>>> effects;
    const Matrix4x4 pose = at(1, 2, 3);
};

TEST_F(ParticleWorldTest, RecordsCarryTheirFieldsInTheirStreams) {
    const u32 id = particles().create_particles(id64("fx/plain"), pose);
    ParticleWorld &w = particles();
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
    EXPECT_EQ(materials.payload.size(), 24u) << "no pairs still reserve 24 bytes";
    EXPECT_EQ(materials.at<u32>(8), id);
    EXPECT_EQ(materials.at<u32>(12), 0u);
    EXPECT_EQ(create.payload.size(), 96u);
    EXPECT_EQ(create.payload_offset % 8, 0u);
    EXPECT_EQ(create.at<u32>(0), u32(RENDER_CLASS_PARTICLE_WORLD));
    EXPECT_EQ(create.at<u32>(4), particles().reference.id);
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
    for (u32 pad : {0u, 4u, 8u, 12u}) {
        proxy.current->reset();
        if (pad) proxy.current->update_stream(0).write(99, pad, 4);
        std::vector<u8> request(8 + 44, 0);
        const u32 head[2] = {44, 0xDA17DF7D}, words[3] = {4, 1, 32}, n = 2;
        memcpy(request.data(), head, 8);
        memcpy(request.data() + 8, words, 12);
        memcpy(request.data() + 48, &n, 4);
        const Vector4 sampled[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        particles().answer_vector_field(*reinterpret_cast<const ParticleRequestHeader *>(request.data()),
                                        sampled);
        const ParticleRecord r = values().back();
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
    w.set_particles_life_time(2, 2e9f);
    w.set_particles_life_time(3, NAN);
    EXPECT_TRUE(w.are_particles_endless(2));
    EXPECT_TRUE(w.are_particles_endless(3));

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
    EXPECT_EQ(w.find_particles_variable(id64("fx/plain"), id32("speed")), 0u);
    EXPECT_EQ(w.find_particles_variable(id64("fx/plain"), id32("size")), ParticleWorld::NO_VARIABLE);
}

TEST_F(ParticleWorldTest, UpdateCopiesRequestsReleasesFinishedAndRecreatesWithTheRequestsPose) {
    const u32 id = particles().create_particles(id64("fx/plain"), pose);
    exchange().requests.resize(12);
    exchange().requests[11] = 7;
    exchange().request_offsets.push_back(0);
    exchange().finished.push_back(id);
    exchange().recreate.push_back({id, id64("fx/plain"), at(7, 8, 9)});
    proxy.current->reset();
    Array<u8> requests(allocator);
    Array<u32> offsets(allocator);
    requests.resize(100);
    particles().update(requests, offsets);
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

TEST_F(ParticleWorldTest, AGoneUnitAppliesEachEffectsPolicyAndLeavesTheLinks) {
    ParticleWorldImplementation &w = particles();
    Unit *unit = spawn(unit_resource("units/holder"));
    const u32 doomed = w.create_particles(id64("fx/plain"), pose),
              kept = w.create_particles(id64("fx/plain"), pose);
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
    EXPECT_EQ(w.links[reinterpret_cast<u64>(&a->scene_graph)], first);
    EXPECT_EQ(w.effects[first].next_linked, u32(ParticleWorldImplementation::NO_LINK));
    world->destroy_unit(a);
    EXPECT_NE(w.effects[moved].resource, nullptr) << "no longer in a's list";
    finish(moved);
    EXPECT_EQ(w.links.count, 0u) << "a finished effect leaves b's list";
    world->destroy_unit(b);
}

} // namespace
} // namespace tarrowen::test
