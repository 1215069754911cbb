/*
 * Checks the bones resource from both sides: validate must accept whole data and refuse each kind
 * of damage, and the accessors must read back what write_bones wrote. The load tests then pass the
 * same sort of data through an archive, where damage ends in a crash report that names the
 * resource instead of a returned block.
 */
#include "engine/animation/bones_resource.h"

#include "foundation/config/global_allocators.h"
#include "game_data/animation_clip_writer.h"
#include "support/archive_over.h"
#include "game_data/bones_writer.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

TEST(BonesResource, ChecksItsTablesAndNamesAgainstTheData) {
    const std::vector<u8> good = write_bones({{"root", "spine", "head"}, {3, 1}});
    std::vector<u8> lod_past = good;
    // Byte 20 is the first LOD count: 8 bytes of header, then three name ids of 4 bytes each. It
    // goes from 3 to 4.
    lod_past[8 + 12] = 4; // the first LOD names four of three bones
    std::vector<u8> counts_past = good;
    // The bone count comes first, and 200 ids of 4 bytes would need 800 bytes, far more than the
    // block has.
    counts_past[0] = 200;
    const struct {
        const char *what;
        std::vector<u8> data;
        bool valid;
    } cases[] = {
        {"a skeleton", good, true},
        {"no bones", write_bones({}), true},
        {"a last name without its terminator", std::vector<u8>(good.begin(), good.end() - 1), false},
        {"a LOD of more bones than there are", lod_past, false},
        {"name ids past the end", counts_past, false},
        {"no header", {1, 0, 0}, false},
    };
    for (const auto &c : cases) {
        ClipBlock block(c.data);
        EXPECT_EQ(bones_resource::validate(block.data, block.size), c.valid) << c.what;
    }
    ClipBlock block(good);
    EXPECT_EQ(bones_resource::bone_count(block.data), 3u);
    EXPECT_EQ(bones_resource::bone_names(block.data)[1], IdString32("spine").id());
    EXPECT_EQ(bones_resource::lod_bone_counts(block.data)[1], 1u);
}

class BonesResourceLoad : public WithGlobalAllocators {};

TEST_F(BonesResourceLoad, LoadsValidDataAndRefusesDamagedDataByName) {
    TestAllocator archive_allocator, a;
    const IdString64 name("units/hero/hero");
    {
        ArchiveOver over(archive_allocator, write_bones({{"root"}, {1}}));
        void *bones = bones_resource::load(nullptr, &name, over.archive, a, nullptr);
        EXPECT_EQ(bones_resource::bone_count(bones), 1u);
        // The caller owns the loaded block and gives it back to the allocator it passed in.
        // Otherwise the check for leftover blocks at the end would fail.
        a.deallocate(bones);
    }
    std::vector<u8> damaged = write_bones({{"root"}, {1}});
    // Losing the last byte cuts the terminator of "root", one of the kinds of damage validate
    // refuses.
    damaged.pop_back();
    ArchiveOver over(archive_allocator, damaged);
    CrashCapture crash;
    EXPECT_EQ(crash.exit_code_of([&] { bones_resource::load(nullptr, &name, over.archive, a, nullptr); }),
              EXIT_CODE_CRASH);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message,
                HasSubstr(std::string("bones `") + name.to_string() + "` is damaged"));
    // The refused load must not leave a block behind when it crashes.
    EXPECT_TRUE(a.blocks.empty());
}

} // namespace
} // namespace tarrowen::test
