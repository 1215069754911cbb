/*
 * Exercises a config tree whose values change type in place: a setter or container call replaces
 * what the value held, and access by key or index creates what is missing as nil. Strings, arrays
 * and objects live on an allocator, so many tests check which one a value reports after a reset, a
 * type change or a copy. Lookups that find nothing give a shared empty value or the end iterator
 * and leave the tree as it was. The test allocator's block list shows whether replaced contents
 * were freed.
 */
#include "config_dump.h"
#include "foundation/config/config_value.h"
#include "support/crash_capture.h"
#include "support/test_allocator.h"

using namespace tarrowen;
using tarrowen::test::dump;
using tarrowen::test::TestAllocator;

namespace {

// {a: [1, 'x', {b: true}], c: 2.5}
void fill_sample(ConfigValue &v) {
    // Key access turns the nil `v` into an object, and the first push_back turns the new nil
    // member into an array.
    ConfigValue &a = v["a"];
    a.push_back().set_integer(1);
    a.push_back().set_string("x");
    a.push_back()["b"].set_bool(true);
    v["c"].set_float(2.5f);
}

} // namespace

TEST(ConfigValue, ResetKeepsTheAllocatorOfContainersOnly) {
    TestAllocator a;
    ConfigValue integer(a);
    integer.set_integer(3);
    // allocator() answers null for a scalar, and also for the nil that reset leaves behind it. A
    // string's allocator stays visible after reset, although its memory is freed.
    EXPECT_EQ(integer.allocator(), nullptr);
    integer.reset();
    EXPECT_TRUE(integer.is_nil());
    EXPECT_EQ(integer.allocator(), nullptr);

    ConfigValue string(a);
    string.set_string("text");
    string.reset();
    EXPECT_TRUE(string.is_nil());
    EXPECT_EQ(string.allocator(), &a);
    EXPECT_TRUE(a.blocks.empty());
}

// A value that held a number keeps the allocator it was made with, so it can still take a
// container; without that it would have no allocator to make one from.
TEST(ConfigValue, ScalarsCanBecomeContainers) {
    TestAllocator a;
    ConfigValue v(a);
    v.set_bool(true);
    v.set_float(1.5f);
    v["x"].set_integer(4);
    EXPECT_EQ(v.allocator(), &a);
    EXPECT_EQ(dump(v), "{x:4}");

    ConfigValue &member = v["x"];
    // Takes one member from integer to array, back to integer and then to string, each step
    // dropping the former contents.
    member.at(1).set_string("s");
    member.set_integer(2);
    EXPECT_STREQ(member.set_string("t"), "t");
    EXPECT_EQ(member.allocator(), &a);

    ConfigValue target(a);
    target.set_integer(9);
    target = v;
    EXPECT_TRUE(test::all_on(target, &a));
    EXPECT_EQ(dump(target), "{x:'t'}");
}

TEST(ConfigValue, AValueWithoutAllocatorRefusesContainers) {
    test::CrashCapture capture;
    ConfigValue v;
    v.set_integer(1); // scalars need none
    EXPECT_EQ(capture.exit_code_of([&] { v.make_array(); }), 0xFA718003u);
    EXPECT_EQ(capture.reports.at(0).message, "The value has no allocator");
}

TEST(ConfigValue, ArrayAccessGrowsWithNilElements) {
    TestAllocator a;
    ConfigValue v(a);
    ConfigValue &last = v.at(5);
    EXPECT_EQ(v.type(), ConfigValue::ARRAY);
    EXPECT_EQ(v.size(), 6u);
    EXPECT_EQ(&last, &v.element(5));
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_TRUE(v.element(i).is_nil());
        EXPECT_EQ(v.element(i).allocator(), &a);
    }
    // element() never grows the array: index 6 is one past the end and gives the shared empty
    // value, where at(6) would have added an element.
    EXPECT_EQ(&v.element(6), &config::empty_value());

    v.push_back().set_integer(7);
    EXPECT_EQ(v.size(), 7u);
    v.resize(2);
    EXPECT_EQ(dump(v), "[nil,nil]");

    ConfigValue nil(a);
    v = nil; // frees the array, keeps its allocator
    EXPECT_TRUE(v.is_nil());
    EXPECT_EQ(v.allocator(), &a);
    EXPECT_TRUE(a.blocks.empty());
}

TEST(ConfigValue, KeyAccessTurnsAnArrayIntoAnObject) {
    TestAllocator a;
    ConfigValue v(a);
    v.push_back().set_integer(1);
    v["k"].set_integer(2);
    EXPECT_EQ(v.type(), ConfigValue::OBJECT);
    EXPECT_EQ(dump(v), "{k:2}");
    // size() counts array elements only, so an object with one member gives 0, and so does a
    // string.
    EXPECT_EQ(v.size(), 0u);
    v.set_string("s");
    EXPECT_EQ(v.size(), 0u);
}

TEST(ConfigValue, CopiesUseTheirAllocatorThroughout) {
    TestAllocator source_allocator, target_allocator;
    ConfigValue source(source_allocator);
    fill_sample(source);

    // Copy construction takes over the source's allocator, while the assignment below keeps the
    // target's own and rebuilds the whole tree on it.
    ConfigValue copied(source);
    EXPECT_TRUE(test::all_on(copied, &source_allocator));
    EXPECT_EQ(dump(copied), "{a:[1,'x',{b:true}],c:f2.5}");

    ConfigValue assigned(target_allocator);
    assigned.set_string("old");
    assigned = source;
    EXPECT_TRUE(test::all_on(assigned, &target_allocator));
    EXPECT_EQ(dump(assigned), dump(source));

    // The source may lie inside the target.
    assigned = assigned["a"];
    EXPECT_EQ(dump(assigned), "[1,'x',{b:true}]");
    assigned = assigned;
    EXPECT_EQ(dump(assigned), "[1,'x',{b:true}]");
}

TEST(ConfigValue, FlagBitsAboveTheTypeStayUntilACopy) {
    TestAllocator a;
    ConfigValue v(a), other(a);
    // 0x100 lies outside the type bits. Setters and make_array replace only the type, so the bit
    // survives them, but assignment takes the source's flags whole and leaves 0x200 with no trace
    // of 0x100.
    v._flags |= 0x100;
    v.set_integer(1);
    v.make_array();
    EXPECT_EQ(v._flags, 0x100u | ConfigValue::ARRAY);
    other._flags = 0x200 | ConfigValue::NIL;
    v = other;
    EXPECT_EQ(v._flags, 0x200u);
}

TEST(ConfigValue, MembersIterateInByteOrder) {
    TestAllocator a;
    ConfigValue v(a);
    v.make_object();
    EXPECT_EQ(v.begin(), v.end());
    v["b"].set_integer(1);
    v["a"].set_integer(2);
    v["B"].set_integer(3);
    std::string order;
    for (ConfigValue::Iterator it = v.begin(); it != v.end(); ++it)
        order += it.key().c_str();
    // Upper case sorts first because 'B' is byte 0x42 and 'a' is 0x61; insertion order plays no
    // part.
    EXPECT_EQ(order, "Bab");

    ConfigValue scalar(a);
    scalar.set_integer(1);
    // Iteration and lookup also work on values that are not objects and act as if there were no
    // members.
    EXPECT_EQ(scalar.begin(), scalar.end());
    EXPECT_EQ(scalar.find("a"), scalar.end());
    EXPECT_EQ(&scalar.get("a"), &config::empty_value());
}

TEST(ConfigValue, LookupAndRemovalOfMembers) {
    TestAllocator a;
    ConfigValue v(a);
    fill_sample(v);
    EXPECT_EQ(v.get("c").to_float(), 2.5f);
    EXPECT_EQ(&v.get("missing"), &config::empty_value());
    EXPECT_NE(v.find("a"), v.end());
    EXPECT_EQ(v.find("A"), v.end());

    ConfigValue::Iterator next = v.erase(v.find("c")); // the last in key order
    EXPECT_EQ(next, v.end());
    next = v.erase(v.begin());
    EXPECT_EQ(next, v.end());
    EXPECT_EQ(v.type(), ConfigValue::OBJECT);
    EXPECT_EQ(dump(v), "{}");
    // Key access alone is enough to create a nil member, so the removal of "x" below succeeds.
    v["x"];
    EXPECT_FALSE(v.remove("y"));
    EXPECT_TRUE(v.remove("x"));
    EXPECT_EQ(v.begin(), v.end());
}

TEST(ConfigValue, ErasingManyMembersReturnsTheFollowingOnes) {
    TestAllocator a;
    ConfigValue v(a);
    for (u32 i = 0; i < 200; ++i) {
        char key[8];
        // Three digits with leading zeros make byte order equal numeric order; without them k10
        // would come before k2, and the loop could not expect i + 1 next.
        snprintf(key, sizeof key, "k%03u", i);
        v[key].set_integer(i32(i));
    }
    ConfigValue::Iterator it = v.find("k100");
    for (u32 i = 100; i < 200; i += 2) {
        // erase() ends the use of the old iterator, so the loop goes on from the one returned. For
        // i = 100 that is k101, and the increment steps to k102.
        it = v.erase(it); // erase k<i>, then step over k<i+1>
        ASSERT_NE(it, v.end());
        EXPECT_EQ(it.value().to_integer(), i32(i + 1));
        ++it;
    }
    EXPECT_EQ(it, v.end());
    u32 count = 0;
    for (it = v.begin(); it != v.end(); ++it)
        ++count;
    // The even keys k100 to k198 are gone, 50 of the 200.
    EXPECT_EQ(count, 150u);
}

TEST(ConfigValue, ReadersGiveDefaultsForOtherTypes) {
    TestAllocator a;
    ConfigValue v(a);
    v.set_string("s");
    // Readers do not convert between types: a string gives false, 0 and 0.0, and an integer gives
    // an empty text.
    EXPECT_FALSE(v.to_bool());
    EXPECT_EQ(v.to_integer(), 0);
    EXPECT_EQ(v.to_float(), 0.0f);
    v.set_integer(5);
    EXPECT_STREQ(v.c_str(), "");
    EXPECT_EQ(v.to_integer(), 5);
    EXPECT_STREQ(v.set_string(nullptr), "");
    // With an explicit length the zero byte is kept as content, so index 2 is still 'b'.
    EXPECT_EQ(v.set_string("a\0b", 3)[2], 'b');
}
