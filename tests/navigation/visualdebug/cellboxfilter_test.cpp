// The set of cells a path finder may enter: allowing, growing, copying bits from a blob's field,
// and its drawing.
#include "navigation/support/basesystemtest.h"
#include "navigation/support/recordingvisualdebug.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/database/databasegenmetrics.h"
#include "wendralruntime/navmesh/blobs/navmeshelementblob.h"
#include "wendralruntime/visualdebug/cellboxfilter.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

using namespace Ostra;

namespace {

class CellBoxFilterTest : public navtest::BaseSystemTest {
protected:
    // Adopt takes over the reference that comes with new, so the filter goes away with the
    // returned pointer.
    Ptr<CellBoxFilter> NewFilter() {
        Ptr<CellBoxFilter> f;
        f.Adopt(new CellBoxFilter());
        return f;
    }
    // Scans row by row with both bounds included, so expected lists must be sorted by y first and
    // then x: (4, -2) comes before (2, 3).
    static std::vector<CellPos> Allowed(const CellBoxFilter &f, const CellBox &over) {
        std::vector<CellPos> out;
        for (i32 y = over.m_minY; y <= over.m_maxY; ++y)
            for (i32 x = over.m_minX; x <= over.m_maxX; ++x)
                if (f.IsCellAllowed(CellPos{x, y})) out.push_back(CellPos{x, y});
        return out;
    }
};

TEST_F(CellBoxFilterTest, AllowingCellsGrowsTheBoxAndKeepsEarlierBits) {
    Ptr<CellBoxFilter> f = NewFilter();
    EXPECT_TRUE(f->IsCellAllowed(CellPos{-50, 9})); // empty: everything
    f->AllowCell(CellPos{2, 3});
    EXPECT_EQ(Allowed(*f, CellBox(-5, -5, 10, 10)), (std::vector<CellPos>{{2, 3}}));
    f->AllowCell(CellPos{-1, 5}); // outside the box: it grows
    f->AllowCell(CellPos{4, -2});
    EXPECT_EQ(Allowed(*f, CellBox(-5, -5, 10, 10)), (std::vector<CellPos>{{4, -2}, {2, 3}, {-1, 5}}));
    // Bounds are inclusive: x runs from -1 to 4, which is 6 cells, and y from -2 to 5, which is 8.
    EXPECT_EQ(f->GetCellBox().m_countX, 6);
    EXPECT_EQ(f->GetCellBox().m_countY, 8);

    // Inside the box nothing changes; overlapping gives the union with the new cells refused.
    f->EnlargeToInclude(CellBox(0, 0, 1, 1));
    EXPECT_EQ(f->GetCellBox().m_minX, -1);
    // Only the upper bounds move, x from 4 to 7 and y from 5 to 6. The cells gained this way stay
    // refused, so three are still allowed.
    f->EnlargeToInclude(CellBox(3, 4, 7, 6));
    EXPECT_EQ(f->GetCellBox().m_maxX, 7);
    EXPECT_EQ(f->GetCellBox().m_maxY, 6);
    EXPECT_EQ(Allowed(*f, CellBox(-5, -5, 10, 10)).size(), 3u);

    Ptr<CellBoxFilter> copy;
    // The clone has bits of its own: clearing the source returns that one to allowing everything
    // and leaves the clone's three cells alone.
    copy.Adopt(f->Clone());
    f->Clear();
    EXPECT_TRUE(f->IsCellAllowed(CellPos{100, 100}));
    EXPECT_EQ(Allowed(*copy, CellBox(-5, -5, 10, 10)), (std::vector<CellPos>{{4, -2}, {2, 3}, {-1, 5}}));
    EXPECT_FALSE(copy->IsCellAllowed(CellPos{8, 0})); // outside a non-empty filter

    Ptr<CellBoxFilter> all = NewFilter();
    all->EnlargeAndAllowAll(CellBox(0, 0, 2, 1));
    // Scanned with a margin of one cell on each side, so a count of 3 * 2 = 6 also proves that
    // nothing outside was allowed.
    EXPECT_EQ(Allowed(*all, CellBox(-1, -1, 3, 2)).size(), 6u);
}

TEST_F(CellBoxFilterTest, BitsFromABlobFieldFillTheirBoxRowByRow) {
    Ptr<CellBoxFilter> f = NewFilter();
    f->AllowCell(CellPos{0, 0});
    // A 3 x 2 box: bits 0, 4 and 5 set, row by row from (1, 1).
    const u32 word = 0x31;
    // Bit n stands for cell (1 + n % 3, 1 + n / 3): bits 0, 4 and 5 give (1, 1), (2, 2) and (3,
    // 2). Cell (0, 0) lies outside the given box and keeps its earlier state.
    f->SetBitsFromBlob(CellBox(1, 1, 3, 2), 6, &word, 1);
    EXPECT_EQ(Allowed(*f, CellBox(0, 0, 3, 2)), (std::vector<CellPos>{{0, 0}, {1, 1}, {2, 2}, {3, 2}}));

    // A field shorter than its box: the bits it lacks read as refused.
    const u32 twoBits = 0xFFFFFFFF;
    // The bit count decides, not the word: only bits 0 and 1 are taken although all 32 are set.
    // The box is overwritten rather than merged, so (2, 2) and (3, 2) from the previous call are
    // gone.
    f->SetBitsFromBlob(CellBox(1, 1, 3, 2), 2, &twoBits, 1);
    EXPECT_EQ(Allowed(*f, CellBox(0, 0, 3, 2)), (std::vector<CellPos>{{0, 0}, {1, 1}, {2, 1}}));
    // No words at all is a valid field too, and refuses the whole box.
    f->SetBitsFromBlob(CellBox(1, 1, 3, 2), 6, nullptr, 0);
    EXPECT_EQ(Allowed(*f, CellBox(0, 0, 3, 2)), (std::vector<CellPos>{{0, 0}}));

    // A box too large for 32 bits of cells is refused and the filter kept.
    EXPECT_FALSE(f->EnlargeToInclude(CellBox(0, 0, 100000, 100000)));
    // The box asked for has 100001 * 100001 cells, about 10^10 against the 4.29 * 10^9 that 32
    // bits can count. The bounds from the earlier calls remain.
    EXPECT_EQ(f->GetCellBox().m_maxX, 3);
    EXPECT_TRUE(log.Saw("is too large"));
}

TEST_F(CellBoxFilterTest, DisplayDrawsTheBoxAndEachRefusedCell) {
    DatabaseGenMetrics metrics;
    metrics.SetFromNavMeshGenParameters(navtest::TestMesh().parameters);
    // Converts the cell size from integer coordinates to the units the shapes are drawn in.
    const float cell = float(metrics.cellSizeInCoord) * metrics.integerPrecision;
    navtest::RecordingDisplayListManager manager;
    Ptr<CellBoxFilter> all = NewFilter(), some = NewFilter(), none = NewFilter();
    all->EnlargeAndAllowAll(CellBox(0, 0, 1, 1));
    some->EnlargeAndAllowAll(CellBox(0, 0, 1, 1));
    // Bits 0 to 2 allow (0, 0), (1, 0) and (0, 1); bit 3, the last cell of the 2 x 2 box, is
    // missing.
    const u32 bits = 0x7; // (1, 1) refused
    some->SetBitsFromBlob(CellBox(0, 0, 1, 1), 4, &bits, 1);
    {
        // The scope is closed by its block before the committed lists are looked up below.
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("all", "test");
        all->Display(scope, metrics);
        none->Display(scope, metrics); // no bits: nothing
    }
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("some", "test");
        some->Display(scope, metrics);
    }
    const navtest::CommittedList &allList = *manager.Named("all")[0];
    // A single shape also shows that the empty filter, displayed in the same scope, added nothing.
    ASSERT_EQ(allList.shapes.size(), 1u);
    EXPECT_EQ(allList.shapes[0].kind, u32(DisplayShape_Box));
    EXPECT_TRUE(allList.shapes[0].color.m_lineColor == VisualColor(128, 0, 128, 255));
    EXPECT_EQ(allList.shapes[0].params,
              (std::vector<float>{0.0f, 0.0f, -100.0f, 2 * cell, 2 * cell, 100.0f}));
    const navtest::CommittedList &someList = *manager.Named("some")[0];
    // The outline comes first, then one quad for the refused cell (1, 1), which spans from one to
    // two cell sizes on both axes at height 0.
    ASSERT_EQ(someList.shapes.size(), 2u);
    EXPECT_EQ(someList.shapes[1].kind, u32(DisplayShape_Quad));
    EXPECT_EQ(someList.shapes[1].params, (std::vector<float>{cell, cell, 0.0f, cell, 2 * cell, 0.0f, 2 * cell,
                                                             2 * cell, 0.0f, 2 * cell, cell, 0.0f}));

    // Without metrics the drawing is reported and goes on.
    {
        DisplayListScope scope(&manager, true);
        scope.SetNameAndGroup("unset", "test");
        all->Display(scope, DatabaseGenMetrics());
    }
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
}

} // namespace
