// The ray cast against a reference written here: the first border half-edge that the segment from
// start to destination leaves the mesh through, from exact integer parameters, over random meshes
// of several cells with holes. Rays whose answer hangs on a tie (passing within two coordinates of
// a border vertex, or ending that close to a border) are skipped.
#include "navigation/queries/raymesh.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/raycastquery.h"
#include "wendralruntime/queries/utils/rayqueryutils.h"

#include <cmath>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

using i128 = __int128;

struct Border {
    NavFloor *floor;
    u32 halfEdge;
    CoordPos64 a, b;
};

i128 Cross(const CoordPos64 &e, i64 x, i64 y) {
    return i128(e.x) * y - i128(e.y) * x;
}

// Twice the area test, scaled: the squared distance from p to the line through s along d is below
// limit^2.
bool NearLine(const CoordPos64 &p, const CoordPos64 &s, const CoordPos64 &d, i64 limit) {
    const i128 c = Cross(d, p.x - s.x, p.y - s.y);
    const i128 length2 = i128(d.x) * d.x + i128(d.y) * d.y;
    return c * c < i128(limit) * limit * length2;
}

bool NearSegment(const CoordPos64 &p, const CoordPos64 &a, const CoordPos64 &b, i64 limit) {
    const CoordPos64 e{b.x - a.x, b.y - a.y};
    const i128 along = i128(e.x) * (p.x - a.x) + i128(e.y) * (p.y - a.y);
    const i128 length2 = i128(e.x) * e.x + i128(e.y) * e.y;
    if (along <= 0 || along >= length2) {
        const i128 da = i128(p.x - a.x) * (p.x - a.x) + i128(p.y - a.y) * (p.y - a.y);
        const i128 db = i128(p.x - b.x) * (p.x - b.x) + i128(p.y - b.y) * (p.y - b.y);
        return da < i128(limit) * limit || db < i128(limit) * limit;
    }
    return NearLine(p, a, e, limit);
}

class RayCastPropertyTest : public navtest::RayMeshTest {};

TEST_F(RayCastPropertyTest, AgreesWithTheFirstBorderCrossing) {
    std::mt19937 random(2024);
    u32 checked = 0, collisions = 0;
    for (int meshIndex = 0; meshIndex < 4; ++meshIndex) {
        TearDown();
        SetUp();
        images.clear();
        // 3 x 3 cells of 4 x 4 squares, about one square in seven missing.
        navtest::TestMesh mesh;
        std::vector<std::pair<CellPos, std::pair<int, int>>> squares;
        for (i32 cy = 0; cy < 3; ++cy)
            for (i32 cx = 0; cx < 3; ++cx) {
                navtest::TestFloor &f = mesh.AddFloor(cx, cy);
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        if (random() % 7 == 0) continue;
                        f.AddSquare(8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
                        squares.push_back({CellPos{cx, cy}, {i, j}});
                    }
                if (f.triangles.empty()) f.AddSquare(0, 0, 8, 8);
            }
        Activate(mesh);

        std::vector<Border> borders;
        const i64 cellSize = database->m_genMetrics.GetCellSizeInCoordChecked();
        for (i32 cy = 0; cy < 3; ++cy)
            for (i32 cx = 0; cx < 3; ++cx) {
                NavFloor *floor = navtest::ActiveFloor(*database, CellPos{cx, cy});
                ASSERT_NE(floor, nullptr);
                const RayWalkFloor walk = RayWalkFloor::Of(floor);
                for (u32 h = 0; h < floor->m_navFloorBlob->GetHalfEdgeCount(); ++h)
                    if (!RayQueryUtils::CrossHalfEdge(walk, h).IsValid())
                        borders.push_back({floor, h, walk.Vertex(h), walk.Vertex(NavHalfEdgeNext(h))});
            }

        std::uniform_real_distribution<float> jitter(-2.5f, 2.5f);
        std::uniform_real_distribution<float> anywhere(-10.0f, 3 * 32 * navtest::Px + 10.0f);
        for (int ray = 0; ray < 400; ++ray) {
            const auto &square = squares[random() % squares.size()];
            const Vec3f start{
                (square.first.x * 32 + square.second.first * 8 + 4 + jitter(random)) * navtest::Px,
                (square.first.y * 32 + square.second.second * 8 + 4 + jitter(random)) * navtest::Px, 0.0f};
            const Vec2f move{anywhere(random) - start.x, anywhere(random) - start.y};
            WorldIntegerPos startPos, destPos;
            database->m_genMetrics.GetWorldIntegerPosFromVec3f(start, startPos);
            database->m_genMetrics.GetWorldIntegerPosFromVec3f(
                Vec3f{start.x + move.x, start.y + move.y, 0.0f}, destPos);
            const CoordPos64 s = ToCoordPos64(startPos, cellSize), d = ToCoordPos64(destPos, cellSize);
            const CoordPos64 dir{d.x - s.x, d.y - s.y};
            if (dir.x == 0 && dir.y == 0) continue;

            // The first outward crossing, by its exact parameter num / den along the segment.
            const Border *first = nullptr;
            i128 bestNum = 0, bestDen = 1;
            bool ambiguous = false;
            for (const Border &b : borders) {
                const CoordPos64 e{b.b.x - b.a.x, b.b.y - b.a.y};
                const i128 cs = Cross(e, s.x - b.a.x, s.y - b.a.y), cd = Cross(e, d.x - b.a.x, d.y - b.a.y);
                if (NearSegment(d, b.a, b.b, 2)) ambiguous = true;
                if (cs < 0 || cd >= 0) continue; // not leaving through this half-edge's line
                // Where along the half-edge the segment meets it.
                const i128 u = Cross(dir, b.a.x - s.x, b.a.y - s.y), v = Cross(dir, b.b.x - s.x, b.b.y - s.y);
                if ((u > 0 && v > 0) || (u < 0 && v < 0)) continue;
                if (NearLine(b.a, s, dir, 2) || NearLine(b.b, s, dir, 2)) ambiguous = true;
                const i128 num = cs, den = cs - cd;
                if (!first || num * bestDen < bestNum * den) {
                    if (first && num * bestDen == bestNum * den) ambiguous = true;
                    first = &b;
                    bestNum = num;
                    bestDen = den;
                }
            }
            if (ambiguous) continue;

            Ptr<RayCastQuery<>> q;
            q.Adopt(new RayCastQuery<>());
            q->BindToDatabase(database.get());
            q->Initialize(start, move);
            q->SetPositionSpatializationRange(0.5f, 0.5f);
            q->PerformQuery();
            if (q->GetResult() == 2) continue; // a start the rounding put on a hole's border
            ++checked;
            SCOPED_TRACE(testing::Message() << "mesh " << meshIndex << " ray " << ray << " from " << s.x
                                            << "," << s.y << " to " << d.x << "," << d.y);
            if (!first) {
                EXPECT_EQ(q->GetResult(), 9u);
                EXPECT_EQ(q->GetArrivalIntegerPos(), destPos);
                continue;
            }
            ++collisions;
            const u32 result = q->GetResult();
            EXPECT_TRUE(result == 10 || result == 4 || result == 5) << result;
            EXPECT_EQ(q->GetCollisionNavHalfEdgePtr().GetNavFloor(), first->floor);
            EXPECT_EQ(q->GetCollisionNavHalfEdgePtr().GetHalfEdgeIndex(), first->halfEdge);
            const double px = double(s.x) + double(dir.x) * double(bestNum) / double(bestDen);
            const double py = double(s.y) + double(dir.y) * double(bestNum) / double(bestDen);
            EXPECT_NEAR(q->GetCollisionPos().x, px * 0.01, 0.011);
            EXPECT_NEAR(q->GetCollisionPos().y, py * 0.01, 0.011);
        }
    }
    // The meshes give both outcomes plenty of times.
    EXPECT_GT(collisions, 200u);
    EXPECT_GT(checked - collisions, 50u);
}

} // namespace
