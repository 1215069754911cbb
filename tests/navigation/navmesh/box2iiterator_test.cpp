/*
 * Walks an inner box inside an outer one with Box2iRowMajorIterator and compares the recorded
 * steps with expected cells and indices. Bounds are inclusive, and a walk that cannot be made ends
 * before its first step.
 */
#include "navigation/support/basesystemtest.h"

#include "wendralruntime/math/box2iiterator.h"

#include <vector>

using namespace Ostra;

namespace {
using Box2iIteratorTest = navtest::BaseSystemTest;

struct Step {
    i32 x, y, inner, outer;
    bool operator==(const Step &) const = default;
};

std::vector<Step> Walk(const Box2i *outer, const Box2i *inner) {
    std::vector<Step> steps;
    for (Box2iRowMajorIterator it(outer, inner); !it.IsFinished(); it.Next())
        steps.push_back({it.GetX(), it.GetY(), it.GetInnerIdx(), it.GetOuterIdx()});
    return steps;
}
} // namespace

TEST_F(Box2iIteratorTest, WalksRowsOfTheInnerBoxWithOuterIndices) {
    const Box2i outer(0, 0, 9, 9);
    const Box2i inner(2, 3, 4, 4);
    // The outer box is 10 cells wide, so cell (2, 3) has outer index 3 * 10 + 2 = 32, and the next
    // row starts 10 later at 42.
    const std::vector<Step> expected = {{2, 3, 0, 32}, {3, 3, 1, 33}, {4, 3, 2, 34},
                                        {2, 4, 3, 42}, {3, 4, 4, 43}, {4, 4, 5, 44}};
    EXPECT_EQ(Walk(&outer, &inner), expected);

    // Four columns by three rows, with negative minima that must be subtracted before indexing.
    const Box2i same(-2, -1, 1, 1);
    const auto steps = Walk(&same, &same);
    ASSERT_EQ(steps.size(), 12u);
    for (const Step &s : steps)
        EXPECT_EQ(s.inner, s.outer);

    const Box2i one(5, 5, 5, 5);
    EXPECT_EQ(Walk(&outer, &one), (std::vector<Step>{{5, 5, 0, 55}}));
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(Box2iIteratorTest, EmptyMissingOrOutsideBoxesWalkNothing) {
    const Box2i outer(0, 0, 9, 9);
    const Box2i empty;
    EXPECT_TRUE(Walk(&outer, &empty).empty());
    EXPECT_TRUE(Walk(&empty, &outer).empty());
    EXPECT_TRUE(Walk(nullptr, &outer).empty());
    EXPECT_TRUE(log.seen.empty());

    // Column 10 lies past the outer maximum of 9. The walk is refused as a whole, not clipped to
    // the cells that fit.
    const Box2i sticksOut(8, 8, 10, 9);
    EXPECT_TRUE(Walk(&outer, &sticksOut).empty());
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_TRUE(log.Saw("the innerBox must be fully included in the outerBox"));
}
