/*
 * Checks that loading a compiled render configuration accepts sound blocks and refuses damaged
 * ones with a message that says what is wrong. The fixture compiles a sample text into words and
 * keeps them as bytes; a test copies those bytes, overwrites chosen words with `put` and passes
 * the copy to `load`, which turns a fatal exit into a string. Offsets to damage are worked out
 * from the intact words, so they follow the sample text when it changes. The last test builds its
 * blocks by hand to find the nesting limit.
 */
#include "application/rendering/render_config_resource.h"
#include "engine/renderer/render_config_text.h"
#include "foundation/utility/error_handler.h"
#include "support/archive_over.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <functional>
#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using testing::HasSubstr;

// The sample game's render configuration, with a viewport's own resources behind a static branch,
// compiled as the data writer compiles it.
const char *const SAMPLE_CONFIG = R"(
compatible_with = "sample"
shader_libraries = ["shaders/lines"]
global_resources = [
    { name = "output" type = "render_target" width = 320 height = 240 format = "R8G8B8A8"
      clear_color = [1, 0.55, 0.75, 0.95] }
]
layer_configs = {
    scene = [
        { name = "clear" render_targets = "output" clear_flags = "SURFACE" }
        { name = "ground" render_targets = "output" }
        { name = "objects" render_targets = "output" }
        { name = "lines" render_targets = "output" }
    ]
}
viewports = { default = { layer_config = "scene" output_rt = "output" resources = [
    { type = "static_branch" platforms = ["win"] pass = [
        { name = "half" type = "render_target" depends_on = "output" w_scale = 0.5 h_scale = 0.5 } ] } ] } }
)";

// `config` holds the compiled words and `bytes` the same data for cutting and patching. Tests
// damage copies, so `word` and `member` keep describing the intact block.
class RenderConfigResourceTest : public WithRenderConfig {
protected:
    RenderConfigResourceTest() : config(SAMPLE_CONFIG) {
        bytes.resize(4 * config.words.size());
        memcpy(bytes.data(), config.words.data(), bytes.size());
    }
    u32 word(u32 index) const { return config.words[index]; }
    // The offset of the root object's member `key`: {key text, type, value word}.
    u32 member(const char *key) const {
        for (u32 i = 0, n = word(2); i < n; ++i)
            if (strcmp(reinterpret_cast<const char *>(bytes.data()) + word(3 + 3 * i), key) == 0)
                return 12 + 12 * i;
        ADD_FAILURE() << key;
        return 0;
    }
    // A write that would pass the end is dropped, so no patch can grow or overrun the copy.
    static void put(std::vector<u8> &b, u32 at, u32 value) {
        if (at + 4 <= b.size()) memcpy(b.data() + at, &value, 4);
    }
    // What the resource's load makes of the bytes: "" when it accepts them, else its fatal message.
    std::string load(const std::vector<u8> &data) {
        // The archive has an allocator of its own, so `a` sees just the blocks of the load itself
        // and must be empty afterwards on both paths.
        TestAllocator archive_allocator, a;
        ArchiveOver over(archive_allocator, data);
        CrashCapture crash;
        std::string problem;
        try {
            a.deallocate(render_config_resource::load(nullptr, &name, over.archive, a, nullptr));
        } catch (const ProcessExit &) {
            // One test refuses many blocks in a row, so the error handler is reset before the next
            // load can fail.
            error_handler::reset_for_tests();
            problem = crash.reports.empty() ? "no report" : crash.reports[0].message;
        }
        EXPECT_TRUE(a.blocks.empty()) << "the refused block is freed";
        return problem;
    }

    const IdString64 name{"render"};
    ConfigText config;
    std::vector<u8> bytes;
};

TEST_F(RenderConfigResourceTest, TheSampleConfigurationLoadsAndEveryCopyCutShortIsRefusedByName) {
    ASSERT_EQ(word(0), u32(ConstConfigItem::OBJECT));
    EXPECT_EQ(load(bytes), "");
    std::vector<u8> no_members = bytes;
    put(no_members, 8, 0xFFFFFFFF); // the reader takes a negative member count as none
    EXPECT_EQ(load(no_members), "");
    // Cuts fall on word boundaries, from the empty block up to one word short of the whole.
    for (size_t size = 0; size < bytes.size(); size += 4) {
        const std::string problem = load(std::vector<u8>(bytes.begin(), bytes.begin() + size));
        EXPECT_THAT(problem, HasSubstr(std::string("render_config `") + name.to_string() + "` is damaged"))
            << size;
        EXPECT_THAT(problem, HasSubstr("(" + std::to_string(size) + " bytes)"));
    }
}

TEST_F(RenderConfigResourceTest, DamagedCopiesAreRefusedWithWhatIsWrong) {
    // These are byte offsets of member records: +4 is the type and +8 the value. Dividing by 4 and
    // adding 2 gives the word index of the value, which for an array or object is the byte offset
    // of its record.
    const u32 libraries = member("shader_libraries"), viewports = member("viewports");
    const u32 size = u32(bytes.size());
    const struct Case {
        const char *what;
        std::function<void(std::vector<u8> &)> damage;
        const char *problem;
    } cases[] = {
        {"a root of no known type", [](std::vector<u8> &b) { put(b, 0, 9); }, "a value has an unknown type"},
        {"a member count past the end", [](std::vector<u8> &b) { put(b, 8, 0x10000); },
         "a record passes the end of the block"},
        {"a key outside the block", [&](std::vector<u8> &b) { put(b, 12, size + 64); },
         "a text lies outside the block"},
        {"a key in the root's head", [](std::vector<u8> &b) { put(b, 12, 4); },
         "a text lies outside the block"},
        {"a member of no known type", [&](std::vector<u8> &b) { put(b, libraries + 4, 7); },
         "a value has an unknown type"},
        {"an array of no known element type",
         [&](std::vector<u8> &b) { put(b, word(libraries / 4 + 2), 12); },
         "an array has an unknown element type"},
        {"an array count past the end",
         [&](std::vector<u8> &b) { put(b, word(libraries / 4 + 2) + 4, size); },
         "a record passes the end of the block"},
        {"an object that holds itself", [&](std::vector<u8> &b) { put(b, viewports + 8, 8); },
         "a record overlaps or precedes an earlier one"},
        {"two members sharing one object",
         [&](std::vector<u8> &b) {
             // The libraries member turns from an array into an object and takes over the offset
             // of the viewports object, so two members lead to one record.
             put(b, libraries + 4, ConstConfigItem::OBJECT);
             put(b, libraries + 8, word(viewports / 4 + 2));
         },
         "a record overlaps or precedes an earlier one"},
        {"a text without its end",
         [&](std::vector<u8> &b) {
             // The four letters land at the old end, offset `size`, with no zero byte after them,
             // and the member is then pointed there as a string.
             b.insert(b.end(), {'a', 'b', 'c', 'd'});
             put(b, libraries + 4, ConstConfigItem::STRING);
             put(b, libraries + 8, size);
         },
         "a text is not terminated inside the block"},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one damage from hiding the next.
        std::vector<u8> damaged = bytes;
        c.damage(damaged);
        EXPECT_THAT(load(damaged), HasSubstr(c.problem)) << c.what;
    }
}

// The deepest text the settings parser takes loads; a block that nests further (only a damaged or
// hostile one can) is refused before any reader recurses into it.
TEST_F(RenderConfigResourceTest, NestingStopsWhereTheSettingsTextStops) {
    // The 256 arrays sit inside the root object, which makes 257 containers, the same depth as
    // `chain(257)` below.
    const ConfigText deepest("a = " + std::string(256, '[') + std::string(256, ']'));
    std::vector<u8> text(4 * deepest.words.size());
    memcpy(text.data(), deepest.words.data(), text.size());
    EXPECT_EQ(load(text), "");

    // A root array holding an array holding an array ..., `count` arrays in all.
    const auto chain = [](u32 count) {
        // The root takes 8 bytes and each array 12: element type, count and one element. For a
        // count of 2 the block is 32 bytes, with arrays at 8 and 20, and the first one's element
        // at byte 16 holds 20.
        std::vector<u8> b(8 + 12 * count, 0);
        put(b, 0, ConstConfigItem::ARRAY);
        put(b, 4, 8);
        // The last array is left all zero, so its count is 0 and the chain ends there.
        for (u32 i = 0; i + 1 < count; ++i) {
            put(b, 8 + 12 * i, ConstConfigItem::ARRAY);
            put(b, 12 + 12 * i, 1);
            put(b, 16 + 12 * i, 8 + 12 * (i + 1));
        }
        return b;
    };
    EXPECT_EQ(load(chain(257)), "");
    EXPECT_THAT(load(chain(258)), HasSubstr("containers nest too deep"));
}

} // namespace
} // namespace tarrowen::test
