/*
 * Pins down the edge cases of the string helpers: searching, splitting, replacing and testing
 * against a character set. Positions are zero-based offsets, and the helpers that produce strings
 * write into ones the caller owns. Split appends to its array, while split_first overwrites both
 * of its outputs.
 */
#include "foundation/collection/dynamic_string.h"
#include "foundation/utility/text_utilities.h"
#include "support/test_allocator.h"

#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

// A match may begin at start itself, and the result counts from the beginning of the text. An
// empty pattern matches wherever start is at most the length, so in abc start 3 gives 3 and start
// 4 finds nothing.
TEST(TextUtilities, Find) {
    struct Case {
        const char *text, *pattern;
        u32 start, expected;
    } cases[] = {
        {"abcabc", "c", 3, 5},
        {"abcabc", "c", 0, 2},
        {"abcabc", "abc", 1, 3},
        {"ab", "abc", 0, 0xFFFFFFFF},
        {"abc", "", 1, 1},
        {"abc", "", 3, 3},
        {"abc", "", 4, 0xFFFFFFFF},
        {"abc", "bc", 2, 0xFFFFFFFF},
        {"", "", 0, 0},
        {"aaa", "aa", 1, 1},
        {"abc", "x", 0, string::NOT_FOUND},
    };
    for (const Case &c : cases)
        EXPECT_EQ(string::find(c.text, c.pattern, c.start), c.expected) << c.text << " / " << c.pattern;
}

TEST(TextUtilities, SplitStopsAtTheFirstEmptyPiece) {
    TestAllocator a;
    struct Case {
        const char *text, *separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,b,", ",", {"a", "b"}},
        {"a,,b", ",", {"a"}},
        {",a", ",", {}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"x::y::z", "::", {"x", "y", "z"}},
        {"abc", "", {}},
    };
    for (const Case &c : cases) {
        Array<DynamicString> pieces(a);
        // The element placed beforehand must survive, so the pieces are collected from index 1.
        pieces.resize(1);
        pieces[0] = "kept";
        string::split(c.text, c.separator, pieces);
        std::vector<std::string> got;
        for (u32 i = 1; i < pieces.size(); ++i)
            got.push_back(pieces[i].c_str());
        EXPECT_EQ(pieces[0], "kept");
        EXPECT_EQ(got, c.pieces) << '"' << c.text << '"';
    }
}

TEST(TextUtilities, SplitFirst) {
    TestAllocator a;
    DynamicString head(a, "old"), rest(a, "old");
    string::split_first("key=value=x", "=", head, rest);
    EXPECT_EQ(head, "key");
    EXPECT_EQ(rest, "value=x");
    // Without a separator the whole text becomes head, and rest is emptied instead of keeping
    // value=x.
    string::split_first("plain", "=", head, rest);
    EXPECT_EQ(head, "plain");
    EXPECT_EQ(rest, "");
}

TEST(TextUtilities, ReplaceGrowsAndShrinks) {
    TestAllocator a;
    DynamicString s(a, "%TEMP%/x/%TEMP%");
    EXPECT_EQ(string::replace_all(s, "%TEMP%", "t"), 2u);
    EXPECT_EQ(s, "t/x/t");
    // Size counts the terminator: five characters plus one.
    EXPECT_EQ(s.size(), 6u);

    EXPECT_EQ(string::replace_all(s, "t", "a longer one"), 2u);
    EXPECT_EQ(s, "a longer one/x/a longer one");
    EXPECT_EQ(string::replace_all(s, "missing", "y"), 0u);
    EXPECT_EQ(string::replace_all(s, "", "y"), 0u);

    string::replace(s, 0, 12, "");
    EXPECT_EQ(s, "/x/a longer one");
    // Position 15 is the text's length, so replacing nothing there appends before the terminator.
    string::replace(s, 15, 0, "!");
    EXPECT_EQ(s, "/x/a longer one!");
}

TEST(TextUtilities, ConsistsOf) {
    EXPECT_TRUE(string::consists_of("", ""));
    EXPECT_TRUE(string::consists_of("", "ab"));
    EXPECT_FALSE(string::consists_of("ab", ""));
    EXPECT_TRUE(string::consists_of("abba", "ab"));
    EXPECT_FALSE(string::consists_of("abc", "ab"));
}
