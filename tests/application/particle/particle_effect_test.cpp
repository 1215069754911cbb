/*
 * Checks the binary layout of compiled particle effects and the validator that guards their
 * loading. Test effects are assembled with `ParticleEffectWriter`, turned into bytes, and then
 * passed as they are, cut short, or with one word overwritten through `put`. `validate` answers
 * null for good data and a fault text otherwise, while `load` turns a fault into a crash report
 * that names the resource. The later tests wrap single operator records in a minimal effect and
 * probe both sides of each limit, so their numbers depend on the channel, state and vertex sizes
 * set up in the loop that runs them.
 */
#include "application/particle/particle_effect.h"
#include "application/particle/particle_effect_resource.h"
#include "foundation/utility/id_string.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "game_data/particle_effect_writer.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <string>

using namespace tarrowen;
using namespace game_data;
using game_data::ParticleEffectWriter;
using Record = ParticleEffectWriter::Record;

namespace {

// One cloud with a position channel, a spawn list of the self-sized records, a simulate entry and
// a billboard with one output operator.
ParticleEffectWriter full_effect() {
    // The shared good effect. The offsets computed in the damage tests follow the order of the
    // calls below, so adding or moving a spawn record, a channel or a visualizer here shifts what
    // those tests overwrite.
    ParticleEffectWriter w;
    w.variable(7, 1.0f, 2.0f, 3.0f);
    ParticleEffectWriter::Cloud &c = w.cloud();
    // `channel` hands back the byte offset of the new channel: the position lands at 0, the plain
    // float at 16 and the plane offset at 20, for a particle of 24 bytes.
    c.position_channel = c.channel(16);
    c.channel(4);
    c.plane_offset_channel = c.channel(4);
    // The last of the six words is the point count, at byte 20; the resize then adds the single
    // 24-byte point it promises, for 48 bytes in total.
    std::vector<u8> points = ParticleEffectWriter::words({0, 0, 0, 0, 0, 1});
    points.resize(24 + 24, 0);
    c.spawn(13, points);
    // One 32-byte point at 48, its matrix at 80.
    std::vector<u8> baked = ParticleEffectWriter::words({0, 0, 0, 0, 0, 0, 0, 1, 48, 0, 80, 144});
    // The header's words at 28, 32, 40 and 44 hold the point count, the offset of the points, the
    // offset of the matrices and the record's own size. The parts meet exactly: 48 + 32 = 80 and
    // 80 + 64 = 144.
    baked.resize(144, 0);
    c.spawn(14, baked);
    c.spawn(0, ParticleEffectWriter::words({0, 16}));
    c.simulate(1, ParticleEffectWriter::words({0, 0}));
    // One channel: a position (float3).
    ParticleEffectWriter::Visualizer &billboard = c.visualizer(particle_effect::VISUALIZER_BILLBOARD);
    billboard.output(2, ParticleEffectWriter::words({0, 0}));
    billboard.vertex_channel_count = 1;
    // The channel count is the word at 24, followed by the semantic and format of the one entry.
    billboard.head = ParticleEffectWriter::words({0, 0, 0, 0, 0, 0, 1, 0, 2});
    c.visualizer(particle_effect::VISUALIZER_MESH);
    // A second cloud makes the validator step from one record to the next, and its capacity of 0
    // has to be accepted.
    w.cloud().capacity = 0;
    return w;
}

// Overwrites four bytes in place, so the length and the offsets of everything else stay as they
// were. The position need not be a multiple of 4.
void put(std::vector<u8> &b, size_t at, u32 v) {
    ParticleEffectWriter::put_word(b, at, v);
}

} // namespace

TEST(ParticleEffectLayout, CloudRecordsFollowTheVariables) {
    ParticleEffectWriter w;
    w.cloud();
    w.cloud();
    std::vector<u8> bytes = w.bytes();
    // The header takes 40 bytes, with the variable count at 32 and the cloud count at 36. Without
    // variables the first cloud follows at once.
    const ParticleCloudRecord *first = particle_effect::first_cloud(bytes.data());
    EXPECT_EQ(reinterpret_cast<const u8 *>(first) - bytes.data(), 40);
    EXPECT_EQ(reinterpret_cast<const u8 *>(particle_effect::next_cloud(first)) - bytes.data(),
              40 + first->record_size);

    w.variable(1, 0, 0, 0);
    w.variable(2, 4.0f, 5.0f, 6.0f);
    // The new bytes may replace the old buffer, so `first` must not be used from here on; the
    // cloud is looked up again. Two variables add 32 bytes, a name word and three floats each.
    bytes = w.bytes();
    EXPECT_EQ(reinterpret_cast<const u8 *>(particle_effect::first_cloud(bytes.data())) - bytes.data(),
              40 + 32);
    // The defaults lie together as 0, 0, 0, 4, 5, 6, with no name words between them, so index 5
    // is the last float of the second variable.
    EXPECT_EQ(particle_effect::variable_defaults(bytes.data())[5], 6.0f);
}

// The larger of the record's minimum multiplier and the setting scales the capacity, and the
// product is rounded to the nearest whole number. With 0.75 against 0.5, a capacity of 4 gives 3;
// 0.05 of 10 is 0.5 and rounds up to 1, while 0.01 of 10 rounds to 0.
TEST(ParticleEffectLayout, EffectiveCapacityRoundsAndNeverExceedsTheBuffer) {
    struct Case {
        float min_multiplier, setting;
        u32 capacity, expected;
    } cases[] = {
        {0.0f, 1.0f, 16, 16},
        {0.0f, 0.5f, 16, 8},
        {0.0f, 0.49f, 3, 1},
        {0.75f, 0.5f, 4, 3},
        {0.0f, 0.01f, 10, 0},
        {0.0f, 0.05f, 10, 1},
        {0.0f, 1.0f, 0, 0},
        // A multiplier above 1 would spawn past the buffer: clamped to the capacity.
        {2.0f, 1.0f, 8, 8},
        {0.0f, 1.5f, 10, 10},
    };
    for (const Case &c : cases) {
        ParticleCloudRecord r = {};
        r.capacity = c.capacity;
        r.min_capacity_multiplier = c.min_multiplier;
        EXPECT_EQ(particle_effect::effective_capacity(r, c.setting), c.expected)
            << c.min_multiplier << " " << c.setting << " " << c.capacity;
    }
}

TEST(ParticleEffectResource, AWellFormedEffectPassesAndEveryTruncationFails) {
    const std::vector<u8> bytes = full_effect().bytes();
    u32 type = 99;
    EXPECT_EQ(particle_effect_resource::validate(bytes.data(), bytes.size(), &type), nullptr);
    // Tries every shorter length, down to 0, so each cut through a header, list or record has to
    // be noticed from the stated length alone.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_NE(particle_effect_resource::validate(bytes.data(), n, &type), nullptr) << n;
}

// Each case spoils one field of an otherwise good effect, so a refusal can only come from that
// field. The huge counts also probe the size arithmetic: a capacity of 0x40000000 times 24 bytes
// per particle is 6 * 2^32, which would wrap to 0 in 32 bits and look like an empty buffer.
TEST(ParticleEffectResource, DamagedFieldsAreRefused) {
    const std::vector<u8> good = full_effect().bytes();
    // Refers into `good`, which stays untouched; the damage is done to copies. The offsets below
    // are therefore valid for all cases.
    const ParticleCloudRecord &r = *particle_effect::first_cloud(good.data());
    const size_t cloud = reinterpret_cast<const u8 *>(&r) - good.data();
    const size_t spawn = cloud + r.spawn_offset;
    const size_t simulate = cloud + r.simulate_offset;
    // The added 4 steps over the visualizer's type word, because the offsets in `bf` count from
    // behind it.
    const size_t billboard = cloud + r.visualizer_offset + 4;
    const particle_effect::VisualizerFields &bf = particle_effect::visualizer_fields(0);
    u32 billboard_size;
    memcpy(&billboard_size, good.data() + billboard + bf.record_size, 4);
    // The stated record size leaves out the type word as well, so going from one visualizer's
    // fields to the next takes the size plus 4.
    const size_t mesh = billboard + billboard_size + 4; // past the mesh's type word
    struct Case {
        const char *what;
        // Counted from the start of the effect. For the second spawn record it adds up the code
        // word and 48 bytes of the first, then the second's own code word.
        size_t at;
        u32 value;
    } cases[] = {
        {"variable count", 32, 1000},
        {"cloud count", 36, 3},
        {"record size below the record", cloud + offsetof(ParticleCloudRecord, record_size), 100},
        {"record size past the end", cloud + offsetof(ParticleCloudRecord, record_size), 1u << 20},
        {"unaligned record size", cloud + offsetof(ParticleCloudRecord, record_size), r.record_size - 2},
        {"17 channels", cloud + offsetof(ParticleCloudRecord, channel_count), 17},
        {"particle size", cloud + offsetof(ParticleCloudRecord, particle_size), 28},
        {"position inside a channel", cloud + offsetof(ParticleCloudRecord, position_channel), 4},
        {"position on a 4-byte channel", cloud + offsetof(ParticleCloudRecord, position_channel), 16},
        {"plane offset on a 16-byte channel", cloud + offsetof(ParticleCloudRecord, plane_offset_channel), 0},
        {"plane normal past the layout", cloud + offsetof(ParticleCloudRecord, plane_normal_channel), 24},
        {"huge cloud buffer", cloud + offsetof(ParticleCloudRecord, capacity), 0x40000000},
        {"spawn count", cloud + offsetof(ParticleCloudRecord, spawn_count), 40},
        {"spawn code", spawn, 23},
        {"point count", spawn + 4 + 20, 0x10000000},
        {"stated size below its field", spawn + 4 + 48 + 4 + 44, 40},
        {"simulate count", cloud + offsetof(ParticleCloudRecord, simulate_count), 0x10000000},
        {"simulate code", simulate, 29},
        {"simulate record outside", simulate + 1, 0x7FFFFFFF},
        {"visualizer count", cloud + offsetof(ParticleCloudRecord, visualizer_count), 3},
        {"visualizer record size", billboard + bf.record_size, 100},
        {"visualizer past the end", billboard + bf.record_size, 1u << 20},
        {"eleven vertex channels", billboard + bf.channel_list, 11},
        {"vertex format 20", billboard + bf.channel_list + 4 + 4, 20},
        {"vertex below its channels", billboard + bf.output_count - 4, 11},
        {"huge vertex", billboard + bf.output_count - 4, 0x10000000},
        {"huge scratch", billboard + bf.scratch, 0x10000000},
        {"output count", billboard + bf.output_count, 2},
        {"output code", billboard + bf.min_size, 21},
        {"mesh override count", mesh + 12, 0x01000000},
        {"mesh override list offset", mesh + 24, 0xFFFFFFF0},
    };
    for (const Case &c : cases) {
        std::vector<u8> bytes = good;
        // Simulate codes are one byte, unlike the spawn codes, and the record starts right behind.
        // Writing a whole word here would also change the record's first three bytes, and the
        // refusal might then come from them instead of the code.
        if (c.at + 4 <= bytes.size() && c.at == simulate) {
            bytes[c.at] = u8(c.value);
        } else {
            put(bytes, c.at, c.value);
        }
        u32 type = 99;
        const char *fault = particle_effect_resource::validate(bytes.data(), bytes.size(), &type);
        EXPECT_NE(fault, nullptr) << c.what;
        // None of these cases touches a visualizer's type word, so the reported type must keep its
        // starting value.
        EXPECT_EQ(type, 99u) << c.what;
    }
}

// The key must be the offset of a 4-byte channel. Of the tried values, 16 is the float, 0 is the
// float4 position, 8 lies inside the position, and 20 is the end of the particle.
TEST(ParticleEffectResource, ARibbonKeyIsAFloatChannelOfItsCloud) {
    ParticleEffectWriter w;
    ParticleEffectWriter::Cloud &c = w.cloud();
    c.position_channel = c.channel(16);
    c.channel(4);
    c.visualizer(particle_effect::VISUALIZER_RIBBON);
    std::vector<u8> bytes = w.bytes();
    const ParticleCloudRecord &r = *particle_effect::first_cloud(bytes.data());
    // Sums the cloud's place in the effect, its visualizer offset, the type word and the key's own
    // offset of 244 in the ribbon record.
    const size_t key = reinterpret_cast<const u8 *>(&r) - bytes.data() + r.visualizer_offset + 4 + 244;
    for (const auto &[offset, good] : {std::pair<u32, bool>{16, true}, {0, false}, {20, false}, {8, false}}) {
        put(bytes, key, offset);
        u32 type = 99;
        EXPECT_EQ(particle_effect_resource::validate(bytes.data(), bytes.size(), &type) == nullptr, good)
            << offset;
    }
}

TEST(ParticleEffectResource, LoadIsFatalNamingTheResource) {
    test::TestAllocator a;
    std::vector<u8> bytes = full_effect().bytes();
    const IdString64 name("fx/sparks");
    {
        test::ArchiveOver in(a, bytes);
        void *data = particle_effect_resource::load(nullptr, &name, in.archive, a, nullptr);
        ASSERT_NE(data, nullptr);
        // The loaded block must equal the stored bytes: validation reads them and changes nothing.
        EXPECT_EQ(memcmp(data, bytes.data(), bytes.size()), 0);
        a.deallocate(data);
    }
    const ParticleCloudRecord &r = *particle_effect::first_cloud(bytes.data());
    const size_t cloud = reinterpret_cast<const u8 *>(&r) - bytes.data();
    struct Case {
        // The first case spoils a spawn code and gets the general corruption message. The second
        // writes 4 over the first visualizer's type word, which has a message of its own that
        // quotes the type.
        size_t at;
        u32 value;
        const char *message;
    } cases[] = {
        {cloud + r.spawn_offset, 99, "Corrupt resource: the compiled `particles` data of `"},
        {cloud + r.visualizer_offset, 4, "Visualizer type '4' does not exist"},
    };
    for (const Case &c : cases) {
        std::vector<u8> damaged = bytes;
        put(damaged, c.at, c.value);
        test::ArchiveOver in(a, damaged);
        test::CrashCapture crash;
        // On damaged data `load` must raise a crash report, not return null, so the call runs
        // under the capture.
        crash.exit_code_of([&] { particle_effect_resource::load(nullptr, &name, in.archive, a, nullptr); });
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_NE(crash.reports[0].message.find(c.message), std::string::npos) << crash.reports[0].message;
        EXPECT_NE(crash.reports[0].message.find(name.to_string()), std::string::npos)
            << crash.reports[0].message;
    }
    // Nothing taken from `a` may be left over, neither by the good load, whose data the test gave
    // back itself, nor by the two that failed.
    EXPECT_TRUE(a.blocks.empty());
}

TEST(ParticleEffectResource, OperatorRecordsMustFitTheirCloud) {
    // Channels: float4 at 0, floats at 16 and 20; 84 bytes of state; one variable.
    const u32 NO = 0xFFFFFFFFu;
    // The same header as the baked record in `full_effect`: one point at 48, its matrix at 80, the
    // end at 144. The copies below each break one of these limits.
    std::vector<u8> baked =
        Record().word(0).word(0).word(0).zeros(16).word(1).word(48).word(0).word(80).word(144);
    baked.resize(144, 0);
    std::vector<u8> baked_far_matrix = baked;
    put(baked_far_matrix, 48 + 24, 1); // matrix 1 would end past the record
    std::vector<u8> baked_points_past = baked;
    // Raises the point count to 4, so the 32-byte points would run from 48 to 176 in a record of
    // 144.
    put(baked_points_past, 28, 4);
    std::vector<u8> empty_points = Record().word(0).zeros(16).word(0);
    // Vector programs: stream 0 += "dt"; the table sits after the end word.
    auto program = [](u32 stream, u32 registers, u32 table_offset) {
        // The sum 16 + 40 is the program's size, a 16-byte header and 40 bytes of code and table.
        // The table offset counts from behind the header: at 32 the 8-byte entry for "dt" ends
        // exactly at 40, at 36 it would end at 44 and must be refused.
        Record r = Record().word(1).word(stream).zeros(60).word(16 + 40).word(0).word(registers);
        r.word(table_offset)
            .word(1)
            .word(1)
            .word(0)
            .word(0)
            .zeros(16)
            .word(35)
            .word(IdString32("dt").id())
            .word(12);
        return r.bytes;
    };
    // Splines through variable `point` and variable 0.
    auto placement = [](u32 point, u32 mode, u32 channel) {
        // The count of 2 takes in `point` and the first of the zeros behind it. The effect has a
        // single variable, so `point` may be 0 but not 1. Mode 2 asks for a cubic, which needs
        // more than two points.
        return Record()
            .word(0)
            .word(point)
            .zeros(32)
            .word(2)
            .word(9)
            .word(mode)
            .word(0)
            .word(channel)
            .flag(1)
            .bytes;
    };
    // Passing 16 as `velocity` names a float where steering needs a float4; passing 1 as `point`
    // names a variable that does not exist.
    auto follow = [](u32 point, u32 velocity) {
        Record r = Record().word(0).word(16).word(16).word(20).word(velocity).word(0).word(point).zeros(32);
        r.word(2).word(0).word(0);
        r.bytes.insert(r.bytes.end(), {1, 0, 0, 0});
        return r.real(1).flag(0).bytes;
    };
    struct Case {
        const char *what;
        // Selects the list the record goes into. Spawn and simulate codes overlap: 14 is baked
        // points in one and a heightfield in the other.
        bool spawn;
        u32 code;
        std::vector<u8> record;
        bool ok;
    } cases[] = {
        {"mesh surface on a float4", true, 22, Record().word(0).reals({0, 1, 0, 1}), true},
        {"mesh surface on a float", true, 22, Record().word(16).reals({0, 1, 0, 1}), false},
        {"spline placement", true, 19, placement(0, 0, 0), true},
        {"spline placement past the variables", true, 19, placement(1, 0, 0), false},
        {"spline placement, a cubic of two points", true, 19, placement(0, 2, 0), false},
        {"spline placement on a float", true, 19, placement(0, 0, 16), false},
        {"spawn program", true, 17, program(0, 1, 32), true},
        {"spawn program on a float", true, 17, program(16, 1, 32), false},
        {"spawn program table past its end", true, 17, program(0, 1, 36), false},
        {"simulate program", false, 27, program(0, 1, 32), true},
        {"simulate program without registers", false, 27, program(0, 0, 32), false},
        {"spline follow, steering", false, 28, follow(0, 0), true},
        {"spline follow past the variables", false, 28, follow(1, 0), false},
        {"spline follow steering a float", false, 28, follow(0, 16), false},
        {"zero of the channel's size", true, 0, Record().word(16).word(4), true},
        {"zero of another size", true, 0, Record().word(16).word(16), false},
        {"zero inside a channel", true, 0, Record().word(4).word(4), false},
        {"random float on a float4", true, 1, Record().word(0).reals({0, 1}), false},
        {"copy between sizes", true, 7, Record().word(16).word(0).word(4), false},
        {"constant vector on a float", true, 16, Record().word(20).reals({0, 0, 0}), false},
        {"scale of an unknown kind", true, 20, Record().word(NO).word(2).word(NO), true},
        {"scale by a missing variable", true, 20, Record().word(16).word(1).word(1), false},
        {"cylinder variables", true, 11, Record().word(0).zeros(24).word(0).word(NO).word(NO), true},
        {"cylinder variable past the count", true, 11, Record().word(0).zeros(24).word(NO).word(1).word(NO),
         false},
        {"no points", true, 13, empty_points, false},
        {"baked points", true, 14, baked, true},
        {"baked matrix past the record", true, 14, baked_far_matrix, false},
        {"baked points past the record", true, 14, baked_points_past, false},
        {"age on a float4", false, 0, Record().word(0).word(20), false},
        {"integration", false, 1, Record().word(0).word(0), true},
        {"curve of 10 keys", false, 2,
         Record().word(0).word(0).word(16).word(20).curve({{0, 1}}, 10).flag(0).word(0), true},
        {"curve of 11 keys", false, 2,
         Record().word(0).word(0).word(16).word(20).curve({{0, 1}}, 11).flag(0).word(NO), false},
        {"curve of no keys", false, 5, Record().word(16).word(20).word(16).word(20).curve({{0, 1}}, 0),
         false},
        {"system-time curve, no age", false, 2,
         Record().word(0).word(0).word(NO).word(NO).curve({{0, 1}}).flag(1).word(NO), true},
        {"variable past the count", false, 2,
         Record().word(0).word(0).word(16).word(20).curve({{0, 1}}).flag(0).word(1), false},
        {"wind state at the end", false, 10,
         Record().word(76).word(0).word(16).word(20).zeros(52).curve({{0, 1}}), true},
        {"wind state past the end", false, 10,
         Record().word(77).word(0).word(16).word(20).zeros(52).curve({{0, 1}}), false},
        {"follow state at the start", false, 17, Record().word(16).word(0).word(0).word(NO).word(NO), true},
        {"follow state past the end", false, 17, Record().word(17).word(0).word(0).word(NO).word(NO), false},
        {"follow direction on a float", false, 17, Record().word(0).word(0).word(16).word(NO).word(NO),
         false},
        {"variable box", false, 18, Record().word(0).word(0).word(16).word(0).word(0), true},
        {"variable box, one variable missing", false, 18, Record().word(0).word(0).word(16).word(0).word(NO),
         false},
        {"record cut by the cloud's end", false, 26, Record().word(0).word(0).reals({1, 1}), false},
        {"child emission into cloud 0", false, 7, Record().word(0).word(16).real(1).word(0).word(0).real(1),
         true},
        {"child emission into a missing cloud", false, 7,
         Record().word(0).word(16).real(1).word(1).word(0).real(1), false},
        {"rate state at the end", false, 12, Record().word(72).reals({1, 1}).curve({{0, 1}}).word(0), true},
        {"rate state past the end", false, 12, Record().word(73).reals({1, 1}).curve({{0, 1}}).word(0),
         false},
        {"burst state at the end", false, 13, Record().word(76).zeros(80).word(0), true},
        {"burst state past the end", false, 13, Record().word(77).zeros(80).word(0), false},
        {"heightfield of 2 at the end", false, 14,
         Record().word(36).word(0).word(0).word(16).zeros(16).word(2).word(1), true},
        {"heightfield of 2 past the end", false, 14,
         Record().word(37).word(0).word(0).word(16).zeros(16).word(2).word(1), false},
        {"heightfield of 1", false, 14, Record().word(0).word(0).word(0).word(16).zeros(16).word(1).word(1),
         false},
        {"plane collision without spin", false, 23,
         Record().word(0).word(0).word(0).word(16).word(NO).word(20).word(1).flag(0).reals({0, 0}), true},
        {"plane collision offset on a float4", false, 23,
         Record().word(0).word(0).word(0).word(0).word(NO).word(20).word(1).flag(0).reals({0, 0}), false},
    };
    // A fresh effect per case keeps one record's fault from hiding another's. The cases rely on
    // this setup: exactly one variable, one cloud, and channels at 0, 16 and 20.
    for (const Case &k : cases) {
        ParticleEffectWriter w;
        w.variable(1, 0, 0, 0);
        ParticleEffectWriter::Cloud &c = w.cloud();
        c.channel(16);
        c.channel(4);
        c.channel(4);
        // The state cases are placed against this size. A heightfield needs 32 bytes and 4 per
        // height, so a 2 x 2 one takes 48 and fits at 36 but not at 37. In the same way 8 bytes of
        // wind or burst state fit at 76, and 12 bytes of rate state at 72.
        c.state_size = 84;
        if (k.spawn)
            c.spawn(k.code, k.record);
        else
            c.simulate(u8(k.code), k.record);
        const std::vector<u8> bytes = w.bytes();
        u32 type = 0;
        EXPECT_EQ(particle_effect_resource::validate(bytes.data(), bytes.size(), &type) == nullptr, k.ok)
            << k.what;
    }
}

TEST(ParticleEffectResource, OutputRecordsMustFitTheirVertex) {
    // Channels: float4 at 0, floats at 16 and 20; 16-byte vertices.
    const u32 NO = 0xFFFFFFFFu;
    // Both colour operators share this record, with `out` as the byte offset in the vertex. As
    // floats the colour fills 16 bytes, so only offset 0 fits; packed it takes 4 and still fits at
    // 12.
    auto color = [](u32 out) {
        Record r = Record().word(16).word(20).curve({{0, 1}});
        return std::vector<u8>(r.zeros(160).word(1).word(out).word(0).word(NO));
    };
    struct Case {
        const char *what;
        u32 code;
        std::vector<u8> record;
        bool ok;
    } cases[] = {
        {"vector at the end", 0, Record().word(0).word(4), true},
        {"vector past the end", 0, Record().word(0).word(5), false},
        {"vector of a float", 0, Record().word(16).word(0), false},
        {"float colour at the start", 14, color(0), true},
        {"float colour past the end", 14, color(4), false},
        {"packed colour at the end", 4, color(12), true},
        {"last component", 1, Record().word(7).word(0).word(3), true},
        {"component past the end", 1, Record().word(7).word(0).word(4), false},
        {"square size at the end", 3,
         Record().word(16).word(NO).word(NO).word(8).curve({{0, 1}}).flag(1).word(2), true},
        {"square size past the end", 3,
         Record().word(16).word(NO).word(NO).word(12).curve({{0, 1}}).flag(1).word(2), false},
        {"fade without a float", 8, Record().word(0).word(12).word(NO).zeros(16), true},
        {"fade past the end", 8, Record().word(0).word(NO).word(13).zeros(16), false},
    };
    for (const Case &k : cases) {
        ParticleEffectWriter w;
        ParticleEffectWriter::Cloud &c = w.cloud();
        c.channel(16);
        c.channel(4);
        c.channel(4);
        // The 16 bytes set here are the limit the output offsets are held against. A three-float
        // vector at 4 ends exactly at 16, while at 5 it ends one byte too far; a fade written at
        // 12 fits and at 13 does not.
        c.visualizer(particle_effect::VISUALIZER_BILLBOARD).output(k.code, k.record).vertex_size = 16;
        const std::vector<u8> bytes = w.bytes();
        u32 type = 0;
        EXPECT_EQ(particle_effect_resource::validate(bytes.data(), bytes.size(), &type) == nullptr, k.ok)
            << k.what;
    }
}
