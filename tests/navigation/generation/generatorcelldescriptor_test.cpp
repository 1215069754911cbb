/*
 * Checks that Compute turns a cell position into pixel, coordinate and metre boxes, with the
 * overlap added to the enlarged ones, and that the leading fields keep their order in memory.
 */
#include "wendralgeneration/generator/cellgenerationtask.h" // compiled here until the cell driver uses it
#include "wendralgeneration/generator/generatorcelldescriptor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Ostra;

namespace {
void ExpectBox(const GeneratorIntBox &b, i32 minX, i32 minY, i32 maxX, i32 maxY) {
    EXPECT_EQ(b.minX, minX);
    EXPECT_EQ(b.minY, minY);
    EXPECT_EQ(b.maxX, maxX);
    EXPECT_EQ(b.maxY, maxY);
}
} // namespace

TEST(GeneratorCellDescriptor, BoxesOfACellAndItsOverlap) {
    GeneratorCellDescriptor d;
    d.Compute(0, 0, 128, 20, 2, 0.2f);
    ExpectBox(d.cellPixelBox, 0, 0, 19, 19);
    EXPECT_EQ(d.cellPixelSize.width, 20);
    ExpectBox(d.enlargedPixelBox, -2, -2, 21, 21);
    EXPECT_EQ(d.enlargedPixelSize.height, 24);
    // A pixel spans 128 coordinates, so 20 pixels reach 2560; both ends count, which makes the
    // size 2561.
    ExpectBox(d.cellCoordBox, 0, 0, 2560, 2560);
    EXPECT_EQ(d.cellCoordSize.width, 2561);
    ExpectBox(d.enlargedCoordBox, -256, -256, 2816, 2816);
    EXPECT_EQ(d.enlargedCoordSize.height, 3073);
    EXPECT_FLOAT_EQ(d.cellBoxInMeters[2], 4.0f);

    d.Compute(-1, 3, 128, 20, 2, 0.2f);
    // Cell -1 of 20 pixels covers -20 to -1, so neighbouring cells share no pixel.
    ExpectBox(d.cellPixelBox, -20, 60, -1, 79);
    EXPECT_FLOAT_EQ(d.cellBoxInMeters[0], -4.0f);

    // The written form: thirty words in field order.
    i32 words[30];
    std::memcpy(words, &d, sizeof(words));
    EXPECT_EQ(words[0], -1);
    EXPECT_EQ(words[2], -20);
    EXPECT_EQ(words[8], -22); // enlarged min x
    EXPECT_EQ(words[12], 24); // enlarged width
}
