/*
 * Runs single value nodes of types 228 to 233 over a table of inputs and compares the u32 each
 * leaves in its output slot.
 */
#include "application/flow/flow_value_node.h"

#include <gtest/gtest.h>

namespace tarrowen::test {
namespace {

TEST(FlowBoolNodes, ResultsByType) {
    struct Case {
        u32 type;
        bool a_connected, b_connected;
        u32 a, b, expected;
    };
    // An unconnected input acts as zero: type 232 with only a connected gives 1 for 0 and 0 for 4.
    const Case cases[] = {
        {228, true, true, 7, 1, 1},   {228, true, false, 1, 0, 0}, {229, false, false, 0, 0, 0},
        {229, true, true, 0, 9, 1},   {230, true, true, 1, 2, 0},  {230, true, true, 0, 2, 1},
        {231, false, false, 0, 0, 1}, {231, true, false, 5, 0, 0}, {232, true, true, 1, 2, 0},
        {232, true, true, 3, 3, 1},   {232, true, false, 0, 0, 1}, {232, true, false, 4, 0, 0},
        {233, true, true, 1, 2, 1},   {233, true, false, 4, 0, 1}, {233, false, false, 0, 0, 0},
    };
    for (const Case &k : cases) {
        const u32 a = k.a_connected ? SA : NC, b = k.b_connected ? SB : NC;
        ValueNode n(k.type, k.type == 231 ? std::vector<u32>{a, SC} : std::vector<u32>{a, b, SC});
        n.set(SA, k.a);
        n.set(SB, k.b);
        // No row expects 77, so a node that leaves its output unwritten fails.
        n.set(SC, 77u);
        n.run();
        EXPECT_EQ(n.get<u32>(SC), k.expected) << "type " << k.type << " a " << k.a << " b " << k.b;
    }
}

} // namespace
} // namespace tarrowen::test
