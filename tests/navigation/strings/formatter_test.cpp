/*
 * Checks the two ways text is formatted here. Formatter parses a brace format first and is then
 * handed its values in order, while FormatPrintf reads C variadic arguments. Both write through a
 * FormatOutput, made over a String, a StringBuffer or a char array of known size.
 * ExpectLikeTheCLibrary also runs the call through snprintf, so an expected text is checked
 * against the C library as well.
 */
#include "wendralruntime/strings/formatter.h"
#include "wendralruntime/strings/stringbuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <climits>
#include <string>

using namespace Ostra;

namespace {
// The order is fixed: Parse, then the values, then Finalize. The comma fold hands the values over
// from left to right, so the first becomes {0}. The return copies the text into a std::string
// before out is destroyed.
template <typename... V> std::string Format(const char *format, V... values) {
    String out;
    Formatter f(FormatOutput::Of(out));
    f.Parse(format);
    (f.Arg(values), ...);
    f.Finalize();
    return out.CStr();
}
} // namespace

TEST(Formatter, PositionalFields) {
    // In "sw" the parts after it are pairs of key and text, and a last text without a partner is
    // the default: 2 picks "two", while 7 matches no key and gives "many".
    const struct {
        const char *format;
        i32 value;
        const char *expected;
    } ints[] = {
        {"{0:x}", 255, "ff"},
        {"{0:X:#}", 255, "0XFF"},
        {"{0:8}", 255, "     255"},
        {"{0:-8}", 255, "255     "},
        {"{0:08}", 255, "00000255"},
        {"{0:sep:,}", 1234567, "1,234,567"},
        {"{0:+}", -5, "-5"},
        {"{0:+}", 5, "+5"},
        {"{0:40}", 1, "       1"},
        {"{0}", INT_MIN, "-2147483648"},
        {"{0:o:#}", 8, "010"},
        {"{0:base:2}", 5, "101"},
        {"{0:.0}", 0, " "},
        {"{0:sw:1:one:2:two:many}", 2, "two"},
        {"{0:sw:1:one:2:two:many}", 7, "many"},
    };
    for (const auto &c : ints)
        EXPECT_EQ(Format(c.format, c.value), c.expected) << c.format;
    EXPECT_EQ(Format("{1}{0}{1}", "x", "y"), "yxy");
    // Without keys, "sw" on a bool takes the text for true first and the one for false second.
    EXPECT_EQ(Format("{0} {1:sw:on:off}", true, false), "true off");
    // The largest u64; taken as signed it would print as -1.
    EXPECT_EQ(Format("{0}", u64(18446744073709551615ull)), "18446744073709551615");
}

TEST(Formatter, StatisticsLineWithReals) {
    EXPECT_EQ(Format(" - {0}{1}\t average: {2}\t max: {3}\n", "Query", "   ", 1.5, 2.0),
              " - Query   \t average: 1.500000\t max: 2.000000\n");
    EXPECT_EQ(Format("{0:e:.2}", 1234.5), "1.23e+03");
    // A real is rounded before it is matched: 1.6 becomes 2, whereas cutting it to 1 would have
    // given "other".
    EXPECT_EQ(Format("{0:sw:2:two:other}", 1.6), "two");
}

TEST(Formatter, EscapesBracesAndDropsWhatIsMissing) {
    // "%{" gives a plain brace, so the "0}" after it is literal text too; "%%" gives one percent
    // sign and "{}" gives nothing.
    EXPECT_EQ(Format("%{0} %% {}{0}", 7), "{0} % 7");
    EXPECT_EQ(Format("a{3}b", 1), "ab");         // no value for 3
    EXPECT_EQ(Format("a{0}b{1", 1), "a1b");      // unterminated reference dropped
    EXPECT_EQ(Format("{unnamed}-{0}", 1), "-1"); // no provider: resources are empty
}

TEST(Formatter, LongLiteralsAreSplitNotWrapped) {
    // 700 is more than an 8-bit length can hold; wrapped, it would leave 700 - 512 = 188
    // characters.
    std::string text(700, 'a');
    text += "{0}";
    EXPECT_EQ(Format(text.c_str(), 5), std::string(700, 'a') + "5");
}

TEST(FormatPrintf, ConversionsReadTheirArgumentsAtTheRightWidth) {
    char buffer[128];
    // The result counts the characters without the closing NUL: 38 before the number, 4 digits and
    // the line feed.
    EXPECT_EQ(FormatPrintf(FormatOutput::Of(buffer, sizeof buffer),
                           "Socket connection established on port %d\n", 4000),
              43u);
    EXPECT_STREQ(buffer, "Socket connection established on port 4000\n");

    // volatile keeps the compiler from seeing that a null goes to %s, which prints as nothing
    // here.
    const char *volatile none = nullptr;
    FormatPrintf(FormatOutput::Of(buffer, sizeof buffer), "%ld|%lld|%zu|%u|%s|%5.2f|%-4d|%x", -1L << 40,
                 1LL << 50, size_t(1) << 40, 7u, none, 3.14159, 9, 255u);
    EXPECT_STREQ(buffer, "-1099511627776|1125899906842624|1099511627776|7|| 3.14|9   |ff");

    // %n takes its pointer from the arguments but stores nothing, so written stays 0 and %c still
    // gets 'Z'.
    int written = 0;
    FormatPrintf(FormatOutput::Of(buffer, sizeof buffer), "%p %n%c%%%d", reinterpret_cast<void *>(0x1f),
                 &written, 'Z', 3);
    EXPECT_STREQ(buffer, "0x1f Z%3");
    EXPECT_EQ(written, 0);

    // Five bytes hold four characters and the NUL. The result is the full length, 9, so a caller
    // can tell that the text was cut.
    char small[5];
    EXPECT_EQ(FormatPrintf(FormatOutput::Of(small, sizeof small), "%s", "truncated"), 9u);
    EXPECT_STREQ(small, "trun");

    // Output to a StringBuffer goes after the text already in it.
    StringBuffer b("x=");
    FormatPrintf(FormatOutput::Of(b), "%d", 12);
    EXPECT_STREQ(b.CStr(), "x=12");
}

namespace {
// Formats with FormatPrintf and with the C library; both must give the expected text.
template <typename... A> void ExpectLikeTheCLibrary(const char *expected, const char *format, A... args) {
    char ours[128], theirs[128];
    FormatPrintf(FormatOutput::Of(ours, sizeof ours), format, args...);
    std::snprintf(theirs, sizeof theirs, format, args...);
    EXPECT_STREQ(ours, expected) << format;
    EXPECT_STREQ(theirs, expected) << format;
}
} // namespace

// Widths and precisions given as '*' are read from the arguments in their place, so that the
// conversion after them reads its own; texts honour width and precision.
TEST(FormatPrintf, StarWidthsAndTextWidthsAndPrecisions) {
    ExpectLikeTheCLibrary("abc", "%.*s", 3, "abcdef");
    ExpectLikeTheCLibrary("[ab|7]", "[%.*s|%d]", 2, "abcdef", 7);
    ExpectLikeTheCLibrary("[   42]", "[%*d]", 5, 42);
    // A negative width from '*' means left alignment in a field of 5.
    ExpectLikeTheCLibrary("[42   ]", "[%*d]", -5, 42);
    ExpectLikeTheCLibrary("[  abc|x]", "[%*.*s|%s]", 5, 3, "abcdef", "x");
    ExpectLikeTheCLibrary("[abcdef]", "[%.*s]", -1, "abcdef"); // a negative precision is none
    ExpectLikeTheCLibrary("[   ab]", "[%5s]", "ab");
    ExpectLikeTheCLibrary("[ab   ]", "[%-5s]", "ab");
    ExpectLikeTheCLibrary("[]", "[%.0s]", "ab");
    ExpectLikeTheCLibrary("[abcdef]", "[%2s]", "abcdef");
    ExpectLikeTheCLibrary("[    x|y  ]", "[%5c|%-3c]", 'x', 'y');
    // "%5%" reads no argument, so 7 still belongs to %d.
    ExpectLikeTheCLibrary("[%|%|7]", "[%%|%5%|%d]", 7);

    // A precision bounds what is read: the text need not end within the heap block.
    char *exact = static_cast<char *>(std::malloc(3));
    // No NUL is copied, so a read of a fourth byte leaves the block, where a memory checker can
    // see it; a literal's own NUL would hide it.
    std::memcpy(exact, "abc", 3);
    char buffer[16];
    FormatPrintf(FormatOutput::Of(buffer, sizeof buffer), "%.3s", exact);
    EXPECT_STREQ(buffer, "abc");
    std::free(exact);
}
