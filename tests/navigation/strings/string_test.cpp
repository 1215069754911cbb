/*
 * Exercises String and the text types around it: sharing and copying of text blocks between heaps,
 * edits, case, hashing, XML entities, splitting, and the CharRange, StringBuffer and StringStream
 * helpers. Text is UTF-8, so two measures run through the tests: GetSize counts bytes, while
 * GetLength and the positions given to String edits count characters. Equal CStr pointers are the
 * sign that two strings share a block.
 */
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/strings/string.h"
#include "wendralruntime/strings/stringbuffer.h"
#include "wendralruntime/strings/stringstream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ostra;

TEST(String, EmptyTextsShareTheStaticBlock) {
    // Taken before the strings exist, so an equal total afterwards shows that none of the three,
    // the one from a null pointer included, allocated anything.
    const uptr used = MemoryHeap::GetGlobalHeap()->GetTotalUsedSpace();
    String a, b(""), c(static_cast<const char *>(nullptr));
    EXPECT_TRUE(a.UsesStaticEmptyBlock());
    EXPECT_TRUE(b.UsesStaticEmptyBlock());
    EXPECT_TRUE(c.UsesStaticEmptyBlock());
    EXPECT_STREQ(a.CStr(), "");
    EXPECT_EQ(MemoryHeap::GetGlobalHeap()->GetTotalUsedSpace(), used);
}

TEST(String, CopiesShareWithinAHeapAndCopyAcrossHeaps) {
    String a("abc");
    String b = a;
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(a.GetBlockRefCount(), 2);

    // c and d keep their text in this heap, so the inner scope must destroy them before the heap
    // is released.
    MemoryHeap *other = MemoryHeap::GetGlobalHeap()->CreateHeap("strings", MemoryHeap::HeapDesc{});
    {
        a.GetLength(); // sets the one-byte-per-character bit
        String c(a, other);
        EXPECT_NE(c.CStr(), a.CStr());
        EXPECT_EQ(c, "abc");
        EXPECT_EQ(c.GetHeap(), other);
        String d(other);
        d = c;
        EXPECT_EQ(d.CStr(), c.CStr()); // same heap: shared
        d = a;                         // the destination keeps its heap
        EXPECT_NE(d.CStr(), a.CStr());
        EXPECT_EQ(MemoryHeap::GetGlobalHeap()->GetHeapOf(d.CStr()), other);
    }
    other->Release();
}

TEST(String, EditsBuildNewBlocks) {
    String s("h\xC3\xA9llo");
    // Holds on to the first block: an append that wrote in place would show up in this copy.
    String shared = s;
    s.AppendString(" world");
    EXPECT_EQ(shared, "h\xC3\xA9llo");
    EXPECT_EQ(s, "h\xC3\xA9llo world");
    s.Insert("XY", 1);
    EXPECT_EQ(s, "hXY\xC3\xA9llo world");
    s.Remove(3, 4);
    EXPECT_EQ(s, "hXY world");
    // A position past the end means the end. The result is the number of bytes added, three for
    // U+20AC.
    EXPECT_EQ(s.InsertCharAt(0x20AC, 100), 3u);
    EXPECT_EQ(s, "hXY world\xE2\x82\xAC");
    s.Remove(50, 1);
    EXPECT_EQ(s.GetLength(), 10u);
    EXPECT_EQ(s.GetCharAt(9), 0x20ACu);
    // The arguments are a start and an end that is not included, not a count: (4, 100) stops at
    // the end of the text and (5, 5) is empty.
    EXPECT_EQ(s.Substring(4, 100), "world\xE2\x82\xAC");
    EXPECT_EQ(s.Substring(5, 5), "");
    EXPECT_EQ((String("a") + "b" + String("c")), "abc");
    String t("x");
    t += String("yz");
    t.AppendChar('!');
    EXPECT_EQ(t, "xyz!");
    t.Clear();
    EXPECT_TRUE(t.UsesStaticEmptyBlock());
    EXPECT_EQ(String("a", "b", nullptr), "ab");
    EXPECT_EQ(String(u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9");
}

TEST(String, LengthCacheAndCaseMapping) {
    String accented("h\xC3\xA9");
    EXPECT_EQ(accented.GetLength(), 2u);
    String ascii("abc");
    EXPECT_EQ(ascii.GetLength(), 3u);
    EXPECT_EQ(ascii.Substring(1, 2), "b");
    // The sharp s has no single upper-case character in the simple mapping and stays. The literals
    // are split because the e or E after \x9F is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(String("Stra\xC3\x9F"
                     "e \xC3\x89T\xC3\x89")
                  .ToUpper(),
              "STRA\xC3\x9F"
              "E \xC3\x89T\xC3\x89");
    EXPECT_EQ(String("\xC3\x89T\xC3\x89").ToLower(), "\xC3\xA9t\xC3\xA9");
    std::string longText(600, 'a');
    EXPECT_EQ(String(longText.c_str()).ToUpper(), std::string(600, 'A').c_str());
}

TEST(String, HashesComparesAndClassifiesSpace) {
    // Both spellings must give one fixed value, so a change to the hash shows here even if it
    // still ignores case.
    EXPECT_EQ(String::HashNoCase("AB", 2, 0), 3267u);
    EXPECT_EQ(String::HashNoCase("ab", 2, 0), 3267u);
    EXPECT_NE(String::Hash("AB", 2, 0), String::Hash("ab", 2, 0));
    // Only ASCII letters are folded for the hash: these two differ, although ToLower maps the
    // first to the second.
    EXPECT_NE(String::HashNoCase("\xC3\x89", 2, 0), String::HashNoCase("\xC3\xA9", 2, 0));
    EXPECT_EQ(String::CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_EQ(String::CompareNoCaseCounted("ABCdef", "abc", 3), 0);
    EXPECT_LT(String::CompareNoCaseCounted("ab", "abc", 2), 0);
    EXPECT_GT(String::CompareNoCaseCounted("abd", "abc", 3), 0);
    // The no-break space U+00A0 is not space, but the zero-width space U+200B is, which is why
    // CharRange::Trim drops it.
    EXPECT_FALSE(String::IsSpace(0xA0));
    EXPECT_TRUE(String::IsSpace(0x200B));
    EXPECT_TRUE(String::IsSpace('\t'));
}

TEST(String, XmlEscapingUsesThePredefinedEntities) {
    const char text[] = "<a href=\"x\">&'</a>";
    String escaped;
    String::EscapeXml(text, sizeof(text), escaped); // the NUL included: every character
    EXPECT_EQ(escaped, "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;");
    String back;
    String::UnescapeXml(escaped.CStr(), escaped.GetSize() + 1, back);
    EXPECT_EQ(back, text);
    String unknown;
    // An entity that is not predefined stays as written, its ampersand included.
    const char raw[] = "a &bogus; &lt;b&gt;";
    String::UnescapeXml(raw, sizeof(raw), unknown);
    EXPECT_EQ(unknown, "a &bogus; <b>");
    String dropped;
    String::EscapeXml("ab", 2, dropped); // without the NUL the last character is dropped
    EXPECT_EQ(dropped, "a");
}

TEST(String, SplitsPathsAndPieces) {
    Array<String> pieces;
    // With false, the empty piece between the two blanks is left out.
    String("2016.1.14 Win64  Release").Split(" ", pieces, false);
    ASSERT_EQ(pieces.GetSize(), 3u);
    EXPECT_EQ(pieces[2], "Release");
    // Each character of the separator text separates by itself. With true, the empty piece between
    // the dots is kept, but none is added after the last dot. The array still held three pieces,
    // so Split replaces its content.
    String("a..b.").Split(".-", pieces, true);
    ASSERT_EQ(pieces.GetSize(), 3u);
    EXPECT_EQ(pieces[1], "");

    String path("dir\\sub/file.tar.gz");
    EXPECT_EQ(String(path.GetFileName()), "file.tar.gz");
    EXPECT_EQ(String(path.GetExtension()), ".gz");
    // A dot in a directory name does not start an extension.
    EXPECT_EQ(String(String("a.dir/file").GetExtension()), "");
}

TEST(CharRange, FindsTrimsAndCuts) {
    const CharRange r("  key=value \xE2\x80\x8B");
    EXPECT_EQ(String(r.Trim()), "key=value");
    EXPECT_EQ(r.Trim().GetPrefixBefore('=').size, 3u);
    // A range of nothing but space trims to a null text, so its pointer must be checked before
    // use.
    EXPECT_EQ(CharRange(" \t ").Trim().text, nullptr);
    EXPECT_EQ(r.Find(CharRange("val")), 6);
    EXPECT_EQ(r.Find(CharRange("")), -1);
    EXPECT_EQ(r.FindLastChar('e'), 10);
    // The limit keeps the search off the 'e' at byte 10, which leaves the one in "key" at byte 3.
    EXPECT_EQ(r.FindLastChar('e', 9), 3);
}

TEST(StringBuffer, GrowsByGranularityAndInserts) {
    StringBuffer b;
    b.AppendString("hello");
    EXPECT_EQ(b.GetCapacity(), 512u);
    b.Insert("\xC3\xA9", 1);
    EXPECT_STREQ(b.CStr(), "h\xC3\xA9"
                           "ello");
    EXPECT_EQ(b.GetLength(), 6u);
    b.InsertCharAt('!', 100);
    b.AppendWide(u"\u20AC");
    EXPECT_STREQ(b.CStr(), "h\xC3\xA9"
                           "ello!\xE2\x82\xAC");
    std::string big(1000, 'x');
    b.AppendString(big.c_str());
    EXPECT_EQ(b.GetCapacity() % 512, 0u);
    // Strictly greater, since the closing NUL needs room as well.
    EXPECT_GT(b.GetCapacity(), b.GetSize());
    // Granularity is at least 16 and is rounded up to a power of two: 100 gives 128, where the
    // next multiple of 16 would be 112.
    b.SetGranularity(3);
    EXPECT_EQ(b.GetGranularity(), 16u);
    b.SetGranularity(100);
    EXPECT_EQ(b.GetGranularity(), 128u);
    // Resize counts bytes and may cut a character in two: only the lead byte of U+00E9 is left.
    b.Resize(2);
    EXPECT_STREQ(b.CStr(), "h\xC3");
    String s(b);
    EXPECT_EQ(s.GetSize(), 2u);
}

TEST(StringStream, AppendTakesTheGivenLengthOrTheWholeTextAndChains) {
    StringStream s;
    // A length of 0 and a null text both add nothing, and the chain goes on.
    s.Append("abcdef", 3).Append("-").Append("xyz", 0).Append(nullptr);
    EXPECT_STREQ(s.CStr(), "abc-");
    s << Vec2f{1.5f, -2.0f};
    EXPECT_STREQ(s.CStr(), "abc-{1.500000,-2.000000}");
}
