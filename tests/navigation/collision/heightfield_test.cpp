/*
 * Exercises a grid of altitudes that tells whether a segment crosses its surface, answering 1 for
 * free and 0 for blocked. The fields come either from plain parameters, which give a level grid,
 * or from a blob whose contents a test edits before SetBlob reads them. Segment answers are
 * compared with hand-placed crossings, and the export and drawing tests count the two triangles
 * that stand on each tile.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/memoryfile.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/collision/heightfield.h"

#include <cmath>
#include <limits>
#include <string>

using namespace Ostra;

namespace {

class HeightFieldTest : public navtest::BaseSystemTest {
protected:
    // 3 x 2 vertices, 10 apart, at altitude 0: the rectangle x 0..20, y 0..10.
    static Ptr<HeightField> Flat() {
        Ptr<HeightField> field;
        field.Adopt(new HeightField());
        EXPECT_TRUE(field->InitFromParameters(3, 2, 10.0f, 0.0f, 0.0f));
        return field;
    }
};

TEST_F(HeightFieldTest, ValidOnlyWithMoreThanOneTileAndUsableSizes) {
    const float inf = std::numeric_limits<float>::infinity();
    // The tile count (x - 1) * (y - 1) must exceed one: 3 x 2 vertices give 2 tiles and pass,
    // while 2 x 2 give 1 and 1 x 5 give 0.
    const struct {
        u32 x, y;
        float size;
        bool valid;
    } cases[] = {
        {3, 2, 10.0f, true}, {2, 3, 10.0f, true},  {2, 2, 10.0f, false}, {1, 5, 10.0f, false},
        {3, 2, 0.0f, false}, {3, 2, -1.0f, false}, {3, 2, inf, false},   {3, 2, std::nanf(""), false},
    };
    for (const auto &c : cases) {
        HeightField field;
        EXPECT_EQ(field.InitFromParameters(c.x, c.y, c.size, 0.0f, 0.0f), c.valid) << c.x << "x" << c.y;
        EXPECT_EQ(field.IsValid(), c.valid);
        if (!c.valid) {
            // A refused field blocks nothing, so even a segment that passes through altitude 0
            // counts as free.
            EXPECT_EQ(field.IsSegmentFree({5, 5, 10}, {5, 5, -10}), 1u);
        }
    }
    HeightField field;
    ASSERT_TRUE(field.InitFromParameters(4, 3, 1.0f, 2.0f, 3.0f));
    // The tile maximum is an inclusive index, so 4 vertices in x make tiles 0 to 2; the vertex box
    // holds a count instead.
    EXPECT_EQ(field.GetTileBox().m_maxX, 2);
    EXPECT_EQ(field.GetTileBox().m_maxY, 1);
    EXPECT_EQ(field.GetVertexBox().m_countX, 4);
    EXPECT_EQ(field.GetRowStride(), 4u);
}

TEST_F(HeightFieldTest, RefusesABlobWhoseAltitudesDoNotCoverTheGrid) {
    TypedBlobHandler<HeightFieldBlob> handler;
    HeightFieldBlobBuilder builder(3, 2, 10.0f, 0.0f, 0.0f);
    HeightFieldBlob *blob = builder.Build(handler);
    ASSERT_NE(blob, nullptr);
    HeightField field;
    EXPECT_TRUE(field.SetBlob(blob, handler.GetDeepSize()));
    blob->m_vertexCountY = 3; // 9 vertices over 6 altitudes
    EXPECT_FALSE(field.SetBlob(blob, handler.GetDeepSize()));
    blob->m_vertexCountY = 2;
    blob->m_altitudes.m_count = 1000; // past the blob's bytes
    EXPECT_FALSE(field.SetBlob(blob, handler.GetDeepSize()));
    // A failed SetBlob also ends the validity gained by the accepted call before it.
    EXPECT_FALSE(field.IsValid());
}

TEST_F(HeightFieldTest, SegmentTests) {
    Ptr<HeightField> field = Flat();
    const float inf = std::numeric_limits<float>::infinity();
    // The triangles of a tile meet on the diagonal from (10, 0) to (0, 10), so the drop at (5, 5)
    // lands exactly on the shared edge and must still hit. The segment from x = -10 to 40 reaches
    // altitude 0 halfway, at x = 15, inside the second tile. Touching the surface with the end
    // alone leaves a segment free.
    const struct {
        const char *what;
        Vec3f a, b;
        u32 free;
    } cases[] = {
        {"above every altitude", {5, 5, 10}, {15, 5, 5}, 1},
        {"from above to below one triangle", {3, 4, 5}, {4, 3, -5}, 0},
        {"straight down", {5, 5, 5}, {5, 5, -5}, 0},
        {"ending on the plane", {5, 5, 10}, {5, 4, 0}, 1},
        {"outside the rectangle", {-10, -10, -5}, {-5, 30, 5}, 1},
        {"entering over a side, hitting in the second tile", {-10, 5, 10}, {40, 5, -10}, 0},
        {"across every tile above", {-10, 5, 1}, {100, 6, 1}, 1},
        {"below the field all along", {-10, 5, -1}, {100, 6, -1}, 1},
        {"entering over the far side", {30, 8, 10}, {0, 2, -10}, 0},
        {"a non-finite end", {5, 5, 10}, {inf, 5, 5}, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(field->IsSegmentFree(c.a, c.b), c.free) << c.what;
    // Finite ends whose difference overflows: answered without converting a NaN to a tile.
    EXPECT_LE(field->IsSegmentFree({-3e38f, 5, 1}, {3e38f, 6, -1}), 1u);
}

TEST_F(HeightFieldTest, HitsARaisedVertexOnlyWhereItStands) {
    TypedBlobHandler<HeightFieldBlob> handler;
    HeightFieldBlobBuilder builder(4, 3, 10.0f, 0.0f, 0.0f);
    HeightFieldBlob *blob = builder.Build(handler);
    blob->m_altitudes.GetValues()[1 * 4 + 2] = 8.0f; // vertex (2, 1)
    HeightField field;
    ASSERT_TRUE(field.SetBlob(blob, handler.GetDeepSize()));
    // The ridge climbs from 0 at x = 10 to 8 at x = 20, so altitude 4 meets it at x = 15,
    // whichever end comes first.
    EXPECT_EQ(field.IsSegmentFree({-5, 10, 4}, {35, 10, 4}), 0u); // along a row boundary, through the peak
    EXPECT_EQ(field.IsSegmentFree({35, 10, 4}, {-5, 10, 4}), 0u);
    EXPECT_EQ(field.IsSegmentFree({-5, 10, 9}, {35, 10, 9}), 1u); // over it
    // At y = 2 the slope has risen only to 8 * 2 / 10 = 1.6.
    EXPECT_EQ(field.IsSegmentFree({-5, 2, 4}, {35, 2, 4}), 1u);   // beside it, still above the slope
}

TEST_F(HeightFieldTest, ObjMergesSharedCorners) {
    Ptr<HeightField> field = Flat();
    navtest::MemoryFile file;
    ASSERT_TRUE(field->WriteObj(&file));
    const std::string text(file.bytes.begin(), file.bytes.end());
    EXPECT_EQ(text.rfind("v 10.000000 0.000000 0.000000\n", 0), 0u) << text;
    EXPECT_NE(text.find("v 10.000000 0.000000 0.000000\nv 0.000000 10.000000 0.000000\n"), std::string::npos);
    EXPECT_NE(text.find("\n# 6 vertices\nf 1 2 3\n"), std::string::npos) << text;
    // The second tile reuses vertices 1 and 4 and adds 5 and 6, so 12 corners shrink to 6
    // vertices.
    EXPECT_EQ(text.substr(text.find("f 1 2 3")), "f 1 2 3\nf 1 4 2\nf 5 4 1\nf 5 6 4\n# 4 faces\n");
    HeightField empty;
    EXPECT_FALSE(empty.WriteObj(&file));
}

TEST_F(HeightFieldTest, DrawsTwoTrianglesPerTile) {
    navtest::RecordingDisplayListManager lists;
    Flat()->SendVisualDebug(&lists);
    HeightField().SendVisualDebug(&lists); // nothing to draw
    const auto drawn = lists.Named("HeightFieldDisplayList");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->group, "HeightField");
    EXPECT_EQ(drawn[0]->shapes.size(), 4u);
}

} // namespace
