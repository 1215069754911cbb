/*
 * Draws the cell box of a small graph into a recording display list and compares the shapes with
 * their expected order, corners and colours. The graph comes from TestAbstractGraph, and its blob
 * is read in place from the built image.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testabstractgraph.h"

#include "wendralruntime/abstractgraph/abstractgraph.h"
#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;

namespace {

class AbstractGraphCellBoxDisplayTest : public navtest::BaseSystemTest {};

TEST_F(AbstractGraphCellBoxDisplayTest, DrawsTheBoxThenEachUncoveredCellRowByRow) {
    navtest::TestAbstractGraph test;
    // Cells are added row by row, and uncovered follows the same order: its index is 3 * y + x -
    // 1, so entry 1 is (2, 0) and entry 3 is (1, 1).
    for (i32 y = 0; y < 2; ++y)
        for (i32 x = 1; x < 4; ++x)
            test.AddCell(x, y);
    // Cells (2, 0) and (1, 1) uncovered.
    test.uncovered = {false, true, false, true, false, false};
    const navtest::BlobImage image = test.Build();
    // The blob is only a view into image, which must outlive it.
    const AbstractGraphBlob &blob = *reinterpret_cast<const AbstractGraphBlob *>(image.data());
    DatabaseGenMetrics metrics;
    metrics.SetFromNavMeshGenParameters(test.parameters);
    const float cell = float(metrics.cellSizeInCoord) * metrics.integerPrecision;
    navtest::RecordingDisplayListManager manager;
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("cells", "test");
        AbstractGraph::DisplayCellBox(scope, metrics, blob.m_cellBox, blob);
    }
    const navtest::CommittedList &list = *manager.Named("cells")[0];
    ASSERT_EQ(list.shapes.size(), 3u);
    EXPECT_EQ(list.shapes[0].kind, u32(DisplayShape_Box));
    // The box's maximum cell is included, so x runs from 1 cell to 3 + 1 = 4 cells and y from 0 to
    // 1 + 1 = 2.
    EXPECT_EQ(list.shapes[0].params, (std::vector<float>{cell, 0.0f, -100.0f, 4 * cell, 2 * cell, 100.0f}));
    for (const navtest::DrawnShape &shape : list.shapes) {
        // Box and quads alike are outlines: the fill has zero alpha.
        EXPECT_TRUE(shape.color.m_lineColor == VisualColor(128, 0, 128, 255));
        EXPECT_TRUE(shape.color.m_triangleColor == VisualColor(0, 0, 0, 0));
    }
    // Corners in drawing order from the minimum corner, along y first. The order counts, as the
    // parameters are compared as one list.
    auto quad = [cell](float x, float y) {
        return std::vector<float>{x * cell,       y * cell,       0.0f, x * cell,       (y + 1) * cell, 0.0f,
                                  (x + 1) * cell, (y + 1) * cell, 0.0f, (x + 1) * cell, y * cell,       0.0f};
    };
    EXPECT_EQ(list.shapes[1].kind, u32(DisplayShape_Quad));
    EXPECT_EQ(list.shapes[1].params, quad(2, 0));
    EXPECT_EQ(list.shapes[2].params, quad(1, 1));

    // Without metrics it is reported and drawn anyway.
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("unset", "test");
        AbstractGraph::DisplayCellBox(scope, DatabaseGenMetrics(), blob.m_cellBox, blob);
    }
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
    // Only the number of shapes is checked, since unset metrics give no meaningful cell size.
    EXPECT_EQ(manager.Named("unset")[0]->shapes.size(), 3u);
}

} // namespace
