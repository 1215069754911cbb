/*
 * Tests the growable array, the string and the string stream, mostly by their sizes, capacities
 * and block ownership. The allocator from the test support records live blocks and the last
 * alignment, so a test can tell whether storage was reused, moved or given back. Several cases
 * pass an element or the string's own text back into the container, which works just if the value
 * survives growth and shifting. Strings count their terminator in size(), while the stream does
 * not.
 */
#include "foundation/collection/dynamic_string.h"
#include "foundation/collection/string_stream.h"
#include "support/test_allocator.h"

#include <string>
#include <vector>

using namespace tarrowen;
using tarrowen::test::TestAllocator;

TEST(Array, PushBackGrowthRule) {
    TestAllocator a;
    Array<u32> values(a);
    std::vector<u32> capacities;
    for (u32 i = 0; i < 150; ++i) {
        values.push_back(i);
        if (capacities.empty() || capacities.back() != values.capacity())
            capacities.push_back(values.capacity());
    }
    // A full array grows to twice its capacity plus 10: 0 gives 10, then 30, 70 and 150.
    EXPECT_EQ(capacities, (std::vector<u32>{10, 30, 70, 150}));
    for (u32 i = 0; i < 150; ++i)
        ASSERT_EQ(values[i], i);
    EXPECT_EQ(a.last_alignment, 4u);
}

TEST(Array, ResizeAndSetCapacity) {
    // Resizing past the capacity takes the larger of the growth rule and the request. From 3, the
    // rule gives 2 * 3 + 10 = 16, enough for 5 but not for 20, which is then taken exactly. A size
    // that fits leaves the capacity alone.
    struct Case {
        u32 start_capacity, resize_to, expected_capacity;
    } cases[] = {{3, 5, 16}, {3, 20, 20}, {0, 1, 10}, {10, 10, 10}, {10, 4, 10}};
    for (const Case &c : cases) {
        TestAllocator a;
        Array<u64> values(a);
        values.set_capacity(c.start_capacity);
        values.resize(c.resize_to);
        EXPECT_EQ(values.capacity(), c.expected_capacity) << c.start_capacity << " -> " << c.resize_to;
        EXPECT_EQ(values.size(), c.resize_to);
    }

    TestAllocator a;
    Array<u32> values(a);
    for (u32 i = 0; i < 8; ++i)
        values.push_back(i + 1);
    // Shrinking keeps the block, so the old 3 and 4 still lie behind the end until the next resize
    // has to overwrite them with zeros.
    values.resize(2);
    EXPECT_EQ(values.capacity(), 10u);
    values.resize(4); // new elements are zero, old values are not revived
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(values[3], 0u);
    // A capacity below the size cuts elements off the end; zero gives the block back and leaves a
    // null pointer.
    values.set_capacity(1);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 1u);
    values.set_capacity(0);
    EXPECT_EQ(values.data(), nullptr);
    EXPECT_EQ(values.size(), 0u);
    EXPECT_TRUE(a.blocks.empty());
}

TEST(Array, AllocatorSlackBecomesCapacity) {
    TestAllocator a(nullptr, 9);
    Array<u32> values(a);
    values.push_back(1);
    EXPECT_EQ(values.capacity(), 12u); // (40 + 9) / 4
}

TEST(Array, InsertEraseAndSelfReferences) {
    TestAllocator a;
    Array<u32> values(a);
    for (u32 i = 0; i < 10; ++i)
        values.push_back(i);
    values.push_back(values[3]); // full: grows while the value lives in the old block
    EXPECT_EQ(values[10], 3u);
    // The source element itself moves when the others shift up, so its value has to be taken
    // first. The front becomes 3, 0, 1, and the erase below removes that 0.
    values.insert(values.begin(), values[10]);
    values.insert(values.end(), 99);
    values.erase(values.begin() + 1);
    std::vector<u32> got(values.begin(), values.end());
    EXPECT_EQ(got, (std::vector<u32>{3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 99}));

    Array<char> bytes(a);
    const char text[] = "held";
    bytes.insert(bytes.end(), text, text); // nothing, into an array that has no block yet
    EXPECT_EQ(bytes.data(), nullptr);
    bytes.insert(bytes.end(), text, text + 4);
    // Inserting "he" in the middle of "held" gives "he" + "he" + "ld".
    bytes.insert(bytes.begin() + 2, text, text + 2);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "heheld");
}

TEST(Array, StringElementsAreBoundAndReleased) {
    TestAllocator outer, inner;
    {
        Array<DynamicString> strings(outer);
        strings.resize(2);
        // An empty string has size 1, its terminator.
        EXPECT_EQ(strings[0].size(), 1u);
        EXPECT_GE(strings[0].capacity(), 10u);
        EXPECT_EQ(&strings[1].allocator(), &outer);
        EXPECT_EQ(outer.last_alignment, 4u); // the empty string's own block, char aligned
        // An element is bound to the array's allocator whatever the source used, so the copy does
        // not depend on the life of inner.
        DynamicString foreign(inner, "from another allocator with a long text");
        strings.push_back(foreign);
        EXPECT_EQ(&strings[2].allocator(), &outer);
        EXPECT_EQ(strings[2], "from another allocator with a long text");
        // After the shift the source sits at index 3, and both strings must hold the full text.
        strings.insert(strings.begin(), strings[2]);
        EXPECT_EQ(strings[0], strings[3]);
        strings.erase(strings.begin() + 1);
        EXPECT_EQ(strings.size(), 3u);

        Array<DynamicString> copy(outer);
        copy = strings;
        EXPECT_EQ(copy[2], "from another allocator with a long text");
        // Different addresses show that the copy owns its text; a shared block would be freed
        // twice.
        EXPECT_NE(copy[2].c_str(), strings[2].c_str());
    }
    EXPECT_TRUE(outer.blocks.empty());
    EXPECT_TRUE(inner.blocks.empty());
}

TEST(Array, SwapExchangesAllocators) {
    TestAllocator a, b;
    {
        Array<u32> x(a), y(b);
        x.push_back(1);
        y.push_back(2);
        y.push_back(3);
        // Blocks and allocators have to change hands together, or a block would be returned to an
        // allocator that did not give it out.
        x.swap(y);
        EXPECT_EQ(&x.allocator(), &b);
        EXPECT_EQ(x.size(), 2u);
        EXPECT_EQ(y[0], 1u);
    }
    EXPECT_TRUE(a.blocks.empty());
    EXPECT_TRUE(b.blocks.empty());
}

TEST(DynamicString, Operations) {
    TestAllocator a;
    DynamicString empty(a, "");
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_GE(empty.capacity(), 10u);

    DynamicString s(a, "a rather long text that needs a block");
    const char *block = s.c_str();
    s.assign("");
    EXPECT_EQ(s.size(), 1u);
    // Assigning a shorter text reuses the block, so the address stays the same.
    EXPECT_EQ(s.c_str(), block);

    DynamicString ab(a, "ab");
    char *appended = ab.append("cd");
    EXPECT_EQ(ab, "abcd");
    EXPECT_EQ(ab.size(), 5u);
    // The result points at the first added character, which is where the old terminator was.
    EXPECT_EQ(appended, ab.data() + 2);
    // The source ends at the very terminator that the first copied character overwrites, so its
    // length must be known before copying starts. The sizes run 5, 9, 17.
    ab.append(ab.c_str()); // appending itself across a growth
    ab.append(ab.c_str());
    EXPECT_EQ(ab, "abcdabcdabcdabcd");

    ab.set_length(2);
    EXPECT_EQ(ab, "ab");
    EXPECT_EQ(ab.size(), 3u);
    ab.set_length(30);
    EXPECT_EQ(ab.size(), 31u);
    EXPECT_EQ(ab[30], 0);
}

TEST(StringStream, Appenders) {
    TestAllocator a;
    struct Case {
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own code.
        void (*append)(StringStream &);
        const char *expected;
    } cases[] = {
        {[](StringStream &s) { s << ""; }, ""},
        {[](StringStream &s) { s << u32(4294967295u); }, "4294967295"},
        {[](StringStream &s) { s << i32(-5); }, "-5"},
        {[](StringStream &s) { s << 0.5f << ' ' << 1e20f; }, "0.5 1e+20"},
        {[](StringStream &s) {
             s << "id " << u32(7) << ": "
               << "x";
         },
         "id 7: x"},
        {[](StringStream &s) { s.append_printf("%s=%03d", "n", 7).append_printf("%s", ""); }, "n=007"},
    };
    for (const Case &c : cases) {
        StringStream s(a);
        c.append(s);
        // Unlike DynamicString, the stream's size leaves out the terminator.
        EXPECT_EQ(s.size(), strlen(c.expected));
        EXPECT_STREQ(s.c_str(), c.expected);
    }

    StringStream grow(a);
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        grow.append_printf("[%d]", i);
        expected += "[" + std::to_string(i) + "]";
    }
    // Ten pieces of 3 characters and ninety of 4 make 390, so the text outgrows its block several
    // times while formatting. The range ends before the terminator.
    EXPECT_EQ(std::string(grow.begin(), grow.end()), expected);
}
