/*
 * Checks the UTF-8 decoder and encoder, the conversions to and from 16-bit text, and the case
 * tables. Malformed input must give U+FFFD and leave the decoder where the next character can be
 * read. The functions run in two modes, up to a NUL or within a byte size, and the two treat a
 * sequence cut short at the end differently.
 */
#include "wendralruntime/strings/unicodecasetables.h"
#include "wendralruntime/strings/utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Ostra;

namespace {
std::vector<u32> DecodeAll(const char *text) {
    std::vector<u32> out;
    // DecodeNextChar moves p past what it read, so it must never step over the NUL, or this loop
    // would run out of the text.
    for (const char *p = text; *p;)
        out.push_back(Utf8::DecodeNextChar(p));
    return out;
}
} // namespace

TEST(Utf8, DecodesAndReplacesMalformedSequences) {
    // A byte that does not continue the sequence is not swallowed: after the lone lead byte 0xC3
    // the '(' is still decoded. For a good sequence, E2 82 AC gives 2 << 12 | 2 << 6 | 0x2C =
    // 0x20AC.
    const struct {
        const char *bytes;
        std::vector<u32> chars;
    } cases[] = {
        {"a\xC3\xA9", {'a', 0xE9}}, {"\xC3\x28", {0xFFFD, '('}}, // a lead byte without its continuation
        {"\xC0\x80", {0xFFFD}},                                  // overlong
        {"\x80x", {0xFFFD, 'x'}},                                // stray continuation
        {"\xFF", {0xFFFD}},         {"\xE2\x82\xAC", {0x20AC}},  {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xED\xA0\x80", {0xD800}}, // surrogates come as they are
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeAll(c.bytes), c.chars) << c.bytes;

    const char truncated[] = "\xE2\x82";
    const char *p = truncated;
    EXPECT_EQ(Utf8::DecodeNextChar(p), 0u);
    EXPECT_EQ(p, truncated + 2); // on the NUL
    const char *q = "";
    // q has to stay on the NUL; one step further would be outside the literal.
    EXPECT_EQ(Utf8::DecodeNextCharStayOnNull(q), 0u);
    EXPECT_EQ(*q, 0);
}

TEST(Utf8, EncodesLengthsAndIndexes) {
    // One value for each encoded length from one to six bytes. The last two lie beyond Unicode's
    // limit of 0x10FFFF but still have to survive the round trip.
    for (u32 c : {0x41u, 0x7FFu, 0xFFFFu, 0x10FFFFu, 0x3FFFFFFu, 0x7FFFFFFFu}) {
        char buffer[8];
        uptr n = 0;
        Utf8::EncodeChar(buffer, n, c);
        ASSERT_EQ(n, Utf8::GetEncodedCharSize(c));
        buffer[n] = 0;
        const char *p = buffer;
        EXPECT_EQ(Utf8::DecodeNextChar(p), c);
    }
    uptr n = 0;
    char none[8];
    // Six bytes carry 31 bits, so this value cannot be encoded: nothing is written and n does not
    // move.
    Utf8::EncodeChar(none, n, 0x80000000u);
    EXPECT_EQ(n, 0u);

    const char *text = "h\xC3\xA9llo\xE2\x82\xAC";
    EXPECT_EQ(Utf8::GetLength(text), 6u);
    EXPECT_EQ(Utf8::GetLength(text, 9), 6u);
    // Character 2 follows one byte for 'h' and two for U+00E9, so it starts at byte 3.
    EXPECT_EQ(Utf8::GetByteIndex(2, text), 3u);
    EXPECT_EQ(Utf8::GetCharAt(5, text), 0x20ACu);
    EXPECT_EQ(Utf8::GetCharAt(6, text, 9), 0u);

    const char16_t wide[] = {u'a', 0xE9, 0x20AC, 0};
    // 1 + 2 + 3 bytes; the closing NUL is not counted, so a buffer needs one byte more.
    EXPECT_EQ(Utf8::GetWideEncodedSize(wide), 6u);
    char utf8[16];
    Utf8::EncodeWide(utf8, wide);
    EXPECT_STREQ(utf8, "a\xC3\xA9\xE2\x82\xAC");
    char16_t back[8];
    Utf8::DecodeToWide(back, "a\xC3\xA9\xF0\x9F\x98\x80");
    // The character above 16 bits becomes a single U+FFFD, not a surrogate pair, so the terminator
    // is at index 3.
    EXPECT_EQ(back[1], 0xE9);
    EXPECT_EQ(back[2], 0xFFFD); // beyond 16 bits
    EXPECT_EQ(back[3], 0);
}

// With a byte size nothing past it is read (the text sits in a heap block of exactly that size,
// without a NUL): a sequence that the size cuts short is one U+FFFD, as GetLength counts it.
TEST(Utf8, SizedDecodingStaysWithinTheSize) {
    const struct {
        std::string bytes;
        std::vector<u32> chars;
    } cases[] = {
        {"\xE2\x82", {0xFFFD}},
        {"\xC3", {0xFFFD}},
        {"a\xF0\x9F", {'a', 0xFFFD}},
        {"\xFC\x80\x80\x80\x80", {0xFFFD}},
        {"h\xC3\xA9\xE2\x82\xAC", {'h', 0xE9, 0x20AC}},
        {"\xC3(", {0xFFFD, '('}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const iptr size = iptr(c.bytes.size());
        char *exact = static_cast<char *>(std::malloc(c.bytes.size()));
        std::memcpy(exact, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Utf8::GetLength(exact, size), c.chars.size());
        std::vector<u32> at;
        // Reading by index must find the same characters that GetLength counted, and 0 at the
        // index just past them.
        for (uptr i = 0; i < c.chars.size(); ++i)
            at.push_back(Utf8::GetCharAt(i, exact, size));
        EXPECT_EQ(at, c.chars);
        EXPECT_EQ(Utf8::GetCharAt(c.chars.size(), exact, size), 0u);
        // One element more than the characters, for the terminator; the '?' filling shows an
        // element that was never written.
        std::vector<char16_t> wide(c.chars.size() + 1, u'?');
        Utf8::DecodeToWide(wide.data(), exact, size);
        std::vector<char16_t> expected(c.chars.begin(), c.chars.end());
        expected.push_back(0);
        EXPECT_EQ(wide, expected);
        std::free(exact);
    }
    // The same bytes without a size end at their NUL.
    EXPECT_EQ(Utf8::GetLength("\xE2\x82"), 0u);
    // Here the cut sequence reads as the end of the text, not as U+FFFD.
    EXPECT_EQ(Utf8::GetCharAt(0, "\xE2\x82"), 0u);
}

TEST(Unicode, SimpleCaseMapping) {
    EXPECT_EQ(Unicode::ToUpper('a'), u32('A'));
    EXPECT_EQ(Unicode::ToLower('A'), u32('a'));
    EXPECT_EQ(Unicode::ToLower(0xC9), 0xE9u);
    EXPECT_EQ(Unicode::ToUpper(0x3B1), 0x391u); // Greek alpha
    EXPECT_EQ(Unicode::ToLower(0xFF3A), 0xFF5Au);
    EXPECT_EQ(Unicode::ToUpper(0xFF5A), 0xFF3Au);
    // Characters without a case partner come back unchanged, also those above 16 bits.
    EXPECT_EQ(Unicode::ToLower('1'), u32('1'));
    EXPECT_EQ(Unicode::ToUpper(0x1F600), 0x1F600u);
    EXPECT_EQ(UnicodeTables::LowerPairs[0], 0x41);
    EXPECT_EQ(UnicodeTables::UpperPairs[0], 0x61);
    // Each pair takes two entries, the character to map first, so the sentinel sits right after
    // the last pair.
    EXPECT_EQ(UnicodeTables::LowerPairs[2 * UnicodeTables::LowerPairCount], 0xFFFF); // sentinel
}
