/*
 * Feeds Lua resource data with matching and mismatching length words to the loader. A load must
 * either return the bytes unchanged or return null, log the damage under the resource's name and
 * leave no memory allocated.
 */
#include "application/script/lua_resource.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/id_string.h"
#include "support/archive_over.h"
#include "support/captured_log.h"
#include "support/test_allocator.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

// Puts a 12-byte header before the chunk: the length word, then eight zero bytes. The length is a
// separate argument so that it can disagree with the chunk.
std::string resource(u32 length_word, const std::string &chunk) {
    std::string bytes(12, 0);
    memcpy(bytes.data(), &length_word, 4);
    return bytes + chunk;
}

} // namespace

// The length word must fit the data: anything else is refused before Lua could read past it.
TEST(LuaResource, TheChunkLengthMustFitTheData) {
    // "return 1" has 8 bytes, so 8 fits, 6 leaves two bytes over and 9 asks for one too many.
    // 0xFFFFFFFF plus the 12 header bytes would wrap to 11 in 32 bits and look small.
    struct Case {
        const char *what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"exact", resource(8, "return 1"), true},
        {"trailing bytes", resource(6, "return 1"), true},
        {"empty chunk", resource(0, ""), true},
        {"one byte more", resource(9, "return 1"), false},
        {"huge word", resource(0xFFFFFFFF, "return 1"), false},
        {"short header", std::string("\x00\x00\x00\x00\x00", 5), false},
        {"empty", "", false},
    };
    for (const Case &c : cases) {
        test::CapturedLog log;
        test::TestAllocator a;
        {
            InputArchive archive = test::archive_over(a, c.bytes.data(), c.bytes.size());
            const IdString64 name("scripts/boot");
            void *data = lua_resource::load(nullptr, &name, archive, a, nullptr);
            EXPECT_EQ(data != nullptr, c.loads) << c.what;
            if (data) {
                // The header is part of the returned block, which the caller must free.
                EXPECT_EQ(memcmp(data, c.bytes.data(), c.bytes.size()), 0) << c.what;
                a.deallocate(data);
            } else {
                const std::string shown = name.to_string();
                EXPECT_TRUE(log.contains("Lua resource `" + shown + "` is damaged")) << c.what << log.text;
            }
        }
        // Checked outside the inner block, after the archive is destroyed.
        EXPECT_TRUE(a.blocks.empty()) << c.what;
    }
}
