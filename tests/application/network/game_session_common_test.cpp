/*
 * Checks how field values are encoded on the wire and how whole messages are stepped over, using
 * hand-computed bits, field-by-field reads, broken or cut streams and seeded random records. Each
 * test loads a configuration, writes with a BitWriter and reads the same bytes with fresh
 * BitReaders, so that unpacking and skipping can both be held to the exact bit where the data
 * ends. For the random records, random_value fills a field and returns the error its encoding may
 * cause, and close_enough applies that error when comparing.
 */
#include "application/network/game_session_common.h"

#include "game_data/network_config_writer.h"
#include "support/captured_log.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

// A configuration the test writes to be valid.
struct CheckedConfig : LoadedConfig {
    // Tests keep references into the loaded config, so this object has to outlive them.
    CheckedConfig(Allocator &a, const ConfigLayout &layout) : LoadedConfig(a, layout) {
        EXPECT_TRUE(ok) << problem;
    }
};

// A record as raw bytes, written as a list of 4-byte words. Integers go through as_float, so that
// one list can mix them with floats.
struct Words {
    std::vector<u8> bytes;
    Words(std::initializer_list<float> v) : bytes(v.size() * 4) {
        memcpy(bytes.data(), v.begin(), bytes.size());
    }
    // n counts bytes, and they start as zeros. It takes parentheses to reach this constructor,
    // since Words{20} would choose the list and hold the single float 20.
    explicit Words(size_t n) : bytes(n) {}
};

// Keeps the bits and not the number: as_float(3) is a tiny float whose bytes are those of the
// integer 3.
float as_float(u32 v) {
    float f;
    memcpy(&f, &v, 4);
    return f;
}

class GameSessionCommonTest : public testing::Test {
protected:
    TestAllocator allocator;
};

// INT stores the distance from its minimum: with 5 bits from -10 the range ends at -10 + 31 = 21.
// FLOAT stores the nearest step: 0.5 * 255 = 127.5 becomes 128 and reads back as 128 / 255, not as
// 0.5.
TEST_F(GameSessionCommonTest, EncodingsPutTheseBitsOnTheWire) {
    struct Case {
        const char *what;
        std::vector<TypeRecord> types; // the last is the one under test
        Words value;
        // Fields fill from the lowest bit. PURE puts the sign first and then the exponent with a
        // bias of 7, so 1.0 gives 7 << 1. For -1e-3 the exponent is -10, and -10 + 7 is below 0,
        // so only the sign survives and -0.0 comes back. An array of at most 4 has a 3-bit count:
        // 3, followed by the flags 1, 0, 1, which is 5 << 3. With a maximum of 0 not even the
        // count is written.
        u32 raw, raw_bits; // the first raw_bits written
        // A quaternion stores the index of its dropped component in 2 bits, then the others in 10
        // bits each over -0.72 to 0.72. Zero is 0.5 * 1023 = 511.5, stored as 512, and 512 / 1023
        // * 1.44 - 0.72 = 0.000704.
        Words read_back;
    } cases[] = {
        {"INT min", {int_type(-10, 5)}, {as_float(u32(-10))}, 0, 5, {as_float(u32(-10))}},
        {"INT max", {int_type(-10, 5)}, {as_float(21)}, 31, 5, {as_float(21)}},
        {"FLOAT half", {float_type(FLOAT, 0, 1, 8)}, {0.5f}, 128, 8, {128.0f / 255.0f}},
        {"PURE one", {pure_type(PURE, 12, 4)}, {1.0f}, 7 << 1, 5, {1.0f}},
        {"PURE small", {pure_type(PURE, 12, 4)}, {-1e-3f}, 1, 5, {-0.0f}},
        {"QUATERNION identity",
         {plain_type(QUATERNION, 32)},
         {0, 0, 0, 1},
         3 | 512 << 2,
         12,
         {0.000704f, 0.000704f, 0.000704f, 1}},
        {"BOOL", {bool_type()}, {as_float(0x100)}, 0, 1, {as_float(0)}}, // only the first byte counts
        {"ARRAY count",
         {plain_type(BOOL), array_type(0, 4)},
         {as_float(3), as_float(1), as_float(0), as_float(1), 0},
         3 | 5 << 3,
         6,
         {as_float(3), as_float(1), as_float(0), as_float(1), 0}},
        {"empty ARRAY", {plain_type(BOOL), array_type(0, 0)}, {as_float(0)}, 0, 0, {as_float(0)}},
    };
    for (Case &c : cases) {
        ConfigLayout layout;
        for (const TypeRecord &t : c.types)
            layout.types.push_back(t);
        CheckedConfig loaded(allocator, layout);
        const NetworkConfig &config = loaded.config;
        const NetworkTypeDef &type = config.types[config.types.size() - 1];
        u8 buffer[64];
        BitWriter w(buffer, sizeof(buffer));
        pack_parameter(config, type, c.value.bytes.data(), w);
        w.flush();
        ASSERT_FALSE(w.failed());
        // A reader of its own for the raw bits, so that r below still starts at the beginning.
        BitReader peek(buffer, w.size());
        EXPECT_EQ(peek.read_bits(c.raw_bits), c.raw) << c.what;
        BitReader r(buffer, w.size());
        Words out(c.read_back.bytes.size());
        unpack_parameter(out.bytes.data(), config, type, r);
        EXPECT_FALSE(r.failed()) << c.what;
        for (size_t i = 0; i < out.bytes.size() / 4; ++i) {
            float got, want;
            memcpy(&got, &out.bytes[4 * i], 4);
            memcpy(&want, &c.read_back.bytes[4 * i], 4);
            // The dropped component is recomputed with a square root and the expected numbers are
            // rounded decimals, so quaternions need a margin. All other cases compare bits: the
            // word for -10 is a NaN as a float and would not equal itself, and -0.0 would pass for
            // 0.0.
            if (type.type == QUATERNION) {
                EXPECT_NEAR(got, want, 1e-6f) << c.what << " " << i;
            } else
                EXPECT_EQ(float_bits(got), float_bits(want)) << c.what << " " << i;
        }
    }
}

// Vectors and quaternions are read several fields at a time when the stream holds them all; a
// stream cut anywhere, at any bit offset, must give what reading them field by field gives:
// the same values, error and position.
TEST_F(GameSessionCommonTest, CutShortVectorsAndQuaternionsReadAsTheirFieldsOneByOne) {
    ConfigLayout layout;
    layout.types.push_back(float_type(VECTOR3, -100, 100, 16));
    layout.types.push_back(plain_type(QUATERNION, 32));
    CheckedConfig loaded(allocator, layout);
    const NetworkConfig &config = loaded.config;
    // Longer than the 8 bytes a reader is given at most, so a read past its length would pick up
    // random bytes rather than leave the array.
    u8 stream[16];
    std::mt19937 random(11);
    for (u8 &b : stream)
        b = u8(random());
    for (u32 t = 0; t < 2; ++t) {
        const NetworkTypeDef &type = config.types[t];
        // A vector takes 48 bits and a quaternion 2 + 30 = 32. At offset 0 they need 6 and 4
        // bytes, at other offsets one more, so lengths 0 to 8 cover streams that are empty, cut
        // inside each field, exactly long enough and longer.
        for (u32 skip = 0; skip < 8; ++skip)
            for (u32 length = 0; length <= 8; ++length) {
                BitReader r(stream, length), one(stream, length);
                r.read_bits(skip);
                one.read_bits(skip);
                float got[4] = {}, want[4] = {};
                unpack_parameter(got, config, type, r);
                if (type.type == VECTOR3) {
                    const QuantizedRange range(type.min(), type.max(), type.bits);
                    for (u32 i = 0; i < 3; ++i)
                        want[i] = one.read_quantized_float(range);
                } else {
                    const u32 dropped = one.read_bits(2);
                    float c[3];
                    // The results are compared bit for bit, so the order of these float operations
                    // matters; an equivalent formula may round differently.
                    for (float &v : c)
                        v = float(one.read_bits(10)) * (1.0f / 1023.0f) * 1.44f - 0.72f;
                    // Corrupt bits can make the three squares add up to as much as 3 * 0.5184 =
                    // 1.5552. Without the lower bound the root would be taken of a negative number
                    // and give NaN.
                    const float rest = std::clamp(1.0f - c[0] * c[0] - c[1] * c[1] - c[2] * c[2], 0.0f, 1.0f);
                    // j moves on only for stored components: with dropped = 1 the result is c[0],
                    // the root, c[1], c[2].
                    for (u32 i = 0, j = 0; i < 4; ++i)
                        want[i] = i == dropped ? std::sqrt(rest) : c[j++];
                }
                const std::string what =
                    std::to_string(t) + " skip " + std::to_string(skip) + " length " + std::to_string(length);
                for (u32 i = 0; i < 4; ++i)
                    EXPECT_EQ(float_bits(got[i]), float_bits(want[i])) << what << " field " << i;
                EXPECT_EQ(r.failed(), one.failed()) << what;
                EXPECT_EQ(r.remaining(), one.remaining()) << what;
                EXPECT_EQ(r.read_bits(3), one.read_bits(3)) << what; // what is left of the byte
            }
    }
}

TEST_F(GameSessionCommonTest, ABrokenCountOrTypeIndexStopsTheMessageWithoutWriting) {
    ConfigLayout layout;
    layout.types = {int_type(0, 8), array_type(0, 4), plain_type(STRING)};
    layout.objects = {{{1}}};
    CheckedConfig loaded(allocator, layout);
    const NetworkConfig &c = loaded.config;
    for (u32 count = 5; count <= 7; ++count) {
        u8 buffer[8];
        BitWriter w(buffer, sizeof(buffer));
        // A count up to 4 takes 3 bits, which can also hold 5, 6 and 7. Seven element bytes
        // follow, enough for each of these counts, so the failure comes from the count itself and
        // not from the end of the stream.
        w.write_bits(count, 3);
        for (int i = 0; i < 7; ++i)
            w.write_bits(0xAA, 8);
        // 20 bytes are the count word and four elements, the most this type may hold. They must
        // all stay zero, the count included, since later code would trust a stored count of 5.
        Words record(20);
        BitReader r(buffer, w.size());
        unpack_parameter(record.bytes.data(), c, c.types[1], r);
        EXPECT_TRUE(r.failed()) << count;
        EXPECT_EQ(record.bytes, std::vector<u8>(20, 0)) << count;
        BitReader s(buffer, w.size());
        EXPECT_FALSE(skip_parameter(c, c.types[1], s)) << count;
    }
    // A STRING longer than what is left.
    u8 text[4] = {0xFF, 0x01, 'a', 'b'}; // length 511
    BitReader r(text, sizeof(text));
    EXPECT_FALSE(skip_parameter(c, c.types[2], r));
    EXPECT_TRUE(r.failed());
    text[0] = 2, text[1] = 0; // length 2 fits
    BitReader fits(text, sizeof(text));
    EXPECT_TRUE(skip_parameter(c, c.types[2], fits));
    EXPECT_EQ(fits.remaining(), 0u);
    // One object type: type indices take 0 bits, so index 1 needs 1 bit to reach it.
    const u8 create[] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    BitReader cr(create, sizeof(create));
    EXPECT_FALSE(skip_create_game_object(cr, c, 1, nullptr));
    EXPECT_TRUE(cr.failed());
    // Three messages take 2 bits: index 3 is past the list, 2 is the last.
    ConfigLayout three;
    three.messages = {{"a"}, {"b"}, {"c"}};
    CheckedConfig messages(allocator, three);
    const u8 indices[] = {0x03, 0x02};
    BitReader last(indices + 1, 1), past(indices, 1);
    EXPECT_EQ(read_message_index(last, messages.config), 2u);
    EXPECT_FALSE(last.failed());
    read_message_index(past, messages.config);
    EXPECT_TRUE(past.failed());
}

// Fills the value with something inside its type's range; returns the tolerance a round trip keeps.
float random_value(const NetworkConfig &c, const NetworkTypeDef &t, u8 *out, std::mt19937 &rng) {
    std::uniform_real_distribution<float> unit(0, 1);
    auto put = [&](u32 i, float f) { memcpy(out + 4 * i, &f, 4); };
    switch (t.type) {
    case BOOL:
        memset(out, 0, 4), out[0] = rng() & 1;
        return 0;
    case INT: {
        // Any offset the bits can express is allowed, so both ends of the range can come up.
        const i32 v = t.int_min() + i32(rng() % (1u << t.bits));
        memcpy(out, &v, 4);
        return 0;
    }
    case FLOAT:
    case VECTOR3:
        for (u32 i = 0; i < (t.type == FLOAT ? 1u : 3u); ++i)
            put(i, t.min() + unit(rng) * (t.max() - t.min()));
        // One quantization step, which is more than rounding to the nearest step can be off.
        return (t.max() - t.min()) / float((1u << t.bits) - 1);
    case PURE:
    case VECTOR3PURE:
        for (u32 i = 0; i < (t.type == PURE ? 1u : 3u); ++i)
            put(i, (unit(rng) - 0.5f) * 64);
        // Values lie within -32 and 32. What sign and exponent leave is mantissa: 12 bits with 4
        // of exponent leave 7, so the tolerance is 32 / 128 = 0.25.
        return 32.0f / float(1u << (t.bits - t.exp_bits() - 1)); // a mantissa step at the top magnitude
    case QUATERNION: {
        float q[4], n = 0;
        for (float &v : q)
            v = unit(rng) - 0.5f, n += v * v;
        // Dividing by the length makes it a unit quaternion, which the encoding relies on to
        // recompute the component it drops.
        for (u32 i = 0; i < 4; ++i)
            put(i, q[i] / std::sqrt(n));
        return 4e-3f; // sign of q may flip; compared as rotations
    }
    case RESOURCE_ID:
    case UINT64: {
        const u64 v = (u64(rng()) << 32) | rng();
        memcpy(out, &v, 8);
        return 0;
    }
    case ARRAY: {
        // The count runs from 0 to the maximum, both included. Elements are filled by recursion,
        // and the largest of their tolerances is used for the whole array.
        const u32 n = rng() % (u32(t.max_size()) + 1);
        memcpy(out, &n, 4);
        const NetworkTypeDef &e = c.types[t.element()];
        const u32 size = field_size(c, e);
        float tolerance = 0;
        memset(out + 4, 0, size * u32(t.max_size()));
        for (u32 i = 0; i < n; ++i)
            tolerance = std::max(tolerance, random_value(c, e, out + 4 + i * size, rng));
        return tolerance;
    }
    }
    return 0;
}

// Leaves the comparison to has_changed, run on a copy of the type with its tolerance replaced.
// Arrays must agree in their count first, and then only the elements in use are compared.
bool close_enough(const NetworkConfig &c, const NetworkTypeDef &t, const u8 *a, const u8 *b,
                  float tolerance) {
    NetworkTypeDef loose = t;
    // The extra 1% absorbs float rounding, and a tolerance of 0 stays 0, so integers and flags
    // must match exactly. Vectors get double below: half a step off on each of three axes adds up
    // to 1.5 steps, more than a single step allows.
    loose.tolerance = tolerance * 1.01f;
    if (t.type == ARRAY) {
        const NetworkTypeDef &e = c.types[t.element()];
        u32 n;
        memcpy(&n, a, 4);
        if (memcmp(a, b, 4) != 0) return false;
        for (u32 i = 0; i < n; ++i)
            if (!close_enough(c, e, a + 4 + i * field_size(c, e), b + 4 + i * field_size(c, e), tolerance))
                return false;
        return true;
    }
    // VECTOR3 distances add up over three components.
    if (t.type == VECTOR3 || t.type == VECTOR3PURE) loose.tolerance *= 2;
    return !has_changed(c, loose, a, b);
}

TEST_F(GameSessionCommonTest, SeededRoundTripsStayWithinAStepAndSkipsConsumeWhatWasWritten) {
    CheckedConfig loaded(allocator, every_field_type_config());
    const NetworkConfig &c = loaded.config;
    const NetworkObjectDef &object = c.objects[0];
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        // back starts as 0xEE bytes, so a field that unpacking misses differs from the record
        // instead of matching by chance.
        std::vector<u8> record(object.data_size), back(object.data_size, 0xEE);
        std::vector<float> tolerances;
        // at is the byte offset in the record, moving on by each field's size in memory, which is
        // not its size on the wire. The loop that compares walks the offsets the same way.
        for (u32 f = 0, at = 0; f < object.field_count; ++f) {
            const NetworkTypeDef &t = c.types[object.fields[f]];
            tolerances.push_back(random_value(c, t, record.data() + at, rng));
            at += field_size(c, t);
        }
        u8 buffer[256];
        BitWriter w(buffer, sizeof(buffer));
        // Three bits in front put the record off the byte boundary, and the byte behind it is a
        // marker: it reads as 0xC3 only if exactly the bits that were packed have been consumed.
        w.write_bits(0x5, 3); // a partial byte before the record
        pack_fields(c, object, record.data(), w);
        w.write_bits(0xC3, 8); // and a byte after it
        ASSERT_FALSE(w.failed());

        BitReader r(buffer, w.size());
        r.read_bits(3);
        unpack_fields(c, object.fields, object.field_count, back.data(), r);
        EXPECT_EQ(r.read_bits(8), 0xC3u) << round;
        BitReader s(buffer, w.size());
        s.read_bits(3);
        EXPECT_TRUE(skip_fields(c, object.fields, object.field_count, s)) << round;
        EXPECT_EQ(s.read_bits(8), 0xC3u) << round;
        ASSERT_FALSE(r.failed());

        for (u32 f = 0, at = 0; f < object.field_count; ++f) {
            const NetworkTypeDef &t = c.types[object.fields[f]];
            EXPECT_TRUE(close_enough(c, t, record.data() + at, back.data() + at, tolerances[f]))
                << "round " << round << " field " << f;
            at += field_size(c, t);
        }
    }
}

// Knows a single object, id 77 of type 1, and leaves type alone for any other id.
struct IdTable final : GameObjectTypeTable {
    bool type_of(u32 id, u32 &type) const override {
        if (id != 77) return false;
        type = 1;
        return true;
    }
};

TEST_F(GameSessionCommonTest, KindSkippersStepOverWholeMessages) {
    ConfigLayout layout = every_field_type_config();
    // In a star an update does not carry its type, so the skipper has to get it from the object
    // table or the id map.
    layout.topology = NETWORK_TOPOLOGY_STAR;
    CheckedConfig loaded(allocator, layout);
    const NetworkConfig &c = loaded.config;
    const u32 type_bits = bit_length_of_index(c.objects.size());
    const NetworkObjectDef &object = c.objects[1];
    const u64 id_value = 0x1122334455667788ull;

    // create id 5 of type 1, then an update of it, then a marker byte.
    u8 buffer[128];
    BitWriter w(buffer, sizeof(buffer));
    // No kind byte is written in front of these messages; the skippers start right behind it.
    w.write_bits(1, type_bits);
    w.write_bits(5, 16);
    w.flush();
    w.write_u64(42);
    w.write_u16(3);
    // The record is read straight from id_value, so an object of type 1 must not need more than
    // these 8 bytes.
    pack_fields(c, object, &id_value, w);
    w.write_bits(5, 16);
    w.write_bits(1, object.field_count); // field 0 changed
    pack_parameter(c, c.types[object.fields[0]], &id_value, w);
    w.flush();
    w.write_bits(0x99, 8);
    const u32 size = w.size();

    CapturedLog log;
    {
        // Without the map the update's type is unknown.
        BitReader r(buffer, size);
        EXPECT_TRUE(skip_create_game_object(r, c, type_bits, nullptr));
        // Without the type neither the width of the field mask nor the sizes of the fields are
        // known, so the rest of the stream cannot be found and the skip has to fail.
        EXPECT_FALSE(skip_update_game_object(r, c, type_bits, nullptr, nullptr));
        EXPECT_TRUE(log.contains("[GameSessionCommon]     failed to skip message because type is unknown"));
    }
    GameObjectIdTypeMap map(allocator);
    BitReader r(buffer, size);
    // Passing the map makes the create record that id 5 has type 1. The update behind it depends
    // on that entry, so messages must be skipped in the order they arrived.
    EXPECT_TRUE(skip_create_game_object(r, c, type_bits, &map));
    EXPECT_TRUE(skip_update_game_object(r, c, type_bits, nullptr, &map));
    EXPECT_EQ(r.read_bits(8), 0x99u);
    EXPECT_FALSE(r.failed());

    // The object table is asked before the map.
    u8 update[16];
    BitWriter u(update, sizeof(update));
    u.write_bits(77, 16);
    // An empty mask still takes one bit per field, so its length also depends on the type. No map
    // is passed, which leaves the table as the only source for it.
    u.write_bits(0, object.field_count);
    u.flush();
    BitReader ur(update, u.size());
    IdTable table;
    EXPECT_TRUE(skip_update_game_object(ur, c, type_bits, &table, nullptr));
    EXPECT_EQ(ur.remaining(), 0u);

    // Migrate with data, destroy and a peer connection error, back to back.
    BitWriter m(buffer, sizeof(buffer));
    m.write_bits(5, 16);
    // The set bit says that data follows; the type, the 32-bit counter and the fields are on the
    // wire only because of it.
    m.write_bits(1, 1);
    m.flush();
    m.write_u64(7);
    m.write_u16(4);
    m.write_bits(1, type_bits);
    m.flush();
    m.write_u32(12);
    pack_fields(c, object, &id_value, m);
    m.write_bits(5, 16);
    m.write_u16(4);
    m.write_u64(9);
    BitReader mr(buffer, m.size());
    EXPECT_TRUE(skip_migrate_game_object(mr, c, type_bits));
    EXPECT_TRUE(skip_destroy_game_object(mr));
    EXPECT_TRUE(skip_peer_connection_error(mr));
    // The three messages have no separators, so ending exactly here means their lengths add up to
    // what was written.
    EXPECT_EQ(mr.remaining(), 0u);
}

TEST_F(GameSessionCommonTest, PeersMessagesSkipWholeOrFailWithALine) {
    u8 buffer[64];
    BitWriter w(buffer, sizeof(buffer));
    w.write_bits(0x1234, 16);
    w.write_bits(2, 6);
    w.flush();
    for (u32 i = 0; i < 2; ++i) {
        w.write_u64(100 + i);
        w.write_bits(i, 6);
        w.flush();
    }
    CapturedLog log;
    BitReader whole(buffer, w.size());
    EXPECT_TRUE(skip_peers(whole));
    EXPECT_EQ(whole.remaining(), 0u);
    // 22 header bits make 3 bytes and each peer takes 9, so the message is 21 bytes. Leaving off
    // the last one removes the index of the second peer, although the count still promises it.
    BitReader cut(buffer, w.size() - 1);
    EXPECT_FALSE(skip_peers(cut));
    EXPECT_TRUE(log.contains("[GameSessionCommon] Failed to skip peers message because it is broken"));
}

} // namespace
