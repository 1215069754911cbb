/*
 * Checks the text config::write makes from a tree, in its one-line and multiline array layouts,
 * and that config::parse reads that text back. The trees are mostly built by hand through
 * ConfigValue, and written returns the output as a std::string for exact comparison. The last test
 * covers append_ini_extension, which works on a plain character buffer.
 */
#include "config_dump.h"
#include "foundation/config/settings_text.h"
#include "global_allocators.h"
#include "support/test_allocator.h"

#include <string>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

class SettingsWriter : public tarrowen::test::WithGlobalAllocators {};

namespace {

std::string written(const ConfigValue &root, bool multiline = false) {
    TestAllocator a;
    StringStream out(a);
    config::write({multiline}, root, out);
    // Copied by size, because a written string may contain 0 bytes.
    return std::string(out.data(), out.size());
}

} // namespace

TEST_F(SettingsWriter, MembersInKeyOrderWithoutNils) {
    TestAllocator a;
    ConfigValue root(a);
    root["b"].push_back().set_integer(1);
    root["b"].push_back().set_integer(2);
    root["a"]["c"].set_string("q\"q");
    // Left unset and therefore nil, so no line for n may appear.
    root["n"];
    // Each root member begins with a line feed and one more ends the text. Objects take a line per
    // member in both layouts; multiline changes just the arrays.
    EXPECT_EQ(written(root), "\na = {\n\tc = \"q\\\"q\"\n}\nb = [ 1 2 ]\n");
    EXPECT_EQ(written(root, true), "\na = {\n\tc = \"q\\\"q\"\n}\nb = [\n\t1\n\t2\n]\n");
}

TEST_F(SettingsWriter, ValuesAndKeys) {
    TestAllocator a;
    ConfigValue root(a);
    root["t"].set_bool(true);
    root["f"].set_float(2.0f);
    root["g"].set_float(0.25f);
    root["i"].set_integer(-3);
    root["s"].set_string("tab\there \\ end");
    root["with space"].set_integer(1);
    root[""].set_integer(2);
    root["Under_9"].set_integer(3);
    root["e"].make_array();
    root["o"].make_object();
    root["o"]["nil"];
    ConfigValue &nested = root["x"].push_back();
    nested.push_back();
    nested.push_back()["k"].set_bool(false);
    // Keys are sorted by their own bytes, so the empty key comes first, Under_9 precedes the
    // lowercase keys, and the quotes around "with space" do not count. A nil member vanishes,
    // leaving o empty, but a nil array element is written as null, since dropping it would shift
    // its neighbours. The k has three tabs because both arrays and the object add a level.
    EXPECT_EQ(written(root), "\n = 2"
                             "\nUnder_9 = 3"
                             "\ne = [ ]"
                             "\nf = 2"
                             "\ng = 0.25"
                             "\ni = -3"
                             "\no = {\n}"
                             "\ns = \"tab\there \\\\ end\""
                             "\nt = true"
                             "\n\"with space\" = 1"
                             "\nx = [ [ null {\n\t\t\tk = false\n\t\t} ] ]"
                             "\n");
    EXPECT_EQ(written(root["e"], true), "\n"); // not an object
}

TEST_F(SettingsWriter, SecondStringKindIsWrittenByByteCount) {
    TestAllocator a;
    ConfigValue root(a);
    ConfigValue &bytes = root["b"];
    bytes.set_string("x\0\"y", 4);
    // Swaps the type bits alone; the other flags and the stored string stay.
    bytes._flags = (bytes._flags & ~ConfigValue::TYPE_MASK) | ConfigValue::BYTE_STRING;
    // The explicit length of 13 is needed, as the literal would otherwise end at its inner 0 byte.
    EXPECT_EQ(written(root), std::string("\nb = \"x\0\\\"y\"\n", 13));
}

// What the writer makes reads back as the same tree, floats that print whole becoming integers.
TEST_F(SettingsWriter, ReadsBack) {
    TestAllocator a;
    const char text[] = "a = [1 2.5 \"s\\\\\" {b = [true null]}] \"k y\" = {z = 2.0} w = -0.125";
    ConfigValue first(a), second(a);
    ASSERT_EQ(config::parse(text, sizeof text - 1, first), nullptr);
    for (bool multiline : {false, true}) {
        std::string out = written(first, multiline);
        // Clears the tree of the previous round, so that the dump shows what this layout alone
        // produced.
        second.reset();
        ASSERT_EQ(config::parse(out.c_str(), u32(out.size()), second), nullptr) << out;
        EXPECT_EQ(test::dump(second), "{a:[1,f2.5,'s\\',{b:[true,nil]}],k y:{z:2},w:f-0.125}");
    }
}

TEST_F(SettingsWriter, AppendIniExtension) {
    struct Case {
        const char *text;
        u32 capacity;
        const char *expected;
    } cases[] = {
        {"settings", 14, "settings.ini"},
        {"settings", 13, "settings.ini"},
        {"settings", 12, "settings.in"},
        {"settings", 10, "settings."},
        {"settings", 9, "settings"},
        {"", 5, ".ini"},
        {"", 1, ""},
    };
    for (const Case &c : cases) {
        char buffer[32] = {};
        strcpy(buffer, c.text);
        // The capacity includes the terminator: "settings.ini" has 12 characters and needs 13,
        // while 12 leaves room for "settings.in".
        config::append_ini_extension(buffer, c.capacity);
        EXPECT_STREQ(buffer, c.expected) << c.text << " " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], 0) << "wrote past the capacity";
    }
}
