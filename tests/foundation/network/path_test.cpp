/*
 * Checks path::split and path::stays_below_root on tables of paths, with no file on disk involved.
 */
#include "foundation/network/path.h"
#include "support/test_allocator.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

std::vector<std::string> split(const char *path) {
    test::TestAllocator a;
    Array<DynamicString> parts(a);
    parts.resize(1); // split clears what was there
    path::split(path, parts);
    // The parts are copied into std::string because the allocator behind them goes away on return.
    std::vector<std::string> out;
    for (const DynamicString &p : parts)
        out.push_back(p.c_str());
    return out;
}

TEST(PathSplit, ComponentsFrontToBack) {
    using V = std::vector<std::string>;
    struct Case {
        const char *path;
        V parts;
    };
    // Empty components are kept, so a//b has three parts and a/b/ ends in an empty one. A leading
    // separator becomes a part of its own, and the host of a network path keeps its two
    // backslashes.
    const Case cases[] = {
        {"a/b/c", V{"a", "b", "c"}},
        {"/a/b", V{"/", "a", "b"}},
        {"C:\\x\\y", V{"C:", "x", "y"}},
        {"a//b", V{"a", "", "b"}},
        {"a/b/", V{"a", "b", ""}},
        {"\\\\host\\share", V{"/", "\\\\host", "share"}},
        {"name", V{"name"}},
        {"", V{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(split(c.path), c.parts) << c.path;
}

TEST(PathStaysBelowRoot, RefusesAbsolutePathsAndParentComponents) {
    struct Case {
        const char *path;
        bool below;
    };
    // A component is refused when it is exactly "..", so "..b" and "..." pass. Steps are not
    // balanced against each other: a/.. is refused although it ends at the root itself.
    const Case cases[] = {
        {"", true},          {"a/b.txt", true},      {"a/..b/c..", true}, {"...", true},
        {"./a", true},       {"/etc/passwd", false}, {"\\x", false},      {"C:/x", false},
        {"c:", false},       {"..", false},          {"../x", false},     {"a/../../x", false},
        {"a\\..\\x", false}, {"a/..", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(path::stays_below_root(c.path), c.below) << c.path;
}

} // namespace
