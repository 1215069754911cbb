/*
 * Builds small navigation meshes in memory as flat binary images and checks how the blob classes
 * lay out, link, validate, byte-swap and reload them. A TestMesh collects cells, floors and
 * triangles, Build turns it into a BlobImage, and typed accessors view its bytes in place, so a
 * test can damage one field and check again. Checking has two stages in a fixed order:
 * IsStructurallySound tests offsets, counts and index ranges against the image size, then IsValid
 * tests geometry and pairing. Tests clear log.seen between cases so that an old message cannot
 * satisfy a new expectation.
 */
#include "navigation/support/basesystemtest.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/blob/blobhandler.h"
#include "wendralruntime/navmesh/blobs/navtagblobbuilder.h"
#include "wendralruntime/navmesh/navvertexpos.h"

#include <cstddef>
#include <cstring>

using namespace Ostra;
using navtest::BlobImage;
using navtest::Break;
using navtest::TestFloor;
using navtest::TestMesh;

namespace {
using NavMeshBlobTest = navtest::BaseSystemTest;

// One cell at (0, 0) whose floor is a square over the whole cell.
TestMesh SquareMesh() {
    TestMesh mesh;
    // The square runs from 0 to 32, the full cell width in pixels, so its four outer sides lie on
    // the cell boundary and become links. The six half-edges and four links expected further down
    // depend on this size.
    mesh.AddFloor(0, 0).AddSquare(0, 0, 32, 32);
    return mesh;
}

u32 Word(const NavFloorBlob &f, u32 h) {
    return f.GetHalfEdgeWord(h);
}
} // namespace

TEST(NavMeshBlobLayout, FieldsSitAtTheirOffsets) {
    // Images are viewed by casting their bytes to these structs, so a field that moves makes
    // existing images read wrongly. The swap test also reads the cell count straight from byte 68,
    // the offset of m_cells.
    EXPECT_EQ(offsetof(NavMeshElementBlob, m_guids), 24u);
    EXPECT_EQ(offsetof(NavMeshElementBlob, m_genParameters), 36u);
    EXPECT_EQ(offsetof(NavMeshElementBlob, m_cells), 68u);
    EXPECT_EQ(offsetof(NavCellBlob, m_floors), 16u);
    EXPECT_EQ(offsetof(NavFloorBoundaryBlob, m_edgeCount), 10u);
    EXPECT_EQ(offsetof(NavFloorBoundaryBlob, m_altitudes), 36u);
    EXPECT_EQ(offsetof(NavFloorBlob, m_box), 48u);
    EXPECT_EQ(offsetof(NavFloorBlob, m_edgeGroupCount), 76u);
    EXPECT_EQ(offsetof(NavFloorBlob, m_rebuilt), 84u);
}

TEST(NavHalfEdgeIndices, NextAndPreviousStayInTheTriangle) {
    // Each row is a half-edge, its next and its previous. Half-edges come in threes, so the step
    // wraps inside a triangle: after 5 comes 3, not 6, and before 3 comes 5, not 2.
    const u32 cases[][3] = {{3, 4, 5}, {4, 5, 3}, {5, 3, 4}, {0, 1, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(NavHalfEdgeNext(c[0]), c[1]) << c[0];
        EXPECT_EQ(NavHalfEdgePrev(c[0]), c[2]) << c[0];
    }
    // The values fill 12 bits of start vertex (4095) and nearly 14 bits of index (0x3FFE). If two
    // fields overlapped in the word, at least one getter would return bits of its neighbour.
    const u32 word = NavHalfEdgeWord::Make(NavHalfEdgeType_Obstacle, 4095, 0x3FFE, 1);
    EXPECT_EQ(NavHalfEdgeWord::GetType(word), NavHalfEdgeType_Obstacle);
    EXPECT_EQ(NavHalfEdgeWord::GetStartVertex(word), 4095u);
    EXPECT_EQ(NavHalfEdgeWord::GetIndex(word), 0x3FFEu);
    EXPECT_EQ(NavHalfEdgeWord::GetObstacleKind(word), 1u);
}

TEST_F(NavMeshBlobTest, VertexPositionsFromCellAndMetrics) {
    DatabaseGenMetrics m;
    NavMeshGenParameters p = TestMesh().parameters;
    p.m_integerPrecision = 0.5f;
    m.SetFromNavMeshGenParameters(p);
    const NavVertex v{20, 0};
    // A pixel is 128 coordinate units and a cell 32 pixels, so a cell is 4096 units wide. For x
    // that gives -1 * 4096 + 20 * 128 = -1536, and for y 2 * 4096 = 8192. The float version
    // multiplies by the precision: -1536 * 0.5 = -768.
    EXPECT_EQ(VertexCoordPos64(CellPos{-1, 2}, v, m), (CoordPos64{-1536, 8192}));
    EXPECT_EQ(VertexCoordPosInCell(v), (CoordPos{2560, 0}));
    const Vec3f w = VertexPos3f(CellPos{-1, 2}, v, 7.0f, m);
    EXPECT_EQ(w.x, -768.0f);
    EXPECT_EQ(w.y, 4096.0f);
    EXPECT_EQ(w.z, 7.0f);
    EXPECT_TRUE(log.seen.empty());

    // Default metrics have not been set from a mesh's parameters. The call is made for its log
    // message alone, and its result is not looked at.
    VertexCoordPos64(CellPos{0, 0}, v, DatabaseGenMetrics());
    EXPECT_TRUE(log.Saw("You should insert at least a valid NavMesh first"));
}

TEST_F(NavMeshBlobTest, BuilderWritesWordsLinksAndBoundaryRecord) {
    BlobImage image = SquareMesh().Build();
    const NavMeshElementBlob &element = image.Element();
    // An ASSERT, because the accessors below follow offsets and indices that this check has to
    // accept first.
    ASSERT_TRUE(element.IsStructurallySound(image.size));
    EXPECT_TRUE(element.IsValid());
    EXPECT_EQ(element.m_cellBox.m_countX, 1);

    const NavFloorBlob &f = image.Floor(0, 0);
    ASSERT_EQ(f.GetHalfEdgeCount(), 6u);
    // Triangle 0: south, east, diagonal; triangle 1: diagonal, north, west. Links are numbered
    // East, North, West, South.
    const NavHalfEdgeType types[] = {NavHalfEdgeType_CellBoundarySouth,
                                     NavHalfEdgeType_CellBoundaryEast,
                                     NavHalfEdgeType_Paired,
                                     NavHalfEdgeType_Paired,
                                     NavHalfEdgeType_CellBoundaryNorth,
                                     NavHalfEdgeType_CellBoundaryWest};
    // For a paired half-edge the index names its partner, so 2 and 3 point at each other. For a
    // cell-boundary half-edge it is the link number: South is the fourth link, so half-edge 0
    // holds 3.
    const u32 indices[] = {3, 0, 3, 2, 1, 2};
    for (u32 h = 0; h < 6; ++h) {
        EXPECT_EQ(NavHalfEdgeWord::GetType(Word(f, h)), types[h]) << h;
        EXPECT_EQ(NavHalfEdgeWord::GetIndex(Word(f, h)), indices[h]) << h;
    }
    EXPECT_EQ(f.GetLinkCount(), 4u);
    // The table leads back from link to half-edge: link 0 is East, and the east side is half-edge
    // 1.
    EXPECT_EQ(f.m_linkHalfEdges.GetValues()[0], 1u);
    EXPECT_EQ(f.m_box[2], 32u);

    const NavFloorBoundaryBlob &record = image.Cell(0).m_floorBoundaries.GetValues()[0];
    EXPECT_EQ(record.m_edges.GetCount(), 4u);
    // Boundary edges are grouped by direction, with a first index and a count per group. One edge
    // on each side puts South, group 3, at index 3, after East, North and West.
    EXPECT_EQ(record.m_firstEdge[3], 3u);
    EXPECT_EQ(record.m_edgeCount[3], 1u);
    EXPECT_EQ(record.m_vertices.GetCount(), 4u);
    EXPECT_EQ(NavFloorBoundaryBlob::EdgeGroup(record.m_edges.GetValues()[1]), 1u);
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(NavMeshBlobTest, SwapToForeignAndBackRestoresEveryByte) {
    TestMesh mesh = SquareMesh();
    TestFloor &second = mesh.AddFloor(0, 0);
    second.altitude = 4.0f;
    second.AddSquare(0, 0, 16, 16);
    // One empty NavTag and one with three words, with a triangle using each, give the swap nested
    // arrays of different lengths to walk, including one of length zero.
    second.navTags = {{}, {7, 8, 9}};
    second.triangleNavTags = {0, 1};
    mesh.AddFloor(1, 0).AddSquare(0, 0, 32, 8);
    BlobImage image = mesh.Build();
    // Taken before the first swap, as the reference for both comparisons below.
    const BlobImage original = image;

    ASSERT_TRUE(SwapBlobOfType<NavMeshElementBlob>(Endianness_NativeToForeign, image.data(), image.size));
    EXPECT_NE(std::memcmp(image.data(), original.data(), image.size), 0);
    u32 foreignCount;
    // Read through memcpy because the image is in foreign order here and the typed accessors would
    // give swapped counts and offsets. The mesh has two cells, (0, 0) and (1, 0), so the swapped
    // word is 2 with its bytes reversed.
    std::memcpy(&foreignCount, image.data() + 68, 4);
    EXPECT_EQ(foreignCount, __builtin_bswap32(2u));
    ASSERT_TRUE(SwapBlobOfType<NavMeshElementBlob>(Endianness_ForeignToNative, image.data(), image.size));
    EXPECT_EQ(std::memcmp(image.data(), original.data(), image.size), 0);
    EXPECT_TRUE(image.Element().IsStructurallySound(image.size));
    EXPECT_TRUE(image.Element().IsValid());
}

TEST_F(NavMeshBlobTest, FloorRulesRefuseBrokenTriangles) {
    struct Case {
        const char *name;
        void (*make)(TestFloor &);
        const char *message; // null: refused silently
    } cases[] = {
        {"clockwise", [](TestFloor &f) { f.AddTriangleAt(0, 0, 8, 8, 8, 0); },
         "not CounerClockWise oriented"},
        {"degenerate", [](TestFloor &f) { f.AddTriangleAt(0, 0, 4, 4, 8, 8); },
         "not CounerClockWise oriented"},
        {"floor boundary off axis",
         [](TestFloor &f) {
             // The marked edge goes from (3, 5) to (9, 6) and changes both x and y. The triangle
             // itself is counter-clockwise, so only the boundary rule can refuse it.
             f.AddTriangleAt(3, 5, 9, 6, 6, 9);
             f.MarkFloorBoundary(3, 5, 9, 6);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        log.seen.clear();
        TestFloor floor;
        c.make(floor);
        // Builds a lone floor without element or cell around it, so the image starts with the
        // NavFloorBlob and the cast below is to its first byte.
        BlobImage image = TestMesh::BuildFloor(floor, 32);
        auto &blob = *reinterpret_cast<NavFloorBlob *>(image.data());
        EXPECT_FALSE(blob.IsValid()) << c.name;
        if (c.message) {
            // Exactly one message: validation reports the broken triangle once. The degenerate
            // case, three points on the line x = y, has zero area and is refused with the same
            // text as a clockwise one.
            ASSERT_EQ(log.seen.size(), 1u) << c.name;
            EXPECT_TRUE(log.Saw(c.message)) << c.name;
        } else {
            EXPECT_TRUE(log.seen.empty()) << c.name;
        }
    }

    // On the axis it passes.
    TestFloor onAxis;
    // Same shape as the refused case, except that the marked edge keeps y = 5 from end to end.
    onAxis.AddTriangleAt(3, 5, 9, 5, 6, 9);
    onAxis.MarkFloorBoundary(3, 5, 9, 5);
    BlobImage image = TestMesh::BuildFloor(onAxis, 32);
    auto &blob = *reinterpret_cast<NavFloorBlob *>(image.data());
    EXPECT_EQ(NavHalfEdgeWord::GetType(blob.GetHalfEdgeWord(0)), NavHalfEdgeType_FloorBoundary);
    EXPECT_TRUE(blob.IsValid());

    // A half-edge count that is not three per triangle fails without a word.
    log.seen.clear();
    // The floor has one triangle and so three half-edges. Only the count in the header changes
    // here, not the data.
    blob.m_halfEdges.m_count = 4;
    EXPECT_FALSE(blob.IsValid());
    EXPECT_TRUE(log.seen.empty());
}

TEST_F(NavMeshBlobTest, PairIndexIsCheckedBeforeItIsFollowed) {
    BlobImage image = SquareMesh().Build();
    NavFloorBlob &f = image.Floor(0, 0);
    u32 *words = f.m_halfEdges.GetValues();
    // The start vertex is kept and only the pair index is broken. 0x3FFE is far past the six
    // half-edges of this floor, so using it as an array index before a range check would read
    // outside the array.
    words[2] =
        NavHalfEdgeWord::Make(NavHalfEdgeType_Paired, NavHalfEdgeWord::GetStartVertex(words[2]), 0x3FFE);
    EXPECT_FALSE(f.IsValid());
    EXPECT_TRUE(log.Saw("Incoherence between paired halfEdges"));
    log.seen.clear();
    words[1] =
        NavHalfEdgeWord::Make(NavHalfEdgeType_Obstacle, NavHalfEdgeWord::GetStartVertex(words[1]), 0x3FFE);
    // Half-edges 0 to 2 form triangle 0. Since words[2] is still broken, a false result alone
    // would prove little; the OBSTACLE message shows that words[1] was examined.
    EXPECT_FALSE(f.IsTriangleValid(0));
    EXPECT_TRUE(log.Saw("invalid navHalfEdge data (OBSTACLE)"));
}

TEST_F(NavMeshBlobTest, OppositeObstaclesOfTwoFloorsAtOneAltitudeInvalidateTheCell) {
    for (float secondAltitude : {0.0f, 3.0f}) {
        log.seen.clear();
        TestMesh mesh;
        TestFloor &a = mesh.AddFloor(0, 0);
        a.AddTriangleAt(4, 4, 12, 4, 8, 10);
        TestFloor &b = mesh.AddFloor(0, 0);
        b.altitude = secondAltitude;
        // Its first edge runs from (12, 4) to (4, 4), the first edge of floor a in reverse. At
        // equal altitude the two should have been one paired edge, so the cell is invalid; 3 units
        // apart they are separate floors.
        b.AddTriangleAt(12, 4, 4, 4, 8, 0);
        BlobImage image = mesh.Build();
        ASSERT_TRUE(image.Element().IsStructurallySound(image.size));
        const bool sameAltitude = secondAltitude == 0.0f;
        EXPECT_EQ(image.Element().IsValid(), !sameAltitude);
        EXPECT_EQ(log.Saw("Obstacle Edge 0 at floor 0 has a paired edge: 0, floor 1"), sameAltitude);
    }
}

TEST_F(NavMeshBlobTest, BrokenBlobsAreRefusedByTheRightCheck) {
    struct Case {
        Break what;
        bool sound; // passes the structural check, then fails IsValid
        const char *message;
    } cases[] = {
        {Break::BadOffset, false, "lies outside"},
        {Break::IndexOutOfRange, false, "vertex index out of range"},
        {Break::ClockwiseTriangle, true, "not CounerClockWise oriented"},
        {Break::UnpairedEdge, true, "Incoherence between paired halfEdges"},
    };
    for (const Case &c : cases) {
        log.seen.clear();
        // A fresh image for each case, since ApplyBreak changes the bytes and a second break would
        // hide which check answered.
        BlobImage image = SquareMesh().Build();
        navtest::ApplyBreak(image, c.what);
        const NavMeshElementBlob &element = image.Element();
        EXPECT_EQ(element.IsStructurallySound(image.size), c.sound) << int(c.what);
        // IsValid runs only on images that passed the structural check, because it relies on the
        // offsets and indices tested there.
        if (c.sound) {
            EXPECT_FALSE(element.IsValid()) << int(c.what);
        }
        EXPECT_TRUE(log.Saw(c.message)) << int(c.what);
    }

    log.seen.clear();
    BlobImage image = SquareMesh().Build();
    // The size passed in is the limit, not anything stored in the image. Four bytes fewer cut the
    // tail, and 40 bytes end before m_cells at offset 68.
    EXPECT_FALSE(image.Element().IsStructurallySound(image.size - 4));
    EXPECT_FALSE(image.Element().IsStructurallySound(40));
    NavFloorBlob &f = image.Floor(0, 0);
    // This floor has a single NavTag, so 0 is the last index allowed and 1 is one too many.
    f.m_triangleNavTagIndices.GetValues()[1] = 1;
    EXPECT_FALSE(image.Element().IsStructurallySound(image.size));
    EXPECT_TRUE(log.Saw("NavTag index out of range"));
    // Parameters that would divide by zero or overflow the cell size in coordinates.
    f.m_triangleNavTagIndices.GetValues()[1] = 0;
    // At 128 units a pixel, 1 << 24 pixels make 2147483648 units, one more than a signed 32-bit
    // integer can hold.
    for (i32 cellSize : {0, -32, 1 << 24}) {
        image.Element().m_genParameters.m_cellSizeInPixel = cellSize;
        EXPECT_FALSE(image.Element().IsStructurallySound(image.size)) << cellSize;
    }
    image.Element().m_genParameters.m_cellSizeInPixel = 32;
    image.Element().m_genParameters.m_integerPrecision = 0.0f;
    EXPECT_FALSE(image.Element().IsStructurallySound(image.size));
    image.Element().m_genParameters.m_integerPrecision = 0.01f;
    // The two-byte vertex arrays are walked too, though no swap changes them.
    f.m_triangleNavTagIndices.GetValues()[1] = 0;
    // Confirms that the earlier damage is undone, so the refusal below can come only from the
    // vertex count.
    ASSERT_TRUE(image.Element().IsStructurallySound(image.size));
    // With two bytes or more per vertex, a count equal to the image's byte size needs at least
    // twice the whole image.
    f.m_vertices.m_count = image.size;
    EXPECT_FALSE(image.Element().IsStructurallySound(image.size));
}

TEST_F(NavMeshBlobTest, ElementWithoutCellsIsValidWithAnEmptyBox) {
    BlobImage image = TestMesh().Build();
    EXPECT_TRUE(image.Element().IsStructurallySound(image.size));
    EXPECT_TRUE(image.Element().IsValid());
    EXPECT_TRUE(image.Element().m_cellBox.IsEmpty());
    // An empty box has INT_MAX as its minimum, so code that reads m_minX as a cell coordinate must
    // ask IsEmpty first.
    EXPECT_EQ(image.Element().m_cellBox.m_minX, INT_MAX);
}

TEST_F(NavMeshBlobTest, NavTagBlobCarriesWordsFlagAndColour) {
    DynamicNavTag tag;
    tag.m_words.PushBack(3);
    tag.m_words.PushBack(0xC0FFEEu);
    tag.m_flags = 1;
    tag.SetColor(255, 140, 0);
    // Two handlers, so that both built blobs exist at once and can be compared.
    Ptr<BlobHandler> a, b;
    a.Adopt(new TypedBlobHandler<NavTag>());
    b.Adopt(new TypedBlobHandler<NavTag>());
    const NavTag *blob = NavTagBlobBuilder(tag).Build(*a);
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(blob->m_words.GetCount(), 2u);
    EXPECT_EQ(blob->m_words.GetValues()[1], 0xC0FFEEu);
    // Byte 0 carries the flag and bytes 1 to 3 the colour. SetColor came after m_flags was set, so
    // this also shows that it leaves the flag alone.
    const u8 flags[4] = {1, 255, 140, 0};
    EXPECT_EQ(std::memcmp(blob->m_flags, flags, 4), 0);

    // Another colour is the same tag; another exclusive bit or word is not.
    tag.SetColor(0, 0, 0);
    const NavTag *other = NavTagBlobBuilder(tag).Build(*b);
    EXPECT_TRUE(blob->IsEqual(*other));
    // One difference at a time: the flag is put back to 1 before the word changes, so each refusal
    // has a single cause.
    const_cast<NavTag *>(other)->m_flags[0] = 0;
    EXPECT_FALSE(blob->IsEqual(*other));
    const_cast<NavTag *>(other)->m_flags[0] = 1;
    const_cast<NavTag *>(other)->m_words.GetValues()[0] = 4;
    EXPECT_FALSE(blob->IsEqual(*other));
}

TEST_F(NavMeshBlobTest, AggregateImageLoadsBackInEitherByteOrder) {
    TestMesh mesh = SquareMesh();
    mesh.AddFloor(-1, 0).AddSquare(0, 0, 32, 16);
    const BlobImage element = mesh.Build();
    for (bool foreign : {false, true}) {
        // Both byte orders must load to the same native bytes that Build gives, which the memcmp
        // at the end checks over the element's full size.
        std::vector<u8> image = mesh.BuildAggregateImage(foreign);
        ASSERT_FALSE(image.empty());
        Ptr<BlobAggregate> aggregate;
        aggregate.Adopt(new BlobAggregate());
        ASSERT_TRUE(aggregate->LoadFromMemory(image.data(), image.size(), 0)) << foreign;
        const BlobCollection *elements =
            aggregate->FindCollection(BlobTypeTraits<NavMeshElementBlob>::typeId);
        ASSERT_NE(elements, nullptr);
        ASSERT_EQ(elements->GetCount(), 1u);
        const BlobHandler &h = *elements->GetHandler(0);
        ASSERT_EQ(h.GetDeepSize(), element.size);
        EXPECT_EQ(std::memcmp(h.GetBlob(), element.data(), element.size), 0) << foreign;
    }
}
