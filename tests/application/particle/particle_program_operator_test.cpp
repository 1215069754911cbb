#include "application/particle/particle_operator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/id_string.h"
#include "game_data/particle_effect_writer.h"
#include "particle_test_cloud.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tarrowen;
using test::ParticleTestCloud;
using Record = game_data::ParticleEffectWriter::Record;

namespace {

enum : u32 { INIT_PROGRAM = 17, SIMULATE_PROGRAM = 27 };
// Instructions: stream/register d = constant; d = register a + constant.
enum : u32 { MOVE_CONSTANT = 31, ADD_CONSTANT = 1, END = 35 };

u32 float_word(float f) {
    u32 w;
    memcpy(&w, &f, 4);
    return w;
}

struct Program {
    std::vector<u32> streams; // channel offsets
    u32 registers = 2;
    std::vector<u32> code;
    std::vector<std::pair<const char *, u32>> constants; // name, byte offset in the code

    void move(u32 d, Vector4 c) {
        code.insert(code.end(),
                    {MOVE_CONSTANT, d, float_word(c.x), float_word(c.y), float_word(c.z), float_word(c.w)});
    }
    void add(u32 d, u32 a, Vector4 c) {
        code.insert(code.end(),
                    {ADD_CONSTANT, d, a, float_word(c.x), float_word(c.y), float_word(c.z), float_word(c.w)});
    }
    // The code word of the last instruction's constant.
    u32 last_constant() const { return 4 * u32(code.size() - 4); }

    std::vector<u8> bytes() const {
        std::vector<u32> body = code;
        body.push_back(END);
        const u32 table = 4 * u32(body.size());
        for (const auto &[name, offset] : constants)
            body.insert(body.end(), {IdString32(name).id(), offset});
        Record r;
        r.word(u32(streams.size()));
        for (u32 k = 0; k < 16; ++k)
            r.word(k < streams.size() ? streams[k] : 0);
        r.word(16 + 4 * u32(body.size())).word(0).word(registers).word(table).word(u32(constants.size()));
        for (u32 w : body)
            r.word(w);
        return r.bytes;
    }
};

const Matrix4x4 PROGRAM_TURNED = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};

struct ParticleProgram : ::testing::Test {
    static void SetUpTestSuite() { memory_globals::init(); }
    static void TearDownTestSuite() { memory_globals::shutdown(); }

    // Runs init_program over the last `new_count` particles, then a code word; returns how far
    // the cursor moved before that word.
    size_t spawn(std::vector<u8> record, ParticleTestCloud &cloud, u32 new_count) {
        const u8 *cursor = record.data();
        const Vector3 inherited = {0, 0, 0}, variable = {0, 0, 0};
        u32 random = 1;
        SpawnOperatorContext c = {&cursor, &cloud.view, new_count, &PROGRAM_TURNED, &inherited,
                                  &random, 0,           nullptr,   nullptr,         &variable};
        particle_operators::spawn(INIT_PROGRAM).function(&c);
        return size_t(cursor - record.data());
    }
};

void expect_program_vector(const Vector4 &v, Vector4 want, const char *what) {
    EXPECT_EQ(v.x, want.x) << what;
    EXPECT_EQ(v.y, want.y) << what;
    EXPECT_EQ(v.z, want.z) << what;
    EXPECT_EQ(v.w, want.w) << what;
}

} // namespace

TEST_F(ParticleProgram, SpawnFillsEverySlotOfANameOverTheNewParticles) {
    Program p;
    p.streams = {0, 16};
    p.move(0, {0, 0, 0, 0});
    p.constants.push_back({"tm_t", p.last_constant()});
    p.move(1, {0, 0, 0, 0});
    p.constants.push_back({"tm_t", p.last_constant()});
    ParticleTestCloud cloud({16, 16}, 3, 3);
    cloud.v(0, 0) = {-1, -1, -1, -1};
    const std::vector<u8> record = p.bytes();
    EXPECT_EQ(spawn(record, cloud, 2), record.size()); // 72 + the length at +68
    expect_program_vector(cloud.v(0, 0), {-1, -1, -1, -1}, "old particle");
    for (u32 i = 1; i < 3; ++i) {
        expect_program_vector(cloud.v(0, i), {10, 20, 30, 0}, "first slot");
        expect_program_vector(cloud.v(1, i), {10, 20, 30, 0}, "second slot");
    }
}

TEST_F(ParticleProgram, ConstantsFillInTheirOrderAndUnnamedOnesStay) {
    // A slot named twice keeps the later fill: dt, t, then the frame rows.
    const struct Case {
        const char *first, *second;
        Vector4 want;
    } cases[] = {
        {"dt", "t", {2, 2, 2, 2}},      {"t", "dt", {2, 2, 2, 2}},         {"tm_x", "dt", {0, 1, 0, 0}},
        {"tm_z", "tm_y", {0, 0, 1, 0}}, {"tm_t", "tm_z", {10, 20, 30, 0}}, {"other", "other", {5, 6, 7, 8}},
    };
    for (const Case &k : cases) {
        Program p;
        p.streams = {0};
        p.registers = 1;
        p.move(0, {5, 6, 7, 8});
        p.constants = {{k.first, p.last_constant()}, {k.second, p.last_constant()}};
        ParticleTestCloud cloud({16}, 2, 2);
        test::Simulate sim;
        sim.pose = PROGRAM_TURNED;
        sim.dt = 0.5f, sim.time = 2.0f;
        sim.run(SIMULATE_PROGRAM, p.bytes(), cloud);
        expect_program_vector(cloud.v(0, 1), k.want, k.first);
    }
}

namespace {

// Stream 0 += "dt".
Program rising_program() {
    Program p;
    p.streams = {0};
    p.registers = 1;
    p.add(0, 0, {0, 0, 0, 0});
    p.constants.push_back({"dt", p.last_constant()});
    return p;
}
// The record at offset 4 of a data area, as a cloud record would hold it.
std::vector<u8> program_data_area(const Program &p) {
    std::vector<u8> data(4, 0);
    const std::vector<u8> record = p.bytes();
    data.insert(data.end(), record.begin(), record.end());
    return data;
}
// simulate_program `times` over the cloud with the data area, as the system's update would.
void run_updates(const std::vector<u8> &data, float dt, ParticleTestCloud &cloud, u32 times) {
    test::Simulate sim;
    SimulateOperatorContext c = {};
    c.record_offset = 4;
    c.data_area = data.data();
    c.state_area = sim.state.data();
    c.channels = &cloud.view;
    c.dt = dt;
    c.cloud_pose = &sim.pose;
    c.system_velocity = &sim.velocity;
    c.emission_fraction = 1;
    c.variables = sim.variables.data();
    c.random = &sim.random;
    for (u32 k = 0; k < times; ++k)
        particle_operators::simulate(SIMULATE_PROGRAM).variant[0](&c);
}

} // namespace

TEST_F(ParticleProgram, SimulationRunsOverEveryParticleAndLeavesTheEffectDataAlone) {
    const std::vector<u8> data = program_data_area(rising_program()), before = data;
    ParticleTestCloud cloud({16}, 300, 300);
    run_updates(data, 0.25f, cloud, 2);
    for (u32 i = 0; i < 300; ++i)
        ASSERT_EQ(cloud.v(0, i).y, 0.5f) << i;
    EXPECT_EQ(data, before);
    // An empty cloud runs nothing; the reduced update has no program operator.
    cloud.view.count = 0;
    run_updates(data, 0.25f, cloud, 1);
    EXPECT_EQ(cloud.v(0, 0).y, 0.5f);
    EXPECT_EQ(particle_operators::simulate(SIMULATE_PROGRAM).variant[1], nullptr);
}

// A float channel ahead of the stream and an odd capacity put the stream's array 4 × 3 bytes past
// the buffer's start: the program cannot read it in place, so it does not run (it read misaligned).
TEST_F(ParticleProgram, AStreamOffASixteenByteBoundaryRunsNothing) {
    Program p = rising_program();
    p.streams = {4};
    const std::vector<u8> data = program_data_area(p);
    ParticleTestCloud cloud({4, 16}, 3, 3);
    run_updates(data, 0.25f, cloud, 1);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(cloud.v(1, i).y, 0.0f) << i;
}

TEST_F(ParticleProgram, SystemsOfOneEffectSimulatedAtOnceKeepTheirOwnConstants) {
    const std::vector<u8> data = program_data_area(rising_program());
    ParticleTestCloud a({16}, 64, 64), b({16}, 64, 64);
    std::thread one([&] { run_updates(data, 1.0f, a, 200); }), two([&] { run_updates(data, 2.0f, b, 200); });
    one.join();
    two.join();
    for (u32 i = 0; i < 64; ++i) {
        ASSERT_EQ(a.v(0, i).x, 200.0f) << i;
        ASSERT_EQ(b.v(0, i).x, 400.0f) << i;
    }
}

TEST_F(ParticleProgram, LoadChecksBoundTheStreamsRegistersProgramAndTable) {
    const u32 layout[] = {2, 0, 16, 4};
    const OperatorCheckScope scope = {layout, 0, 1, 1, 0};
    const auto check = particle_operators::spawn(INIT_PROGRAM).check;
    auto base = rising_program;
    auto ok = [&](const std::vector<u8> &r) { return check(r.data(), r.size(), scope); };
    EXPECT_TRUE(ok(base().bytes()));
    Program p = base();
    p.streams = {16}; // a float channel
    EXPECT_FALSE(ok(p.bytes()));
    p = base();
    p.streams.assign(17, 0);
    p.registers = 17;
    EXPECT_FALSE(ok(p.bytes()));
    p = base();
    p.registers = 0; // fewer registers than streams
    EXPECT_FALSE(ok(p.bytes()));
    p = base();
    p.registers = 65;
    EXPECT_FALSE(ok(p.bytes()));
    p = base();
    p.constants[0].second = 4; // the register word, not a constant
    EXPECT_FALSE(ok(p.bytes()));
    p = base();
    p.code[2] = 3; // register 3 of 1
    EXPECT_FALSE(ok(p.bytes()));
    std::vector<u8> table_outside = base().bytes();
    table_outside[80] = 200;
    EXPECT_FALSE(ok(table_outside));
    std::vector<u8> no_end = base().bytes();
    no_end.resize(no_end.size() - 12); // the end word and the table go
    const u32 code_only = 16 + 28;
    memcpy(no_end.data() + 68, &code_only, 4);
    memset(no_end.data() + 84, 0, 4);
    EXPECT_FALSE(ok(no_end));
    std::vector<u8> short_length = base().bytes();
    short_length[68] = 8;
    EXPECT_FALSE(check(short_length.data(), 80, scope));
    // The simulate form is checked against the bytes left in its cloud record.
    const std::vector<u8> r = base().bytes();
    EXPECT_TRUE(particle_operators::simulate(SIMULATE_PROGRAM).check(r.data(), r.size(), scope));
    EXPECT_FALSE(particle_operators::simulate(SIMULATE_PROGRAM).check(r.data(), r.size() - 1, scope));
}
