/*
 * Checks how the mouse cursor and blend set loaders read compiled data and refuse data that does
 * not add up. `words` builds the bytes, `load` wraps them in an archive and calls either loader,
 * and what a successful load returns is handed to `unload`. The allocator must hold no blocks at
 * the end, also where a load stopped with a crash report.
 */
#include "engine/renderer/blend_set.h"
#include "engine/renderer/mouse_cursor.h"

#include "support/archive_over.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

// Copies each value in the machine's own byte order, then adds bytes counting 0, 1, 2 and so on,
// starting again at 0 after 255.
std::vector<u8> words(std::initializer_list<u32> values, u32 extra_bytes = 0) {
    std::vector<u8> out;
    for (u32 v : values) {
        const u8 *p = reinterpret_cast<const u8 *>(&v);
        out.insert(out.end(), p, p + 4);
    }
    for (u32 i = 0; i < extra_bytes; ++i)
        out.push_back(u8(i));
    return out;
}

template <typename Load>
void *load(Load function, const std::vector<u8> &bytes, Allocator &a, IdString64 name) {
    // The archive ends with this call, so what the loader returns must not depend on it.
    InputArchive archive = archive_over(a, bytes.data(), bytes.size());
    return function(nullptr, &name, archive, a, nullptr);
}

TEST(MouseCursorResource, ReadsItsPixelsAndWarnsWhereTheDisplayMakesNoCursor) {
    TestAllocator a;
    CapturedLog log;
    const IdString64 name("cursors/hand");
    // Five header words: width, height, the two hot spot values and the number of pixel bytes,
    // here 32 x 32 x 4 = 4096.
    auto *c = static_cast<MouseCursor *>(
        load(mouse_cursor_resource::load, words({32, 32, 5, 7, 4096}, 4096), a, name));
    EXPECT_EQ(c->width, 32u);
    EXPECT_EQ(c->height, 32u);
    EXPECT_EQ(c->hot_spot_x, 5u);
    EXPECT_EQ(c->hot_spot_y, 7u);
    ASSERT_EQ(c->pixels.size(), 4096u);
    EXPECT_EQ(c->pixels[4095], u8(4095));
    EXPECT_EQ(c->cursor, nullptr) << "no display in this test";
    EXPECT_TRUE(log.contains(std::string("No native cursor for `") + name.to_string() + "`")) << log.text;
    mouse_cursor_resource::unload(nullptr, c, a, nullptr);
    mouse_cursor_resource::unload(nullptr, nullptr, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());
}

TEST(MouseCursorResource, TooFewPixelsOrTooMuchImageIsFatal) {
    // In order: one byte under 32 x 32 x 4; a size whose 2^32 pixels become 0 in 32 bits and would
    // then agree with a byte count of 0; 16 bytes promised with 15 there; three header words out
    // of five.
    const std::pair<std::vector<u8>, const char *> cases[] = {
        {words({32, 32, 0, 0, 4095}, 4095), "has fewer pixel bytes than its size needs"},
        {words({0x10000, 0x10000, 0, 0, 0}), "is too large"},
        {words({2, 2, 0, 0, 16}, 15), "has more pixel bytes than data"},
        {words({2, 2, 0}), "ends inside its header"},
    };
    for (const auto &c : cases) {
        const std::vector<u8> &bytes = c.first;
        const char *fault = c.second;
        SCOPED_TRACE(fault);
        TestAllocator a;
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { load(mouse_cursor_resource::load, bytes, a, IdString64("c")); }),
                  EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr(std::string("Corrupt resource: the compiled `mouse_cursor` data of `") +
                              IdString64("c").to_string() + "` " + fault));
        EXPECT_TRUE(a.blocks.empty());
    }
}

TEST(BlendSetResource, ReadsItsEntriesAndRefusesACountPastTheData) {
    TestAllocator a;
    auto *empty = static_cast<BlendSet *>(load(blend_set_resource::load, words({0}), a, IdString64("b")));
    EXPECT_TRUE(empty->entries.empty());
    auto *two = static_cast<BlendSet *>(load(blend_set_resource::load, words({2, 7, 9}), a, IdString64("b")));
    ASSERT_EQ(two->entries.size(), 2u);
    EXPECT_EQ(two->entries[1], 9u);
    for (BlendSet *set : {empty, two, static_cast<BlendSet *>(nullptr)})
        blend_set_resource::unload(nullptr, set, a, nullptr);
    EXPECT_TRUE(a.blocks.empty());

    // In order: a count of 3 with two entries; a count whose byte size, 0x40000001 x 4, wraps to 4
    // in 32 bits and would then fit the one entry there; two bytes, too short for the count
    // itself.
    for (const std::vector<u8> &bytes : {words({3, 1, 2}), words({0x40000001, 1}), std::vector<u8>{1, 0}}) {
        CrashCapture crash;
        EXPECT_EQ(crash.exit_code_of([&] { load(blend_set_resource::load, bytes, a, IdString64("b")); }),
                  EXIT_CODE_CRASH);
        ASSERT_EQ(crash.reports.size(), 1u);
        EXPECT_THAT(crash.reports[0].message,
                    HasSubstr("Corrupt resource: the compiled `blend_set` data of `"));
    }
    EXPECT_TRUE(a.blocks.empty());
}

} // namespace
