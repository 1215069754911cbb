#include "foundation/utility/encoding.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::encoding;

namespace {

std::string encode_units(std::vector<u16> units) {
    units.push_back(0);
    std::string out(utf8_encoded_size(units.data()), '\xAA');
    utf8_encode(units.data(), out.data());
    EXPECT_EQ(out.back(), '\0');
    out.pop_back();
    return out;
}

std::vector<u16> decode(const char *text) {
    std::vector<u16> out(utf8_decoded_size(text), 0xAAAA);
    utf8_decode(text, out.data());
    EXPECT_EQ(out.back(), 0);
    out.pop_back();
    return out;
}

} // namespace

TEST(Utf8, EncodeCodePoint) {
    struct Case {
        i32 c;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {-1, "\xFF"}, // negative values write their low byte
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x20AC, "\xE2\x82\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""}, // cannot be encoded: nothing written
    };
    for (const Case &c : cases) {
        char out[8] = {};
        char *end = utf8_encode(c.c, out);
        EXPECT_EQ(std::string(out, end), c.bytes) << std::hex << c.c;
    }
}

TEST(Utf8, WideStringsTakeEachUnitAsACodePoint) {
    std::vector<u16> empty = {0};
    EXPECT_EQ(utf8_encoded_size(empty.data()), 1u);
    EXPECT_EQ(encode_units({0x00E9}), "\xC3\xA9");
    std::vector<u16> e_acute = {0x00E9, 0};
    EXPECT_EQ(utf8_encoded_size(e_acute.data()), 3u);
    EXPECT_EQ(encode_units({'a', 0x20AC, 'b'}), "a\xE2\x82\xAC"
                                                "b");
    // A surrogate pair becomes two three-byte sequences.
    EXPECT_EQ(encode_units({0xD83D, 0xDE00}), "\xED\xA0\xBD\xED\xB8\x80");
}

TEST(Utf8, Decode) {
    EXPECT_EQ(utf8_decoded_size(""), 1u);
    EXPECT_EQ(decode("a\xC3\xA9\xE2\x82\xAC"), (std::vector<u16>{'a', 0xE9, 0x20AC}));
    // Above 0xFFFF only the low 16 bits remain.
    EXPECT_EQ(decode("\xF0\x9F\x98\x80"), (std::vector<u16>{0xF600}));
    EXPECT_EQ(utf8_codepoint_bytes("\xF0"), 4);
    EXPECT_EQ(utf8_codepoint_bytes("\xE2"), 3);
    EXPECT_EQ(utf8_codepoint_bytes("\xC3"), 2);
}

TEST(Utf8, MalformedInputNeverReadsPastTheTerminator) {
    // Bytes that cannot start a sequence count as one; a cut sequence ends at the terminator.
    EXPECT_EQ(utf8_codepoint_bytes("\x80"), 1);
    EXPECT_EQ(utf8_codepoint_bytes("\xF8"), 1);
    EXPECT_EQ(decode("\x80"
                     "a\xFF"),
              (std::vector<u16>{0xFFFD, 'a', 0xFFFD}));
    EXPECT_EQ(decode("a\xF0\x9F"), (std::vector<u16>{'a', 0xFFFD}));
    EXPECT_EQ(decode("\xE2"), (std::vector<u16>{0xFFFD}));

    // The decoder writes exactly what the size function counted, even with nothing readable
    // behind the terminator.
    std::vector<char> text = {'\xC3', 0};
    EXPECT_EQ(utf8_decoded_size(text.data()), 2u);
}
