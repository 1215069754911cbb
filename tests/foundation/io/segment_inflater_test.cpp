#include "foundation/io/segment_inflater.h"

#include "game_data/compressed_stream_writer.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;

// Every stream is judged as zlib's streaming inflate judges it: the fast decoder may only take the
// streams zlib takes, and a rejected stream carries zlib's own result.
TEST(SegmentInflater, ResultsAreZlibsOnEveryKindOfStream) {
    std::string block(SEGMENT_SIZE, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * i) % 253);
    const std::string good = zlib_compress(block);
    std::string bad_checksum = good;
    bad_checksum.back() ^= 1;
    // The header with FDICT set and its check bits made right again.
    std::string preset_dictionary = good;
    u8 flags = u8((u8(good[1]) & 0xE0) | 0x20);
    flags = u8(flags + (31 - (u8(good[0]) * 256 + flags) % 31) % 31);
    preset_dictionary[1] = char(flags);
    struct Case {
        const char *what;
        std::string stream;
        int result;
        bool uses_zlib; // the fast decoder must hand the stream to zlib
    };
    const Case cases[] = {
        {"a whole segment", good, Z_STREAM_END, false},
        {"raw bytes in stored blocks", zlib_compress(noise(SEGMENT_SIZE), 0), Z_STREAM_END, false},
        {"bytes behind the stream's end", good + "tail", Z_STREAM_END, false},
        {"a checksum that does not match", bad_checksum, Z_DATA_ERROR, true},
        {"a stream cut short", good.substr(0, good.size() / 2), Z_OK, true},
        {"a stream one byte short of its checksum", good.substr(0, good.size() - 1), Z_OK, true},
        {"a stream that yields less", zlib_compress("short"), Z_DATA_ERROR, true},
        {"a stream that yields more", zlib_compress(block + "x"), Z_OK, true},
        {"a preset dictionary", preset_dictionary, Z_NEED_DICT, true},
        {"not zlib data", "\x78\x9c garbage", Z_DATA_ERROR, true},
        {"nothing", "", Z_BUF_ERROR, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestAllocator a;
        std::vector<u8> out(SEGMENT_SIZE);
        {
            SegmentInflater inflater(a);
            EXPECT_EQ(inflater.inflate(reinterpret_cast<const u8 *>(c.stream.data()), u32(c.stream.size()),
                                       out.data()),
                      c.result);
        }
        if (c.result == Z_STREAM_END) {
            EXPECT_EQ(std::string(out.begin(), out.end()),
                      c.stream == good || c.stream == good + "tail" ? block : noise(SEGMENT_SIZE));
        }
        // zlib's state comes from the given allocator and goes back to it.
        EXPECT_EQ(a.allocations > 0, c.uses_zlib);
        EXPECT_TRUE(a.blocks.empty());
    }
}
