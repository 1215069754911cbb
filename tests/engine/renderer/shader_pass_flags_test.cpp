/*
 * Checks how a configured list of names becomes pass flag bits, and how those bits, sort modes and
 * 64-bit sort keys end up in the passes of a shader. The flag table lives in the render globals,
 * which the fixture brings up around each test, so flags are loaded before passes are resolved.
 * The slot found for a layer configuration then indexes the result arrays of a pass.
 */
#include "engine/renderer/device/shader_pass_record.h"
#include "engine/renderer/layer_manager.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "render_config_text.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <cstring>

namespace tarrowen::test {
namespace {

class ShaderPassFlagsTest : public WithRenderConfig {
protected:
    // The allocator is a member, so it exists before this body runs and outlives the shutdown in
    // the destructor.
    ShaderPassFlagsTest() { render_globals::init(allocator); }
    ~ShaderPassFlagsTest() override { render_globals::shutdown(); }
    ShaderPassFlags &flags() { return render_globals::shader_pass_flags(); }

    TestAllocator allocator;
};

TEST_F(ShaderPassFlagsTest, TheListGivesBitsAndAnUnknownNameIsFatal) {
    ConfigText config("f = [\"a\", \"b\"], empty = []");
    flags().load(config["f"]);
    // The bit follows the position in the list: index 0 gives 1 << 0 = 1, index 1 gives 1 << 1 =
    // 2.
    EXPECT_EQ(flags().mask(IdString32("a")), 1u);
    EXPECT_EQ(flags().mask(IdString32("b")), 2u);
    flags().load(config["missing"]);
    EXPECT_EQ(flags().flags.size(), 2u) << "nil leaves the list";

    // Unlike nil, an empty list replaces the old one, so "a" is unknown from here on and looking
    // it up is fatal.
    flags().load(config["empty"]);
    EXPECT_TRUE(flags().flags.empty());
    CrashCapture crash;
    crash.exit_code_of([&] { flags().flag(IdString32("a")); });
    ASSERT_EQ(crash.reports.size(), 1u);
    const std::string report = crash.reports[0].message + crash.reports[0].details;
    EXPECT_NE(report.find(std::string("Trying to lookup unknown shader pass flag ") +
                          IdString32("a").to_string() + "!"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("runtime/engine/renderer/shader_pass_flags:63"), std::string::npos) << report;

    std::string many = "f = [";
    for (u32 i = 0; i < 65; ++i)
        many += "\"f" + std::to_string(i) + "\", ";
    ConfigText too_many(many + "]");
    CrashCapture second;
    second.exit_code_of([&] { flags().load(too_many["f"]); });
    ASSERT_EQ(second.reports.size(), 1u);
    EXPECT_NE(second.reports[0].message.find("\"shader_pass_flags\" lists 65 names"), std::string::npos)
        << second.reports[0].message;
}

TEST_F(ShaderPassFlagsTest, ThePearsonTableIsThePublishedPermutation) {
    std::vector<u8> sorted(PEARSON_TABLE, PEARSON_TABLE + 256);
    std::sort(sorted.begin(), sorted.end());
    // After sorting, entry i can equal i throughout only if each byte value occurs exactly once.
    for (u32 i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[i], i);
    const u8 first[16] = {98, 6, 85, 150, 36, 23, 112, 164, 135, 207, 169, 5, 26, 64, 165, 219};
    const u8 last[14] = {224, 71, 122, 142, 42, 160, 104, 48, 247, 103, 15, 11, 138, 239};
    EXPECT_EQ(memcmp(PEARSON_TABLE, first, 16), 0);
    EXPECT_EQ(memcmp(PEARSON_TABLE + 242, last, 14), 0);
    const u8 one = 0;
    EXPECT_EQ(pearson_hash8(&one, 1), 98);
}

TEST_F(ShaderPassFlagsTest, PassesGetKeysAndMasksPerLayerConfiguration) {
    ConfigText config(
        "f = [\"a\", \"b\"], layer_configs = { full = [{ name = \"opaque\", sort = \"BACK_FRONT\" },"
        " { name = \"glow\" }], partial = [{ name = \"glow\" }] }");
    flags().load(config["f"]);
    LayerManager layers(allocator);
    layers.load(config["layer_configs"]);
    const u32 full = layers.find(IdString32("full"))->slot,
              partial = layers.find(IdString32("partial"))->slot;

    ShaderPassRecord passes[4];
    memset(passes, 0, sizeof(passes));
    passes[0].sort_last = 1;                     // no layer
    passes[1].layer = IdString32("opaque").id(); // a layer only "full" has
    passes[1].flag = IdString32("b").id();
    passes[3].layer = IdString32("glow").id();
    ShaderRecord shader = {{RenderResource::SHADER, 0}, 4, 0, passes};
    shader_helper::resolve_pass_flags(shader, layers);

    auto hash = [](const ShaderPassRecord &p) {
        const u32 ids[2] = {p.layer, p.flag};
        // Both ids are hashed together as eight bytes, and the result fills bits 3 to 10, above
        // the three bits of the pass index.
        return u64(pearson_hash8(ids, 8)) << 3;
    };
    for (u32 s : {full, partial}) {
        EXPECT_EQ(passes[0].layer_sort[s], 2u);
        EXPECT_EQ(passes[0].draw_sort_key[s], hash(passes[0]) | u64(1) << 27);
        EXPECT_EQ(passes[0].flag_mask[s], 0u);
    }
    // Pass 1 keeps index 1 in the low bits, and "opaque" as the first layer of "full" puts a 1 at
    // bit 55.
    EXPECT_EQ(passes[1].draw_sort_key[full], 1 | hash(passes[1]) | u64(1) << 55);
    EXPECT_EQ(passes[1].layer_sort[full], 1u);
    EXPECT_EQ(passes[1].flag_mask[full], 2u);
    EXPECT_EQ(passes[1].draw_sort_key[partial], 0u);
    EXPECT_EQ(passes[1].layer_sort[partial], 0u);
    EXPECT_EQ(passes[1].flag_mask[partial], 0u);
    EXPECT_EQ(passes[3].draw_sort_key[full] & 7, 3u);
    // "glow" is second in "full" but first in "partial", so the same pass carries 2 in one key and
    // 1 in the other.
    EXPECT_EQ(passes[3].draw_sort_key[full] >> 55, 2u);
    EXPECT_EQ(passes[3].draw_sort_key[partial] >> 55, 1u);

    // With ordered passes the index 3 moves from bits 0 to 2 up to bits 52 to 54, where it
    // outweighs the hash when keys are compared.
    shader.ordered_passes = 1;
    shader_helper::resolve_pass_flags(shader, layers);
    EXPECT_EQ(passes[3].draw_sort_key[full] & 7, 0u);
    EXPECT_EQ(passes[3].draw_sort_key[full] >> 52 & 7, 3u);
}

} // namespace
} // namespace tarrowen::test
