/*
 * Checks helpers that report on the running process and the machine: GUID text, version strings,
 * command line, machine id and random seeds, plus raw appends to a stream. Where a helper fills a
 * DynamicString, Array or StringStream, the caller supplies it with its allocator. The tests share
 * no state of their own, but the command line and machine id results depend on where the binary
 * runs.
 */
#include "foundation/collection/string_stream.h"
#include "foundation/utility/process_information.h"
#include "foundation/utility/random.h"
#include "foundation/utility/stream_append.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>

using namespace tarrowen;

namespace {

TEST(MakeGuidString, NeedsRoomForTheTerminator) {
    char text[64];
    memset(text, 'x', sizeof text);
    // The text is 32 digits and 4 dashes, so 36 bytes lack room for the terminator and 37 is the
    // smallest size that works. A refusal still empties the buffer.
    EXPECT_FALSE(make_guid_string(text, 36));
    EXPECT_STREQ(text, "");

    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(make_guid_string(text, 37));
        EXPECT_TRUE(
            std::regex_match(text, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                              "[0-9a-f]{12}")))
            << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_FALSE(make_guid_string(nullptr, 0));
}

TEST(IsDottedVersion, NeedsFourNumbers) {
    struct Case {
        const char *text;
        bool dotted;
    };
    // Parsing is lenient about the numbers: a hex prefix and text after the fourth number pass,
    // but a trailing dot without a number does not.
    const Case cases[] = {{"1.2.3.4", true}, {"10.0.0.0x", true}, {"0x10.1.2.3", true}, {"1.2.3", false},
                          {"1.2.3.", false}, {"", false},         {"a.b.c.d", false}};
    for (const Case &c : cases)
        EXPECT_EQ(is_dotted_version(c.text), c.dotted) << c.text;
}

TEST(CommandLineArguments, StartWithTheProgram) {
    test::TestAllocator a;
    Array<DynamicString> args(a);
    command_line_arguments(args);
    ASSERT_GE(args.size(), 1u);
    EXPECT_NE(std::string(args[0].c_str()).find("foundation_tests"), std::string::npos);
    for (const DynamicString &arg : args)
        EXPECT_EQ(&arg.allocator(), &a);
}

TEST(MachineGuid, ReadsTheSystemsId) {
    test::TestAllocator a;
    DynamicString id(a);
    const bool has_id = access("/etc/machine-id", R_OK) == 0;
    const bool read = machine_guid(id);
    EXPECT_EQ(read, has_id);
    if (has_id) {
        EXPECT_TRUE(std::regex_match(id.c_str(), std::regex("[0-9a-f]{32}"))) << id.c_str();
    }
}

TEST(RandomSeed, DiffersBetweenCalls) {
    EXPECT_NE(random_seed(), random_seed());
    EXPECT_EQ(&global_random(), &global_random());
}

TEST(StreamAppend, AddsRawBytesWithoutATerminator) {
    test::TestAllocator a;
    StringStream s(a);
    append(s, "ab\0c", 4);
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_EQ(memcmp(s.data(), "ab\0c", 4), 0);
}

} // namespace
