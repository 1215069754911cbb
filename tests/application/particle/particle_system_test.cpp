/*
 * Drives a real ParticleSystem from effect bytes built in memory and checks its clouds,
 * visualizers, bounds, events and answers. The fixture swaps three operators for fakes, so a test
 * decides what an update emits: a writer record reaches the emitter, its raw words become an
 * event, and the system turns that into a spawn or a request in the world's event array. A spawn
 * event fills a cloud only after the simulation of that update, which is why many tests update
 * twice. The writer must be complete, and render settings in place, before make() builds the
 * system. Teardown puts the operators back and then requires the tracking allocator to be empty.
 */
#include "application/particle/particle_operator.h"
#include "application/particle/particle_random.h"
#include "application/particle/particle_system.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/settings.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/os/critical_section.h"
#include "foundation/utility/random.h"
#include "support/crash_capture.h"
#include "game_data/particle_effect_writer.h"
#include "support/test_allocator.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace game_data;
using Record = game_data::ParticleEffectWriter::Record;
using game_data::ParticleEffectWriter;

namespace {

// Fake operators. The emitter appends its record (a byte length, then the bytes) to the events; the
// placer puts each new particle at the spawn position plus (i, 0, 0) in the channel its record
// names; the counter notes every update's dt.
constexpr u8 EMIT = 12, COUNT = 15;
constexpr u32 PLACE = 21;

// Events are passed on untouched, so a test can also send words that no real operator would
// produce. The destination pointer is taken after the resize, because growing the array may move
// its storage.
void emit(SimulateOperatorContext *c) {
    const u8 *record = c->data_area + c->record_offset;
    const u32 n = particle_effect::read_u32(record);
    Array<u8> &events = *c->events;
    const u32 at = events.size();
    events.resize(at + n);
    memcpy(events.data() + at, record + 4, n);
}

// Operators are plain function pointers without a context of their own, so the steps are gathered
// in a global. It keeps growing across systems until it is cleared.
std::vector<float> update_steps;
void count(SimulateOperatorContext *c) {
    update_steps.push_back(c->dt);
}

// The count already includes the new particles when a spawn operator runs, so the batch is the
// last new_count elements. The offset i is the index in the cloud, not in the batch: with 3
// particles alive, the next one lands at x + 3. The w of 0 lets the bounds test see that the
// system later sets it to 1.
void place(SpawnOperatorContext *c) {
    const u32 channel = particle_effect::read_u32(*c->cursor);
    *c->cursor += 8;
    ParticleChannels &v = *c->channels;
    for (u32 i = v.count - c->new_count; i < v.count; ++i) {
        const float(&row)[4] = c->spawn_frame->m[3];
        *v.element<Vector4>(channel, i) = {row[0] + float(i), row[1], row[2], 0.0f};
    }
    // The system's spawn_counter is expected to follow this, so an operator that places particles
    // has to advance the serial itself.
    v.serial += c->new_count;
}

// Prefixes the byte length that emit reads first. event({6}) gives 8 bytes: the length 4, then the
// word 6.
std::vector<u8> event(std::initializer_list<u32> words) {
    std::vector<u8> bytes = ParticleEffectWriter::words(words);
    std::vector<u8> record = ParticleEffectWriter::words({u32(bytes.size())});
    record.insert(record.end(), bytes.begin(), bytes.end());
    return record;
}
u32 bits(float f) {
    u32 v;
    memcpy(&v, &f, 4);
    return v;
}
// The leading 1 makes it a spawn event, the second word is the target record, then come the
// position (x, 0, 0) and, last, the number of particles wanted.
std::vector<u8> spawn_event(u32 record_index, u32 n, float x = 0.0f) {
    return event({1, record_index, bits(x), 0, 0, 0, 0, 0, n});
}

// Reports into a log it does not own. The log lives in the factory, so destructions can still be
// counted after the system is gone.
struct FakeVisualizer : ParticleVisualizer {
    struct Log {
        std::vector<u32> created;
        std::vector<std::pair<u32, float>> drawn; // type, sort value
        std::vector<bool> drawn_with_pose;
        u32 destroyed = 0, lights = 0, refreshed = 0, released = 0;
    };
    FakeVisualizer(u32 t, Log &l) : type(t), log(l) {}
    ~FakeVisualizer() override { ++log.destroyed; }
    void draw(const ParticleDrawArgs &a) override {
        log.drawn.push_back({type, a.sort_value});
        log.drawn_with_pose.push_back(a.cloud_pose != nullptr);
    }
    void gather_lights(void *, float, float) override { ++log.lights; }
    void refresh_shaders(void *) override { ++log.refreshed; }
    void release_render_resources(RenderResourceContext &) override { ++log.released; }
    u32 type;
    Log &log;
};

// Takes the memory from the allocator the system hands over, so a visualizer that the system fails
// to give back shows up in the fixture's leak check. The log adds up over all systems made within
// one test.
struct FakeFactory : ParticleVisualizerFactory {
    ParticleVisualizer *create(u32 type, const ParticleVisualizerSetup &setup) override {
        log.created.push_back(type);
        void *p = setup.allocator->allocate(sizeof(FakeVisualizer), alignof(FakeVisualizer)).pointer;
        return new (p) FakeVisualizer(type, log);
    }
    FakeVisualizer::Log log;
};

struct ParticleSystemTest : ::testing::Test {
    ParticleSystemTest() : events(allocator), offsets(allocator) {
        // The globals come up before any system is built and go down in the opposite order after
        // the last one is gone.
        memory_globals::init();
        render_globals::init(allocator);
        os::initialize_critical_section(lock, 4000);
        // The operator table outlives the fixture, so the replaced entries are kept and put back
        // by the destructor. Otherwise later tests in the same process would run the fakes.
        olds[0] = particle_operators::replace_simulate({EMIT, {emit, emit}, nullptr});
        olds[1] = particle_operators::replace_simulate({COUNT, {count, count}, nullptr});
        // The 8 matches the two-word record that place steps over.
        old_place = particle_operators::replace_spawn({PLACE, place, {8, 0xFFFFFFFFu, 0}, nullptr});
        update_steps.clear();
    }
    ~ParticleSystemTest() override {
        // The system goes first, while the lock, the event arrays and the globals it was given
        // still exist.
        system.reset();
        particle_operators::replace_simulate(olds[0]);
        particle_operators::replace_simulate(olds[1]);
        particle_operators::replace_spawn(old_place);
        os::delete_critical_section(lock);
        // The arrays are members and would free their storage only after this destructor body, so
        // they are emptied here. Otherwise the leak check below would count their blocks.
        events.set_capacity(0);
        offsets.set_capacity(0);
        render_globals::shutdown();
        memory_globals::shutdown();
        EXPECT_TRUE(allocator.blocks.empty()) << "the system leaked";
    }

    // A cloud of `capacity` with a position channel whose spawn list places the particles.
    ParticleEffectWriter::Cloud &position_cloud(u32 capacity) {
        ParticleEffectWriter::Cloud &c = writer.cloud();
        c.capacity = capacity;
        c.position_channel = c.channel(16);
        c.spawn(PLACE, ParticleEffectWriter::words({c.position_channel, 0}));
        return c;
    }

    // Calling it again within a test replaces the system. The new one is fully constructed before
    // reset destroys the old one, so two systems exist for a moment. The 42 is the system id that
    // the event test finds at the head of each request it checks.
    void make(const Matrix4x4 &pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}) {
        bytes = writer.bytes();
        void *p = allocator.allocate(sizeof(ParticleSystem), 16).pointer;
        system.reset(new (p) ParticleSystem(allocator, bytes.data(), pose, 42, nullptr, nullptr, nullptr,
                                            &events, &offsets, &lock, nullptr, nullptr, 7, factory));
    }
    // The system is built by placement new in a block of the test allocator, so plain delete would
    // be wrong: the destructor is called by hand and the block returned to the allocator it came
    // from.
    struct Destroy {
        test::TestAllocator *a;
        void operator()(ParticleSystem *s) const {
            s->~ParticleSystem();
            a->deallocate(s);
        }
    };

    // Declared ahead of the arrays because they are constructed with it, and members are
    // initialised in declaration order.
    test::TestAllocator allocator;
    Array<u8> events;
    Array<u32> offsets;
    os::CriticalSection lock;
    FakeFactory factory;
    ParticleEffectWriter writer;
    std::vector<u8> bytes;
    std::unique_ptr<ParticleSystem, Destroy> system{nullptr, Destroy{&allocator}};
    SimulateOperator olds[2];
    SpawnOperator old_place;
};

} // namespace

TEST_F(ParticleSystemTest, BuildsCloudsAndVisualizersPerRecord) {
    writer.variable(3, 1.0f, 2.0f, 3.0f);
    ParticleEffectWriter::Cloud &a = position_cloud(8);
    a.channel(4);
    a.state_size = 12;
    a.visualizer(particle_effect::VISUALIZER_RIBBON);
    a.visualizer(particle_effect::VISUALIZER_BILLBOARD);
    // A record without capacity gets no cloud, so record and cloud indices part here: record 2
    // becomes cloud 1, and record 1 maps to 0xFFFFFFFF.
    writer.cloud().capacity = 0;
    position_cloud(4).visualizer(particle_effect::VISUALIZER_LIGHT);
    make();

    ASSERT_EQ(system->clouds.size(), 2u);
    EXPECT_EQ(system->cloud_of_record.size(), 3u);
    EXPECT_EQ(system->cloud_of_record[0], 0u);
    EXPECT_EQ(system->cloud_of_record[1], 0xFFFFFFFFu);
    EXPECT_EQ(system->cloud_of_record[2], 1u);
    const ParticleCloud &c = *system->clouds[0];
    // A cloud is a single block: 80 bytes up to the channel data, then 16 + 4 = 20 bytes for each
    // of 8 particles, then 12 bytes of state. The state starts at 240 and the block is 252 bytes
    // long.
    EXPECT_EQ(c.data_offset, 80u);
    EXPECT_EQ(c.state_offset, 80u + 20u * 8u);
    EXPECT_EQ(allocator.allocated_size(system->clouds[0]), 80u + 20u * 8u + 12u);
    EXPECT_EQ(c.bounds_min.w, 1.0f);
    EXPECT_EQ(system->clouds[1]->record_index, 2u);
    EXPECT_EQ(factory.log.created, (std::vector<u32>{3, 0, 1}));
    EXPECT_EQ(system->ribbons.size(), 1u);
    EXPECT_EQ(system->lights[0]->cloud_index, 1u);
    EXPECT_EQ(system->variables.size(), 1u);
    EXPECT_EQ(system->variables[0].z, 3.0f);
    EXPECT_TRUE(system->spawning);
    EXPECT_EQ(system->bounds_min.x, FLT_MAX);

    system.reset();
    EXPECT_EQ(factory.log.destroyed, 3u);

    // Without any capacity nothing will ever spawn.
    writer = {};
    writer.cloud().capacity = 0;
    make();
    EXPECT_FALSE(system->spawning);
}

TEST_F(ParticleSystemTest, PoseIsOrthonormalised) {
    position_cloud(1);
    // The x axis (2, 0, 0) is scaled to length 1. The y axis (1, 3, 0) loses its part along x,
    // which leaves (0, 3, 0), and is then scaled. The translation row stays as it is.
    make({{{2, 0, 0, 0}, {1, 3, 0, 0}, {0, 0, 9, 0}, {5, 6, 7, 1}}});
    const Matrix4x4 &m = system->pose;
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    for (u32 r = 0; r < 4; ++r)
        for (u32 k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(m.m[r][k], expected[r][k]) << r << k;

    // A y axis along x leaves nothing after the projection: it and z become 0.
    system->set_pose({{{0, 2, 0, 0}, {0, 1e-5f, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}}});
    EXPECT_EQ(system->pose.m[0][1], 1.0f);
    for (u32 r = 1; r < 3; ++r)
        for (u32 k = 0; k < 3; ++k)
            EXPECT_EQ(system->pose.m[r][k], 0.0f) << r << k;
}

TEST_F(ParticleSystemTest, SeedComesFromTheProcessState) {
    position_cloud(1);
    make();
    EXPECT_EQ(system->seed, 0u);

    writer.random_seed = 1;
    // Puts the process-wide random state at a known start so that both seeds below are
    // predictable. The second seed depends on the first, so the number and order of make() calls
    // matter here.
    global_random() = 0;
    reset_instance_seeds();
    make();
    EXPECT_EQ(system->seed, 1013904223u);
    make();
    EXPECT_EQ(system->seed, 1013904223u ^ particle_random::step(1013904223u));
}

TEST_F(ParticleSystemTest, SpawnsAreCutToTheFreeCapacity) {
    // Record 0 holds 4 (the setting halves 8); record 1 asks for twice its buffer, which holds 3;
    // record 2 has no cloud.
    render_settings::Entry entry = {};
    entry.name = IdString32("particles_capacity_multiplier").id();
    entry.value.kind = render_settings::FLOAT;
    entry.value.f = 0.5f;
    render_globals::settings().entries.push_back(entry);
    ParticleEffectWriter::Cloud &a = position_cloud(8);
    // Asks for 3 particles each in records 0, 1, 2 and 9. Record 2 has no cloud and record 9 does
    // not exist, and neither request may disturb the others.
    for (u32 target : {0u, 1u, 2u, 9u})
        a.simulate(EMIT, spawn_event(target, 3, 10.0f));
    // A spawn of zero particles must leave the cloud as it is.
    a.simulate(EMIT, spawn_event(0, 0));
    position_cloud(3).min_capacity_multiplier = 2.0f;
    writer.cloud().capacity = 0;
    make();
    EXPECT_EQ(system->capacity_multiplier, 0.5f);

    system->update(0.1f, 0, 0.0f);
    const ParticleCloud &c0 = *system->clouds[0], &c1 = *system->clouds[1];
    EXPECT_EQ(c0.count, 3u);
    EXPECT_EQ(c1.count, 3u);
    EXPECT_EQ(c0.spawn_counter, 3u);
    // The spawn frame's position is the event's.
    ParticleChannels view = {const_cast<ParticleCloud &>(c0).data(), c0.count, 8, nullptr, 0};
    EXPECT_EQ(view.element<Vector4>(0, 2)->x, 12.0f);
    // Spawned particles are counted from the next simulation on.
    EXPECT_EQ(system->particle_count, 0u);

    // Record 0 holds 3 of its 4, so only 1 of the 3 requested fits, and record 1 is already full.
    // The particle count of 6 is the 3 + 3 alive when this update simulated, without the one it
    // spawns.
    system->update(0.1f, 0, 0.0f);
    EXPECT_EQ(c0.count, 4u);
    EXPECT_EQ(c1.count, 3u);
    EXPECT_EQ(system->particle_count, 6u);

    // Past the duration nothing spawns.
    system->update(5.0f, 0, 0.0f);
    EXPECT_FALSE(system->spawning);
    EXPECT_EQ(c0.count, 4u);
}

TEST_F(ParticleSystemTest, BoundsFollowThePositionChannel) {
    ParticleEffectWriter::Cloud &a = position_cloud(4);
    a.bounds_margin = 0.5f;
    a.simulate(EMIT, spawn_event(0, 3, 1.0f));
    // Has a float channel but no position, so its particles can be counted but not enclosed by a
    // box.
    ParticleEffectWriter::Cloud &b = writer.cloud();
    b.channel(4);
    b.simulate(EMIT, spawn_event(1, 2));
    make();
    system->update(0.1f, 0, 0.0f);
    EXPECT_EQ(system->clouds[1]->count, 2u);
    EXPECT_EQ(system->bounds_min.x, FLT_MAX); // nothing simulated yet
    system->update(0.1f, 0, 0.0f);
    const ParticleCloud &c = *system->clouds[0];
    // The first update left particles at x = 1, 2 and 3, and the margin of 0.5 widens that to 0.5
    // .. 3.5. The second update spawns a fourth at x = 4, but after the bounds were taken, so it
    // is not included.
    EXPECT_EQ(c.bounds_min.x, 0.5f);
    EXPECT_EQ(c.bounds_max.x, 3.5f);
    EXPECT_EQ(c.bounds_min.y, -0.5f);
    EXPECT_EQ(c.bounds_max.w, 1.0f);
    // w is set to 1 in the channel too.
    ParticleChannels view = {const_cast<ParticleCloud &>(c).data(), c.count, 4, nullptr, 0};
    EXPECT_EQ(view.element<Vector4>(0, 1)->w, 1.0f);
    // The cloud without a position channel stays empty and does not widen the system's box.
    EXPECT_EQ(system->clouds[1]->bounds_min.x, FLT_MAX);
    EXPECT_EQ(system->clouds[1]->bounds_max.x, -FLT_MAX);
    EXPECT_EQ(system->bounds_min.x, 0.5f);
    EXPECT_EQ(system->bounds_max.z, 0.5f);
}

TEST_F(ParticleSystemTest, EventsBecomeWorldRequests) {
    ParticleEffectWriter::Cloud &a = position_cloud(4);
    a.simulate(EMIT, event({0, 2, 11, 12, 13, 14, 15, 16, 17}));
    a.simulate(EMIT, event({3, 1, 1, 2, 3, 4, 5, 6}));
    a.simulate(EMIT, event({4, 0, 3, 20, 21, 22, 23, 24, 25}));
    // The first ten words after the type are the 40 event bytes, and the last of them is the point
    // count 2. Two points of 16 bytes follow, so the request holds 4 + 40 + 32 = 76 bytes.
    a.simulate(EMIT, event({5, 0, 8, 9, 1, 2, 3, 4, 5, 6, 2, 30, 31, 32, 33, 40, 41, 42, 43}));
    make();
    system->update(0.1f, 0, 0.0f);
    struct Expected {
        u32 size, type;
    } expected[] = {{32, 0x6B47E191u}, {4 + 24, 0x15BFF7EFu}, {40, 0x34A54731u}, {44 + 32, 0xDA17DF7Du}};
    ASSERT_EQ(offsets.size(), 4u);
    u32 at = 0;
    // Each request is a size word, a type word and then size bytes of payload, so the next one
    // starts 8 + size further on. The offsets array holds the position of each size word.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(offsets[i], at);
        EXPECT_EQ(particle_effect::read_u32(events.data() + at), expected[i].size) << i;
        EXPECT_EQ(particle_effect::read_u32(events.data() + at + 4), expected[i].type) << i;
        at += 8 + expected[i].size;
    }
    // The stream ends exactly after the fourth request, so the operators' raw event words do not
    // appear in it.
    EXPECT_EQ(events.size(), at);
    // The heightfield: system id, then the grid as the operator described it.
    EXPECT_EQ(particle_effect::read_u32(events.data() + 8), 42u);
    EXPECT_EQ(particle_effect::read_u32(events.data() + 8 + 28), 17u);
    // The ray cast: system id, record index, particle index, 0, then position and velocity.
    const u8 *ray = events.data() + offsets[2] + 8;
    const u32 ray_words[] = {42, 0, 3, 0, 20, 21, 22, 23, 24, 25};
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(particle_effect::read_u32(ray + 4 * k), ray_words[k]) << k;
    // The vector field: system id, the 40 event bytes, the points.
    const u8 *field = events.data() + offsets[3] + 8;
    EXPECT_EQ(particle_effect::read_u32(field), 42u);
    EXPECT_EQ(particle_effect::read_u32(field + 4 + 36), 2u);
    EXPECT_EQ(particle_effect::read_u32(field + 44 + 28), 43u);
}

TEST_F(ParticleSystemTest, AnUnknownEventIsFatal) {
    position_cloud(4).simulate(EMIT, event({6}));
    make();
    test::CrashCapture crash;
    crash.exit_code_of([&] { system->update(0.1f, 0, 0.0f); });
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_NE(crash.reports[0].message.find("Bad event"), std::string::npos);
}

TEST_F(ParticleSystemTest, EndlessEffectsStopBeingAlwaysSimulatedOnceOldEnough) {
    struct Case {
        float duration, cull_distance, min_time;
        u8 after_first, after_second;
    } cases[] = {
        {2e9f, 1e9f, 0.0f, 1, 0},  // older than cull_min_age (1 s) after the second update
        {2e9f, 2e9f, 0.0f, 1, 1},  // no update culling
        {5.0f, 1e9f, 0.0f, 1, 1},  // ends by itself
        {2e9f, 1e9f, 10.0f, 1, 1}, // the world asks for a longer minimum
    };
    // A duration of 2e9 counts as endless, and a cull distance of 2e9 as no culling, while 1e9 is
    // still a real distance. Two steps of 0.6 s put the age at 0.6 and then 1.2, on either side of
    // the minimum age of 1.
    for (const Case &c : cases) {
        writer = {};
        writer.duration = c.duration;
        writer.update_cull_distance = c.cull_distance;
        writer.cull_min_age = 1.0f;
        position_cloud(1);
        make();
        system->update(0.6f, 0, c.min_time);
        EXPECT_EQ(system->always_simulate, c.after_first) << c.duration << " " << c.cull_distance;
        system->update(0.6f, 0, c.min_time);
        EXPECT_EQ(system->always_simulate, c.after_second) << c.duration << " " << c.cull_distance;
    }
}

// Less than one step runs nothing, and the remainder is dropped. As floats, three steps of 1/30
// add up to slightly more than 0.1f, so only two fit and the time ends at 2/30. Twenty seconds are
// covered by 50 updates, on average 0.4 s each, although the operator is handed a dt of 0.2: the
// system's time and the operators' dt are separate quantities. Negative and NaN times leave the
// system untouched.
TEST_F(ParticleSystemTest, SkipTimeRunsFixedSteps) {
    struct Case {
        float t;
        u32 updates;
        float step, time;
    } cases[] = {
        {0.02f, 0, 0.0f, 0.0f},   {0.1f, 2, 1.0f / 30.0f, 2.0f / 30.0f},
        {20.0f, 50, 0.2f, 20.0f}, {-1.0f, 0, 0.0f, 0.0f},
        {NAN, 0, 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        writer = {};
        writer.duration = 100.0f;
        // Nothing is spawned into this cloud. Its simulate list runs all the same, which gives one
        // noted step per update.
        position_cloud(1).simulate(COUNT, {});
        make();
        update_steps.clear();
        system->skip_time(c.t);
        ASSERT_EQ(update_steps.size(), c.updates) << c.t;
        if (c.updates) {
            EXPECT_FLOAT_EQ(update_steps[0], c.step) << c.t;
        }
        EXPECT_NEAR(system->time, c.time, 1e-4f) << c.t;
    }
}

TEST_F(ParticleSystemTest, RayCastAnswersLandInThePlaneChannels) {
    ParticleEffectWriter::Cloud &a = position_cloud(2);
    // A channel is named by its byte offset within a particle. After the 16-byte position, the
    // normal is at 16 and the plane offset at 32, the numbers used to read them back below.
    a.plane_normal_channel = a.channel(16);
    a.plane_offset_channel = a.channel(4);
    make();
    // Words 1 to 3 are the plane normal (0, 1, 0) and word 4 is the plane offset 2.5.
    const u32 answer[5] = {1, bits(0.0f), bits(1.0f), bits(0.0f), bits(2.5f)};
    ParticleCloud &c = *system->clouds[0];
    ParticleChannels view = {c.data(), 0, 2, nullptr, 0};
    system->set_ray_cast_answer(0, 1, answer); // before the first update: ignored
    EXPECT_EQ(view.element<Vector4>(16, 1)->y, 0.0f);

    system->update(0.1f, 0, 0.0f);
    // The particle index is held against the buffer size and not the live count: index 1 is
    // accepted although nothing was emitted here, while index 2 of a buffer of 2 is refused.
    system->set_ray_cast_answer(0, 1, answer);
    system->set_ray_cast_answer(0, 2, answer); // past the buffer: ignored
    system->set_ray_cast_answer(5, 0, answer); // no such record
    EXPECT_EQ(view.element<Vector4>(16, 1)->y, 1.0f);
    EXPECT_EQ(view.element<Vector4>(16, 1)->w, 0.0f);
    EXPECT_EQ(*view.element<float>(32, 1), 2.5f);
    // Particle 0 was not addressed and keeps its zero.
    EXPECT_EQ(*view.element<float>(32, 0), 0.0f);
}

TEST_F(ParticleSystemTest, HeightfieldAnswersLandOnlyInTheGridTheyWereAskedFor) {
    // A 3 x 3 grid at state offset 0: 8 + 24 + 36 bytes.
    ParticleEffectWriter::Cloud &a = position_cloud(1);
    a.channel(16);
    a.channel(4);
    a.state_size = 8 + 24 + 36;
    a.simulate(14, Record().word(0).word(0).word(16).word(32).reals({0, 0, 0, 4}).word(3).word(1));
    make();
    const float heights[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The heights follow the first 8 + 24 bytes of the state, and 3 x 3 floats fill the remaining
    // 36 bytes exactly.
    const u8 *grid = system->clouds[0]->state() + 32;
    auto height = [&](u32 k) {
        float h;
        memcpy(&h, grid + 4 * k, 4);
        return h;
    };
    system->set_heightfield_answer(0, 0, 3, heights); // no grid yet
    EXPECT_EQ(height(0), 0.0f);

    system->update(0.1f, 0, 0.0f);
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(particle_effect::read_u32(events.data() + 4), particle_event::REQUEST_HEIGHTFIELD_FILL);
    // Stale or foreign answers write nothing (a copy would run past the state).
    system->set_heightfield_answer(0, 0, 4, heights);
    system->set_heightfield_answer(0, 4, 3, heights);
    system->set_heightfield_answer(1, 0, 3, heights);
    // 0x80000000 squared times 4 is 2 to the power 64, which becomes 0 in 64-bit arithmetic, so a
    // check of the byte size alone would let it pass.
    system->set_heightfield_answer(0, 0, 0x80000000u, heights); // its size would wrap
    for (u32 k = 0; k < 9; ++k)
        EXPECT_EQ(height(k), -10000.0f) << k;
    // Only the matching answer replaces the -10000 that the first update put in the grid. Nine of
    // the sixteen heights are taken, so the last cell holds 9.
    system->set_heightfield_answer(0, 0, 3, heights);
    EXPECT_EQ(height(0), 1.0f);
    EXPECT_EQ(height(8), 9.0f);
}

TEST_F(ParticleSystemTest, RenderOrdersVisualizersAndSkipsNonShadowClouds) {
    ParticleEffectWriter::Cloud &a = position_cloud(2);
    a.visualizer(particle_effect::VISUALIZER_MESH);
    a.visualizer(particle_effect::VISUALIZER_RIBBON);
    a.visualizer(particle_effect::VISUALIZER_BILLBOARD);
    a.visualizer(particle_effect::VISUALIZER_BILLBOARD);
    a.visualizer(particle_effect::VISUALIZER_LIGHT);
    make();
    // No update has run, so the box is set by hand. Its centre is at depth 10 along the near
    // plane's normal, and 10 / 100 gives the sort value 0.1.
    system->bounds_min = {0, 0, 0, 1};
    system->bounds_max = {0, 0, 20, 1};
    ParticleCameraView camera = {};
    camera.near_plane = {0, 0, 1, 0};
    camera.far_distance = 100.0f;
    system->render(nullptr, camera, nullptr, false, nullptr);
    // The first visualizer drawn gets 3/65536 on top of the depth and each following one 1/65536
    // less, which keeps billboards ahead of the ribbon at equal depth. The mesh comes last with a
    // sort value of 0, and the light is not drawn at all.
    const float d = 0.1f + 3.0f / 65536.0f, s = 1.0f / 65536.0f;
    ASSERT_EQ(factory.log.drawn.size(), 4u);
    const std::pair<u32, float> order[] = {{0, d}, {0, d - s}, {3, d - 2 * s}, {2, 0.0f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(factory.log.drawn[i].first, order[i].first) << i;
        EXPECT_FLOAT_EQ(factory.log.drawn[i].second, order[i].second) << i;
    }
    // Of the four drawn, only the ribbon is handed the cloud's pose.
    EXPECT_EQ(factory.log.drawn_with_pose, (std::vector<bool>{false, false, true, false}));

    // A shadow pass must add nothing to the log, since the cloud was not marked as casting
    // shadows.
    system->render(nullptr, camera, nullptr, true, nullptr);
    EXPECT_EQ(factory.log.drawn.size(), 4u);

    system->gather_lights(nullptr, 1.0f);
    system->refresh_shaders(nullptr);
    alignas(16) u8 opaque[16] = {}; // the fakes never look at the context
    system->release_render_resources(*reinterpret_cast<RenderResourceContext *>(opaque));
    EXPECT_EQ(factory.log.lights, 1u);
    // Five visualizers exist, but refresh and release reach three. The log counts the calls
    // without telling which types they went to.
    EXPECT_EQ(factory.log.refreshed, 3u);
    EXPECT_EQ(factory.log.released, 3u);
}
