// The bundle check answers what the bundle reader would end the process on, and passes what it
// reads: a table of files built from one good bundle.
#include "foundation/config/global_allocators.h"
#include "foundation/resource/bundle.h"
#include "foundation/resource/bundle_check.h"
#include "support/bundle_writer.h"
#include "support/one_file_system.h"

#include <gtest/gtest.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

namespace {

class BundleCheckTest : public WithGlobalAllocators {};

// Noise hardly compresses and 70000 bytes exceed one 65536-byte segment, so the stream has
// segments 0 and 1. The expected "segment 2 is missing" below relies on this.
BundleFixture two_resources() {
    BundleFixture b;
    b.entries = {{1, 10}, {2, 20}};
    b.records = {{1, 10, 0, {{0, "first"}, {1, "variant"}}}, {2, 20, 0, {{0, noise(70000)}}}};
    return b;
}

} // namespace

TEST_F(BundleCheckTest, DamagedFilesAreAnsweredAndGoodOnesPass) {
    const std::string good = two_resources().file();
    BundleFixture big_table = two_resources();
    std::string table = big_table.table();
    // The entry count is the first field of the table. The replacement has the same length, so
    // `table.size()` still gives the offset of the first record.
    table.replace(0, 4, u32_bytes(100000)); // more entries than the stream holds
    const std::string version = u32_bytes(big_table.version);
    std::string long_record = two_resources().content();
    // A record starts with type and name (8 bytes each), variant count and stream offset (4 each),
    // which makes 24. The variant then has 4 bytes of property flags before its size.
    const size_t size_at = table.size() + 24 + 4; // the first variant's size
    long_record.replace(size_at, 4, u32_bytes(0x7FFFFFFF));
    std::string bad_segment = good;
    // Version (4), stream length (8) and segment size (4) take up 16 bytes, so this is the
    // segment's first byte. XOR with a nonzero value is certain to change it.
    bad_segment[16] = char(bad_segment[16] ^ 0x55); // inside the first deflated segment
    struct Case {
        const char *what;
        std::string file;
        const char *problem; // null: passes
    };
    // In the case with a stated length of 200000, `substr(12)` keeps the segments but drops
    // version and length. That length needs four segments of 65536 bytes, and the first one not
    // there is number 2.
    const Case cases[] = {
        {"a good bundle", good, nullptr},
        {"an empty file", "", "the file ends 4 bytes short"},
        {"only the version", version, "the file ends 8 bytes short"},
        {"the stream cut short", good.substr(0, good.size() - 100), "the file ends"},
        {"a damaged segment", bad_segment, "segment 0 does not decode"},
        {"bytes after the last segment", good + "xy", "segment 2 is missing"},
        {"a stated length past the segments", version + u64_bytes(200000) + good.substr(12),
         "segment 2 is missing"},
        {"a table past the stream", version + compressed_stream(table), "a table of 100000 entries"},
        {"a record's data past the stream", version + compressed_stream(long_record),
         "bytes of data run past"},
    };
    for (const Case &c : cases) {
        OneFileSystem fs(reinterpret_cast<const u8 *>(c.file.data()), u32(c.file.size()));
        char problem[200];
        const bool ok = check_bundle(fs, "b", memory_globals::default_allocator(), problem, sizeof problem);
        EXPECT_EQ(ok, c.problem == nullptr) << c.what << ": " << problem;
        // A substring is enough, so a case can name just the stable part of a message, as "the
        // file ends" does.
        if (c.problem)
            EXPECT_NE(std::string(problem).find(c.problem), std::string::npos) << c.what << ": " << problem;
    }

    // What passes, the reader reads to its end.
    OneFileSystem fs(reinterpret_cast<const u8 *>(good.data()), u32(good.size()));
    Bundle bundle(&fs, "b", "s", 1);
    Array<ResourceId> resources(memory_globals::default_allocator()),
        common(memory_globals::default_allocator());
    HashSet<ResourceId, ResourceIdHash> withheld(memory_globals::default_allocator());
    bundle.read_contents(resources, common, withheld);
    ASSERT_EQ(resources.size(), 2u);
    // Finding the second resource makes the reader pass over the first record with its two
    // variants.
    EXPECT_FALSE(bundle.find_resource(resources[1].type, resources[1].name).empty);
}
