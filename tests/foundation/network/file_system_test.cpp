/*
 * Checks path::join on a table of pairs.
 */
#include "foundation/network/file_system.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>

using namespace tarrowen;

namespace {

TEST(PathJoin, InsertsOneSeparatorOnlyBetweenTwoParts) {
    struct Case {
        const char *a, *b, *joined;
    };
    // Separators are not merged: "data/" and "x" give "data//x". A lone "/" in front is the
    // exception and gets no second one.
    const Case cases[] = {
        {"data", "x/y", "data/x/y"},
        {"", "x", "x"},
        {"/", "x", "/x"},
        {"data", "", "data"},
        {"data", "/x", "data//x"},
        {"data/", "x", "data//x"},
    };
    test::TestAllocator a;
    for (const Case &c : cases)
        EXPECT_STREQ(path::join(c.a, c.b, a).c_str(), c.joined) << c.a << " + " << c.b;
}

} // namespace
