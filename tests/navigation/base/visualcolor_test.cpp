/*
 * Checks that palette colors are picked by index with wrap-around and are all opaque.
 */
#include "wendralruntime/base/visualcolor.h"

#include <gtest/gtest.h>

using namespace Ostra;

TEST(VisualColor, DistinctPalette) {
    const VisualColor red(255, 0, 0), green(0, 128, 0), burlywood(0xDE, 0xB8, 0x87);
    EXPECT_EQ(VisualColor::GetDistinctColor(0), red);
    EXPECT_EQ(VisualColor::GetDistinctColor(30), burlywood);
    EXPECT_EQ(VisualColor::GetDistinctColor(31), red);
    EXPECT_EQ(VisualColor::GetDistinctColorSkippingFirst(0), green);
    // Without the first color 30 remain, so index 30 wraps to green.
    EXPECT_EQ(VisualColor::GetDistinctColorSkippingFirst(30), green);
    // The second argument shortens the cycle, 5 % 4 = 1, but can't stretch it past the palette: 40
    // % 31 = 9.
    EXPECT_EQ(VisualColor::GetDistinctColor(5, 4), VisualColor::GetDistinctColor(1));
    EXPECT_EQ(VisualColor::GetDistinctColor(40, 100), VisualColor::GetDistinctColor(9));
    for (u32 i = 0; i < 31; ++i)
        EXPECT_EQ(VisualColor::GetDistinctColor(i).a, 255);
}
