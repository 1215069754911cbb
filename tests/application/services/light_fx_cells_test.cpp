/*
 * Checks the store of 27 light cells: how a colour is packed into 32 bits, how changed cells are
 * grouped into calls, and how a fade advances with each update. Updates report through
 * `record_light`, which appends mask and colour to the shared `sent` list, so tests clear that
 * list before the pass they examine.
 */
#include "application/services/light_fx_cells.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace tarrowen;

namespace {

std::vector<std::pair<u32, u32>> sent;

u32 record_light(u32 mask, u32 color) {
    sent.emplace_back(mask, color);
    return 0;
}

const float RED[4] = {1, 0, 0, 1};
const float BLUE[4] = {0, 0, 1, 1};

} // namespace

// Channels are clamped to 0 to 1 and rounded: 0.5 * 255 = 127.5 becomes 0x80, and 0.25 * 255 =
// 63.75 becomes 0x40.
TEST(LightFxCells, PacksColoursAsAlphaRedGreenBlueBytes) {
    struct Case {
        float color[4];
        u32 packed;
    } cases[] = {
        {{1, 0, 0, 1}, 0xFFFF0000},
        {{0.5f, 0.25f, 0.0f, 1.0f}, 0xFF804000},
        {{-1, 2, 1.0000001f, 0}, 0x0000FFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pack_light_fx_color(c.color), c.packed);
}

TEST(LightFxCells, SendsEachChangedColourOnceWithEqualCellsInOneCall) {
    LightFxCells cells;
    sent.clear();
    cells.set_color(LightFxCells::ALL_CELLS, RED, 0);
    EXPECT_EQ(cells.update(0.033f, record_light), 1u);
    EXPECT_EQ(sent, (std::vector<std::pair<u32, u32>>{{0x7FFFFFF, 0xFFFF0000}}));

    sent.clear();
    EXPECT_EQ(cells.update(0.033f, record_light), 0u) << "nothing changed";
    cells.set_color(0x5, BLUE, 0);
    cells.mark_all_changed();
    EXPECT_EQ(cells.update(0.033f, record_light), 2u);
    // Mask 0x5 is cells 0 and 2; the other 25 give 0x7FFFFFF minus 0x5 = 0x7FFFFFA.
    EXPECT_EQ(sent, (std::vector<std::pair<u32, u32>>{{0x5, 0xFF0000FF}, {0x7FFFFFA, 0xFFFF0000}}));
}

TEST(LightFxCells, AFadeReachesItsTargetAfterItsTimeAndStaysThere) {
    LightFxCells cells;
    cells.set_color(1u << 4, RED, 2.0f);
    const float *red = cells.cells[4].color;
    float previous = 0.0f;
    u32 steps = 0;
    // The bound of 100 ends the loop should the fade never arrive.
    while (red[0] != 1.0f && steps < 100) {
        sent.clear();
        cells.update(0.033f, record_light);
        ++steps;
        EXPECT_EQ(sent.size(), 1u) << "a fading cell is sent every pass";
        EXPECT_GT(red[0], previous);
        previous = red[0];
    }
    // 2 / 0.033 is about 60.6, so the 61st step passes the end and must land exactly on the
    // target.
    EXPECT_EQ(steps, 61u) << "2 s in steps of 33 ms";
    EXPECT_EQ(red[3], 1.0f);
    EXPECT_EQ(cells.fades[4].remaining, 0.0f);
    sent.clear();
    cells.update(0.033f, record_light);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(red[0], 1.0f);
}
