#include "application/script/if_utf8.h"
#include "application/script/unicode_case.h"
#include "lua_test_support.h"

#include <gmock/gmock.h>
#include <string>

using namespace tarrowen;
using namespace tarrowen::test;
using testing::HasSubstr;

namespace {

class Utf8ModuleTest : public LuaTest {
protected:
    void SetUp() override {
        LuaTest::SetUp();
        script_interface_utf8::load(*env);
        ASSERT_EQ(run("Utf8 = tarrowen.Utf8"), "");
    }

    // Utf8.<function>(text) as text, or the error.
    std::string call(const char *function, const std::string &text) {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "text");
        const std::string code = std::string("return tostring(Utf8.") + function + "(text))";
        const std::string error = run(code.c_str(), 1);
        return error.empty() ? pop_string() : "error: " + error;
    }
    std::string location(const std::string &text, int i) {
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "text");
        const std::string code =
            "local a, b = Utf8.location(text, " + std::to_string(i) + ") return a .. ' ' .. b";
        const std::string error = run(code.c_str(), 1);
        return error.empty() ? pop_string() : "error: " + error;
    }
};

TEST_F(Utf8ModuleTest, LocationFindsTheCharacterHoldingAByte) {
    const std::string s = "a\xC3\xA9";
    const struct {
        std::string text;
        int i;
        std::string expected;
    } cases[] = {
        {s, 1, "1 2"},
        {s, 2, "2 4"},
        {s, 3, "2 4"},
        {"\xF0\x9F\x98\x80!", 4, "1 5"},
        {"\xF0\x9F\x98\x80!", 5, "5 6"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(location(c.text, c.i), c.expected) << c.i;

    EXPECT_THAT(location(s, 0), HasSubstr("Index 0 out of string " + s));
    EXPECT_THAT(location(s, 4), HasSubstr("Index 4 out of string " + s));
    EXPECT_THAT(location("", 1), HasSubstr("Index 1 out of string "));
    // A character that starts with a byte that starts nothing has no location.
    EXPECT_THAT(location("\x80z", 1), HasSubstr("invalid UTF-8"));
}

TEST_F(Utf8ModuleTest, CaseChangesUseTheSimpleMappingsOfUnicodeSixPointThree) {
    const struct {
        const char *function;
        std::string text, expected;
    } cases[] = {
        {"upper", "abc \xC3\xA9t\xC3\xA9 123", "ABC \xC3\x89T\xC3\x89 123"},
        {"lower", "ABC \xC3\x89T\xC3\x89 123", "abc \xC3\xA9t\xC3\xA9 123"},
        {"upper", "\xC4\xB1", "I"},                        // dotless i
        {"upper", "\xC3\x9F", "\xC3\x9F"},                 // sharp s has no simple upper case
        {"lower", "\xC4\xB0", "i"},                        // I with dot above
        {"lower", "\xE1\xBA\x9E", "\xC3\x9F"},             // capital sharp s
        {"upper", "\xC8\xBF", "\xE2\xB1\xBE"},             // a mapping that grows from two bytes to three
        {"lower", "\xF0\x90\x90\xA7", "\xF0\x90\x91\x8F"}, // the last Deseret pair
        {"upper", "\xF0\x90\x91\x8F", "\xF0\x90\x90\xA7"},
        // Mappings that came with later characters are not made.
        {"upper", "\xEA\x9F\x81", "\xEA\x9F\x81"}, // U+A7C1 (14.0)
        {"upper", "\xE1\x83\x90", "\xE1\x83\x90"}, // Georgian an: its capital came in 11.0
        {"upper", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(c.function, c.text), c.expected) << c.function << " " << c.text;
}

TEST_F(Utf8ModuleTest, TheCaseTablesAreSortedAndHoldTheExpectedPairs) {
    const struct {
        const UnicodeCaseTable &table;
        u32 count;
        UnicodeCasePair first, last;
    } tables[] = {
        {unicode_upper_case, 1051, {0x61, 0x41}, {0x1044F, 0x10427}},
        {unicode_lower_case, 1043, {0x41, 0x61}, {0x10427, 0x1044F}},
    };
    for (const auto &t : tables) {
        ASSERT_EQ(t.table.count, t.count);
        EXPECT_EQ(t.table.pairs[0].from, t.first.from);
        EXPECT_EQ(t.table.pairs[0].to, t.first.to);
        EXPECT_EQ(t.table.pairs[t.count - 1].from, t.last.from);
        EXPECT_EQ(t.table.pairs[t.count - 1].to, t.last.to);
        for (u32 i = 1; i < t.count; ++i)
            ASSERT_LT(t.table.pairs[i - 1].from, t.table.pairs[i].from) << i;
        // Every pair is found, and the gaps around each give their own code point back.
        for (u32 i = 0; i < t.count; ++i) {
            const UnicodeCasePair p = t.table.pairs[i];
            ASSERT_EQ(unicode_map_case(t.table, p.from), p.to);
            if (i == 0 || t.table.pairs[i - 1].from != p.from - 1) {
                ASSERT_EQ(unicode_map_case(t.table, p.from - 1), p.from - 1);
            }
        }
        EXPECT_EQ(unicode_map_case(t.table, 0x10FFFF), 0x10FFFFu);
    }
}

TEST_F(Utf8ModuleTest, ValidTellsWholeSequencesFromBrokenOnes) {
    const struct {
        std::string text;
        const char *expected;
    } cases[] = {
        {"", "true"},          {"a\xC3\xA9", "true"}, {"\xF0\x9F\x98\x80", "true"},
        {"\xC3\x28", "false"}, {"\xE2\x82", "false"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call("valid", c.text), c.expected) << c.text;
}

TEST_F(Utf8ModuleTest, BytesThatStartNoSequenceAreScriptErrors) {
    for (const char *function : {"upper", "lower"}) {
        EXPECT_THAT(call(function, "ab\x80z"), HasSubstr("invalid UTF-8")) << function;
        EXPECT_THAT(call(function, "\xF8\x88\x80\x80\x80"), HasSubstr("invalid UTF-8")) << function;
        // A last character cut short is as invalid as a stray byte, for both directions alike.
        for (const char *cut : {"abc\xC3", "\xE2\x82", "x\xF0\x9F\x98"})
            EXPECT_THAT(call(function, cut), HasSubstr("invalid UTF-8")) << function << " " << cut;
    }
    EXPECT_THAT(run("Utf8.upper(nil)"), HasSubstr("string expected"));
    // The state goes on working after the errors.
    EXPECT_EQ(call("upper", "still here"), "STILL HERE");
}

} // namespace
