/*
 * Checks how property blocks store, grow, compact and refuse values, mostly through a
 * DataComponentManager and in one test on a raw array given to property_block directly. The
 * fixture makes one instance before each test. The tests compare the block's header counters with
 * sizes worked out by hand, because those counters show whether bytes were reused, abandoned or
 * compacted. The last test hands prepared blocks to the registered spawn callback, first intact
 * and then damaged one word at a time.
 */
#include "application/entity/data_component.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/property_block.h"
#include "entity_test_fixture.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// The value points into `bytes` and copies nothing, so the string must outlive the call that reads
// it; a temporary in the same statement does.
PropertyValue bytes_value(u32 type, const std::string &bytes) {
    return {type, bytes.data(), bytes.size()};
}

const property_block::Header &header_of(const void *block) {
    return *static_cast<const property_block::Header *>(block);
}

class DataComponentTest : public EntityTest {
protected:
    void SetUp() override {
        data.allocate(256);
        instance = u32(data.create_instance(entities.create(this)));
    }
    const property_block::Header &header() { return header_of(data.blocks[instance]); }
    // Returns the stored size, padding included. The tests compare strings whose lengths are
    // multiples of 4, so no padding shows up in them.
    std::string value(u32 id) {
        const PropertyValue v = data.get(instance, id);
        return std::string(static_cast<const char *>(v.data), v.size);
    }

    DataComponentManager data{a, entities};
    u32 instance = 0;
};

TEST_F(DataComponentTest, ValuesStoreInlineOrAsRoundedByteStrings) {
    EXPECT_EQ(data.get(instance, 1).type, PropertyValue::NONE);
    const u8 flag = 1;
    const float number = 2.5f;
    ASSERT_TRUE(data.set(instance, 1, {PropertyValue::BOOL, &flag, 1}));
    EXPECT_EQ(header().capacity, 128u);
    ASSERT_TRUE(data.set(instance, 2, {PropertyValue::FLOAT, &number, 4}));
    ASSERT_TRUE(data.set(instance, 3, bytes_value(PropertyValue::STRING, std::string("abcd", 5))));
    EXPECT_EQ(header().count, 3u);
    EXPECT_EQ(header().header_used, 16u + 3 * 12);
    // The flag and the number sit inside their 12-byte entries; the data area holds just the
    // string, 5 bytes rounded up to 8.
    EXPECT_EQ(header().data_used, 8u);
    EXPECT_EQ(*static_cast<const float *>(data.get(instance, 2).data), 2.5f);
    const PropertyValue text = data.get(instance, 3);
    EXPECT_EQ(text.size, 8u); // 5 bytes take 8
    EXPECT_STREQ(static_cast<const char *>(text.data), "abcd");

    // Shorter byte strings are copied in place: text keeps its size, floats record the new one.
    ASSERT_TRUE(data.set(instance, 3, bytes_value(PropertyValue::STRING, std::string("x", 2))));
    EXPECT_EQ(data.get(instance, 3).size, 8u);
    ASSERT_TRUE(data.set(instance, 4, bytes_value(PropertyValue::FLOATS, std::string(16, 'f'))));
    ASSERT_TRUE(data.set(instance, 4, bytes_value(PropertyValue::FLOATS, std::string(12, 'g'))));
    EXPECT_EQ(data.get(instance, 4).size, 12u);
    EXPECT_EQ(header().data_used, 24u);
    // A string turned into a number abandons its bytes.
    ASSERT_TRUE(data.set(instance, 3, {PropertyValue::FLOAT, &number, 4}));
    EXPECT_EQ(data.get(instance, 3).type, PropertyValue::FLOAT);
    EXPECT_EQ(header().data_used, 24u);
}

TEST_F(DataComponentTest, RemovedBytesComeBackOnlyWhenTheBlockIsRebuilt) {
    ASSERT_TRUE(data.set(instance, 1, bytes_value(PropertyValue::FLOATS, std::string(20, 'a'))));
    ASSERT_TRUE(data.set(instance, 2, bytes_value(PropertyValue::FLOATS, std::string(20, 'b'))));
    // Storing NONE removes the entry: header_used falls from 40 to 28, while the 20 data bytes
    // stay counted in data_used.
    ASSERT_TRUE(data.set(instance, 1, {PropertyValue::NONE, nullptr, 0}));
    ASSERT_TRUE(data.set(instance, 1, {PropertyValue::NONE, nullptr, 0})); // absent: fine
    EXPECT_EQ(header().count, 1u);
    EXPECT_EQ(header().header_used, 28u);
    EXPECT_EQ(value(2), std::string(20, 'b'));
    ASSERT_TRUE(data.set(instance, 3, bytes_value(PropertyValue::FLOATS, std::string(20, 'c'))));
    EXPECT_EQ(header().data_used, 60u);
    // 128 - 60 - 40 leaves 28 bytes, too few for 12 + 40: the block doubles and compacts.
    ASSERT_TRUE(data.set(instance, 4, bytes_value(PropertyValue::FLOATS, std::string(40, 'd'))));
    EXPECT_EQ(header().capacity, 256u);
    EXPECT_EQ(header().count, 3u);
    // 20 + 20 + 40: the rebuild copied the live values and left out the 20 abandoned bytes;
    // otherwise this would be 100.
    EXPECT_EQ(header().data_used, 80u);
    EXPECT_EQ(value(2), std::string(20, 'b'));
    EXPECT_EQ(value(3), std::string(20, 'c'));
    EXPECT_EQ(value(4), std::string(40, 'd'));
}

TEST_F(DataComponentTest, AnExactlyFullBlockRefusesAndTheManagerDoublesIt) {
    // 16 + 12 header bytes and 100 data bytes fill 128.
    alignas(4) u8 block[128];
    property_block::init(block, 128);
    const std::string fill(100, 'x');
    ASSERT_TRUE(property_block::set(block, 1, bytes_value(PropertyValue::FLOATS, fill)));
    EXPECT_EQ(header_of(block).header_used + header_of(block).data_used, 128u);
    const float number = 1.0f;
    // Even an inline number needs a 12-byte entry, and no byte is left. The block-level call works
    // in the caller's fixed array, so it can just refuse; the manager, given the same two values
    // below, replaces its block with a larger one.
    EXPECT_FALSE(property_block::set(block, 2, {PropertyValue::FLOAT, &number, 4}));

    ASSERT_TRUE(data.set(instance, 1, bytes_value(PropertyValue::FLOATS, fill)));
    ASSERT_TRUE(data.set(instance, 2, {PropertyValue::FLOAT, &number, 4}));
    EXPECT_EQ(header().capacity, 256u);
}

TEST_F(DataComponentTest, AValueNoBlockCanAddressIsRefused) {
    CapturedLog log;
    EXPECT_FALSE(data.set(instance, 1, bytes_value(PropertyValue::FLOATS, std::string(70000, 'z'))));
    EXPECT_THAT(log.text, HasSubstr("DataComponent"));
    // The refused value must leave the instance usable. 16 + 12 + 60000 = 60028 bytes, and
    // doubling from 128 first covers that at 65536.
    ASSERT_TRUE(data.set(instance, 2, bytes_value(PropertyValue::FLOATS, std::string(60000, 'y'))));
    EXPECT_EQ(header().capacity, 65536u);
    EXPECT_EQ(value(2), std::string(60000, 'y'));
}

TEST_F(DataComponentTest, SpawnedBlocksAreCopiedAfterTheirChecks) {
    EntitySpawner spawner(a, entities);
    data.register_types(spawner);
    const ComponentSpawnCallbacks &spawn = spawner.types[IdString32("data").id()];
    alignas(4) u8 blocks[256];
    property_block::init(blocks, 128);
    property_block::init(blocks + 128, 128);
    const std::string text("door");
    property_block::set(blocks + 128, 9, {PropertyValue::STRING, text.c_str(), 5});
    const Entity spawned[2] = {entities.create(this), entities.create(this)};
    const u32 indices[2] = {0, 1};
    // The blocks lie back to back: the first entity takes bytes 0 to 127, the second bytes 128 to
    // 255.
    spawn.spawn(spawn.context, spawned, 2, indices, blocks, sizeof blocks);
    const u32 second = data.lookup(spawned[1], data.last_id);
    ASSERT_NE(second, 0u);
    EXPECT_STREQ(static_cast<const char *>(data.get(second, 9).data), "door");

    // Each case overwrites one 32-bit word at `offset`. In the second block the first entry starts
    // at 128 + 16 = 144, with its type at 148 and its location at 152. The location 0x00080000 |
    // 124 means 8 bytes at offset 124, ending at 132 in a block of 128. The first block has no
    // entries, so its used header must be 16 and 40 contradicts the count.
    struct Case {
        const char *what;
        u32 offset, value;
    } cases[] = {
        {"capacity past the data", 0, 512},
        {"capacity under a header", 0, 8},
        {"header used not 16 + 12 x count", 12, 40},
        {"a byte string past the block", 128 + 16 + 4 + 4, 0x00080000u | 124},
        {"an unknown type", 128 + 16 + 4, 9},
    };
    for (const Case &c : cases) {
        alignas(4) u8 damaged[256];
        memcpy(damaged, blocks, sizeof damaged);
        memcpy(damaged + c.offset, &c.value, 4);
        CrashCapture crash;
        crash.exit_code_of([&] { spawn.spawn(spawn.context, spawned, 2, indices, damaged, sizeof damaged); });
        EXPECT_EQ(crash.reports.size(), 1u) << c.what;
    }
}

} // namespace
