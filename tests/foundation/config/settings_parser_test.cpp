/*
 * Checks config::parse by turning its outcome into one string, the dumped tree or the error text,
 * and comparing that with an expected string. Most tests hand a table of Case rows to run, which
 * calls the one-argument parse_text; that gives each text a fresh TestAllocator and then checks
 * that no block is left in it. Tests that look at a value after a failure, at the temp pool or at
 * source offsets call config::parse or config::parse_with_offsets themselves and keep the value in
 * a scope of their own.
 */
#include "config_dump.h"
#include "foundation/config/settings_text.h"
#include "foundation/memory/temp_memory_pool.h"
#include "global_allocators.h"
#include "support/test_allocator.h"

#include <string>

using namespace tarrowen;
using tarrowen::test::dump;
using tarrowen::test::TestAllocator;

class SettingsParser : public tarrowen::test::WithGlobalAllocators {};

namespace {

// Parses like a file reader: the text is followed by a 0 byte. Returns the tree, or "error: " and
// the message.
std::string parse_text(const std::string &text, TestAllocator &a) {
    // The tree dies when this function returns, which lets the caller inspect the allocator
    // afterwards; what is returned is a std::string that owns its characters.
    ConfigValue v(a);
    // The size leaves out the 0 byte that c_str() puts after the text.
    const char *error = config::parse(text.c_str(), u32(text.size()), v);
    // A null error means success, and then the tree is dumped; otherwise the message is copied.
    return error ? "error: " + std::string(error) : dump(v);
}

std::string parse_text(const std::string &text) {
    TestAllocator a;
    // By the time this call returns the tree is gone, so any block still in the allocator is a
    // leak, on the error path as much as on success.
    std::string result = parse_text(text, a);
    EXPECT_TRUE(a.blocks.empty()) << "leak after " << text;
    return result;
}

std::string error_of(const std::string &detail, int line, const std::string &quoted) {
    return "error: Parse error '" + detail + "' at line " + std::to_string(line) + ":\n\n" + quoted;
}

struct Case {
    // Becomes a std::string through its terminator, so a row cannot contain a real 0 byte; an
    // escape spelled out as backslash, u and four digits is fine.
    const char *text;
    const char *expected;
};

void run(const Case *cases, size_t n) {
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(parse_text(cases[i].text), cases[i].expected) << "text: " << cases[i].text;
}

} // namespace

TEST_F(SettingsParser, MembersAndSeparators) {
    // In a dump, floats carry an f, strings stand in single quotes, null is nil, and members come
    // in key order: t, f, n is printed as f, n, t, and A comes before a. In the byte order mark
    // row the C++ hex escape ends at k because k is not a hex digit; a key starting with a to f
    // would be taken into the escape.
    const Case cases[] = {
        {"a = 1\nb = 2", "{a:1,b:2}"},
        {"a: 1, b: 2", "{a:1,b:2}"},
        {"{ a = 1 b = 2 }", "{a:1,b:2}"},
        {"{a=1,,b:2}", "{a:1,b:2}"},
        {"{ a = 1 } trailing words", "{a:1}"},
        {"{}", "{}"},
        {"=1", "{:1}"},             // a bare key may be empty
        {"a,b\r = 1", "{a,b\r:1}"}, // bare keys take commas and carriage returns
        {"\"a key\" = 1 \"q\\\"\" = 2", "{a key:1,q\":2}"},
        {"x = {y = {z = [1,, 2 3]}}", "{x:{y:{z:[1,2,3]}}}"},
        {"a = [] b = [[]] c = {}", "{a:[],b:[[]],c:{}}"},
        {"t = true f = false n = null", "{f:false,n:nil,t:true}"},
        {"A = 1 a = 2", "{A:1,a:2}"},
        {"\xEF\xBB\xBFk = 1", "{k:1}"},
        {"k = \"caf\xC3\xA9\"", "{k:'caf\xC3\xA9'}"},
    };
    run(cases, std::size(cases));
}

TEST_F(SettingsParser, EmptyTextsLeaveTheTargetAsItWas) {
    for (const char *text : {"", "  \n\t, ", "// only a comment", "/* unclosed", "\xEF\xBB\xBF"}) {
        TestAllocator a;
        ConfigValue v(a);
        // A value set beforehand tells a parse that does nothing from one that resets the target
        // or makes it an empty object, as the text "{}" would.
        v.set_integer(7);
        EXPECT_EQ(config::parse(text, u32(strlen(text)), v), nullptr) << text;
        EXPECT_EQ(dump(v), "7") << text;
    }
}

TEST_F(SettingsParser, Comments) {
    // A block comment left open runs to the end of the text without an error, and the members
    // before it are kept.
    const Case cases[] = {
        {"// c\na = 1 // c\nb = 2", "{a:1,b:2}"},
        {"a = /* c */ 1", "{a:1}"},
        {"a = 1 /*/ b = 2 */ c = 3", "{a:1,c:3}"}, // "/*/" does not close itself
        {"a = 1 /* never closed", "{a:1}"},
    };
    run(cases, std::size(cases));
}

TEST_F(SettingsParser, Numbers) {
    // A whole value does not by itself make an integer: 1.0 and 1e0 do, but 1e2 stays the float
    // 100. 4294967297 is 2^32 + 1, so 1 is left after the wrap. Letters right after a number are
    // judged by context: inside an array abc cannot start an element, while after a member's value
    // it starts the next key.
    const Case cases[] = {
        {"v = 0", "{v:0}"},
        {"v = -7", "{v:-7}"},
        {"v = 1.0", "{v:1}"},
        {"v = -0.0", "{v:0}"},
        {"v = 1e0", "{v:1}"},
        {"v = 0.5", "{v:f0.5}"},
        {"v = -1.5", "{v:f-1.5}"},
        {"v = 1e2", "{v:f100}"},
        {"v = 1E+2", "{v:f100}"},
        {"v = 2.5e-3", "{v:f0.0025}"},
        {"v = 4294967297", "{v:1}"}, // 32-bit wrap
        {"v = -2147483648", "{v:-2147483648}"},
        {"v = [5abc = 1]", "error: Parse error 'Unexpected character' at line 1:\n\nv = [5abc = 1]"},
        {"v = 5 abc = 1", "{abc:1,v:5}"},
    };
    run(cases, std::size(cases));
    // 01 is the number 0; the 1 is then read as the next key.
    EXPECT_EQ(parse_text("v = 01\n"), error_of("Reached end while looking for character =", 2, ""));
}

TEST_F(SettingsParser, Strings) {
    const Case cases[] = {
        {"s = \"\\\" \\/ \\\\ \\b\\f\\n\\r\\t\"", "{s:'\" / \\ \b\f\n\r\t'}"},
        {"s = \"\\u00e9\"", "{s:'\xC3\xA9'}"},
        {"s = \"\\u20AC!\"", "{s:'\xE2\x82\xAC!'}"},
        {"s = \"a\\u0000b\"", "{s:'ab'}"}, // a code point of 0 adds nothing
        {"s = \"line\nfeed\"", "{s:'line\nfeed'}"},
        {"s = \"\"", "{s:''}"},
        {"s = \"\"\"raw \\n \"quoted\" \"\"\"", "{s:'raw \\n \"quoted\" '}"},
        {"s = \"\"\"ab\"\"\"\"", "{s:'ab\"'}"}, // the last three of four close it
        {"s = \"\"\"\"\"\"", "{s:''}"},
    };
    run(cases, std::size(cases));
}

TEST_F(SettingsParser, Errors) {
    // The quoted part starts at the beginning of the failing line and stops at its end, so "y = 3"
    // is missing from the second row. Which message an early end gives depends on where it falls:
    // "a" ends inside the key, "a " while looking for the equals sign. "[1]" is no array at the
    // root; it fails just as the unfinished key "a" does.
    const Case cases[] = {
        {"x = 1\nx = 2", "error: Parse error 'Object already has key 'x'.' at line 2:\n\nx = 2"},
        {"x = 1\nx = 2\ny = 3", "error: Parse error 'Object already has key 'x'.' at line 2:\n\nx = 2"},
        {"o = { k = 1\n k = [1] }",
         "error: Parse error 'Object already has key 'k'.' at line 2:\n\n k = [1] }"},
        {"/x", "error: Parse error 'Bad comment' at line 1:\n\n/x"},
        {"a = 1 /", "error: Parse error 'Bad comment' at line 1:\n\na = 1 /"},
        {"a = [1, 2", "error: Parse error 'Unexpected character' at line 1:\n\na = [1, 2"},
        {"{a = 1", "error: Parse error 'Reached end of string while parsing' at line 1:\n\n{a = 1"},
        {"a = 1\nb", "error: Parse error 'Reached end of string while parsing' at line 2:\n\nb"},
        {"a = \"abc", "error: Parse error 'Reached end of string while parsing' at line 1:\n\na = \"abc"},
        {"a = \"", "error: Parse error 'Reached end of string while parsing' at line 1:\n\na = \""},
        {"a = \"\\u00e9",
         "error: Parse error 'Reached end of string while parsing' at line 1:\n\na = \"\\u00e9"},
        {"a = \"\\u00", "error: Parse error 'Reached end of string while parsing' at line 1:\n\na = \"\\u00"},
        {"a = \"\\uzzzz\"", "error: Parse error 'Unknown escape character' at line 1:\n\na = \"\\uzzzz\""},
        {"a = \"\\q\"", "error: Parse error 'Unknown escape character' at line 1:\n\na = \"\\q\""},
        {"a = \"\\", "error: Parse error 'Unknown escape character' at line 1:\n\na = \"\\"},
        {"a = \"\"\"ab\"\"",
         "error: Parse error 'Reached end of data while parsing' at line 1:\n\na = \"\"\"ab\"\""},
        {"a = -", "error: Parse error 'Reached end of string while parsing' at line 1:\n\na = -"},
        {"a = -x", "error: Parse error 'Expected number between 1 and 9' at line 1:\n\na = -x"},
        {"a = 1.", "error: Parse error 'Expected number between 1 and 9' at line 1:\n\na = 1."},
        {"a = 1.e", "error: Parse error 'Expected number between 1 and 9' at line 1:\n\na = 1.e"},
        {"a = 1e+", "error: Parse error 'Expected number between 1 and 9' at line 1:\n\na = 1e+"},
        {"a = tru", "error: Parse error 'Reached end while looking for character e' at line 1:\n\na = tru"},
        {"a = nul1", "error: Parse error 'Character 1 did not match expectation l' at line 1:\n\na = nul1"},
        {"a = x", "error: Parse error 'Unexpected character' at line 1:\n\na = x"},
        {"a 1", "error: Parse error 'Character 1 did not match expectation =' at line 1:\n\na 1"},
        {"a", "error: Parse error 'Reached end of string while parsing' at line 1:\n\na"},
        {"a ", "error: Parse error 'Reached end while looking for character =' at line 1:\n\na "},
        {"[1]", "error: Parse error 'Reached end of string while parsing' at line 1:\n\n[1]"},
        {"a = ]", "error: Parse error 'Unexpected character' at line 1:\n\na = ]"},
    };
    run(cases, std::size(cases));
}

TEST_F(SettingsParser, ErrorLinesAreQuotedUpToEightyBytes) {
    // The line has 5 + 100 + 3 = 108 bytes, so the x that causes the error lies beyond the 80
    // quoted ones.
    std::string long_line = "a = [" + std::string(100, '1') + " x]";
    EXPECT_EQ(parse_text(long_line), error_of("Unexpected character", 1, long_line.substr(0, 80)));
    // A long duplicate key is cut to fit the message.
    std::string key(3000, 'k');
    std::string message = parse_text(key + " = 1\n" + key + " = 2");
    // The key alone has 3000 bytes, so the message is cut to 2047; strlen adds the 7 characters
    // that parse_text puts in front.
    EXPECT_EQ(message.size(), strlen("error: ") + 2047);
    // rfind from position 0 can match just at the start, which makes it a test for a prefix.
    EXPECT_EQ(message.rfind("error: Parse error 'Object already has key 'kkk", 0), 0u);
}

TEST_F(SettingsParser, FailedParseLeavesWhatWasBuilt) {
    TestAllocator a;
    ConfigValue v(a);
    std::string text = "a = 1 b = [2, 3] c = {d = \"" + std::string(5000, 'x'); // in the temp pool
    EXPECT_NE(config::parse(text.c_str(), u32(text.size()), v), nullptr);
    // Members finished before the fault stay in the target. The object for c is still open when
    // the text ends, so c is absent.
    EXPECT_EQ(dump(v), "{a:1,b:[2,3]}");
    // The value still owns a and b here; the allocator can be empty only after the reset.
    v.reset();
    EXPECT_TRUE(a.blocks.empty());
    TempMemoryPool &pool = memory_globals::temp_memory_pool();
    // The unfinished string had spilled into the temp pool, so the error path has to give back its
    // frame and blocks too.
    EXPECT_TRUE(pool.open_frames.empty());
    EXPECT_TRUE(pool.blocks.empty());
}

TEST_F(SettingsParser, NestingIsBounded) {
    auto nested = [](u32 depth) { return "a = " + std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(parse_text(nested(3)), "{a:[[[]]]}");
    // 256 open brackets are the deepest nesting accepted; one more is an error.
    EXPECT_EQ(parse_text(nested(256)).rfind("{a:[[[", 0), 0u);
    EXPECT_EQ(parse_text(nested(257)).rfind("error: Parse error 'Nesting too deep' at line 1", 0), 0u);
    // These objects are never closed, so getting the nesting error rather than an end-of-text
    // error shows that depth is checked on the way down, before recursion can go 100000 levels
    // deep.
    std::string objects = "a = ";
    for (u32 i = 0; i < 100000; ++i)
        objects += "{b=";
    EXPECT_EQ(parse_text(objects).rfind("error: Parse error 'Nesting too deep'", 0), 0u);
}

TEST_F(SettingsParser, LongStringsLeaveTheScratchBuffer) {
    // The same 5000 bytes serve as a quoted string, a triple-quoted string and a bare key, so each
    // of the three ways of reading text has to grow.
    std::string body(5000, 'x');
    EXPECT_EQ(parse_text("s = \"" + body + "\" r = \"\"\"" + body + "\"\"\" " + body + " = 1"),
              "{r:'" + body + "',s:'" + body + "'," + body + ":1}");
}

TEST_F(SettingsParser, ValuesKeepWhereTheyStartWhenAsked) {
    const std::string text = "a = 1\nb = { c = [true, \"x\"] }\n";
    TestAllocator a;
    {
        ConfigValue v(a);
        ASSERT_EQ(config::parse_with_offsets(text.c_str(), u32(text.size()), v), nullptr);
        // Offsets count bytes from the start of the text and point at a value's first character,
        // including its bracket or quote: here 4 for the 1, then 10, 16 and 23 below.
        EXPECT_EQ(config::source_offset(v.get("a")), text.find('1'));
        EXPECT_EQ(config::source_offset(v.get("b")), text.find('{'));
        const ConfigValue &c = v.get("b").get("c");
        EXPECT_EQ(config::source_offset(c), text.find('['));
        EXPECT_EQ(config::source_offset(c.element(1)), text.find('"'));
        // The offsets leave the values' types and contents alone.
        EXPECT_TRUE(c.element(0).to_bool());
        EXPECT_STREQ(c.element(1).c_str(), "x");
        // A plain parse keeps none.
        ConfigValue plain(a);
        ASSERT_EQ(config::parse(text.c_str(), u32(text.size()), plain), nullptr);
        // The same element starts at 23, so 0 shows that nothing was recorded.
        EXPECT_EQ(config::source_offset(plain.get("b").get("c").element(1)), 0u);
    }
    // Checked outside the inner block, after both trees have been destroyed.
    EXPECT_TRUE(a.blocks.empty());
}
