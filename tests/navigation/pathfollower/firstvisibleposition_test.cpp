/*
 * Checks the query that walks back along a path from a far position towards a near one and returns
 * the first sample visible from a given point. The fixture lays one straight path of two edges, x
 * from 2 to 22 at y = 2, over an open mesh, so the x of a result says exactly which sample was
 * chosen. Run binds, initializes and performs a query in that order, and the tests compare its
 * result, its position and the shapes it draws.
 */
#include "navigation/pathfollower/botonmesh.h"
#include "navigation/support/recordingvisualdebug.h"

#include "wendralruntime/queries/findfirstvisiblepositiononpathquery.h"

#include <cmath>

using namespace Ostra;
using navtest::P;

namespace {

class FirstVisibleTest : public navtest::BotOnMeshTest {
protected:
    void SetUp() override {
        BotOnMeshTest::SetUp();
        Row({1});
        NewBot(P(2, 2));
        path = Follow({P(2, 2), P(12, 2), P(22, 2)});
    }
    PositionOnPath Node(u32 i) {
        PositionOnPath p;
        p.InitOnPathNode(path.Get(), i);
        return p;
    }
    PositionOnPath OnEdge(u32 edge, float x) {
        PositionOnPath p;
        p.InitOnPathEdge(path.Get(), P(x, 2), edge);
        return p;
    }
    // Passes an empty triangle for the start, so the query has only the position to go by. A null
    // list means nothing is drawn. The list has to be set before PerformQuery, which does the
    // scan.
    Ptr<FindFirstVisiblePositionOnPathQuery<>> Run(const PositionOnPath &far, const PositionOnPath &near,
                                                   const Vec3f &from, float sampling = 1.0f,
                                                   DisplayListScope *list = nullptr) {
        Ptr<FindFirstVisiblePositionOnPathQuery<>> query;
        query.Adopt(new FindFirstVisiblePositionOnPathQuery<>());
        query->BindToDatabase(database);
        query->Initialize(far, near, from, NavTrianglePtr(), sampling, 0);
        query->SetDisplayList(list);
        query->PerformQuery();
        return query;
    }
    void Release() override { path.Reset(); }
    Ptr<Path> path;
};

TEST_F(FirstVisibleTest, TheFirstVisibleSampleBackFromTheFarEnd) {
    // The far end, x = 22, is not itself a sample, so a clear view gives 21 and not 22. From
    // (21.5, 5) the nearest point of the edge, 21.5, comes before 21 on the way back and wins.
    // From 12.5 a full step would reach 11.5, but node 1 at 12 lies in between and is tested
    // first.
    const struct {
        const char *name;
        PositionOnPath far;
        Vec3f from;
        float x; // of the result
    } cases[] = {
        {"one sampling distance back", Node(2), P(2, 3), 21.0f},
        {"an edge's nearest point between samples", Node(2), P(21.5f, 5), 21.5f},
        {"a node nearer than the sampling distance", OnEdge(1, 12.5f), P(2, 3), 12.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto query = Run(c.far, Node(0), c.from);
        EXPECT_EQ(query->GetResult(), FindFirstVisiblePositionOnPathResult_Found);
        EXPECT_NEAR(query->GetResultPosition().GetPosition().x, c.x, 1e-3f);
        // Each start lies beside the path, at y 3 or 5, so no result can be at distance 0.
        EXPECT_GT(query->GetCost(), 0.0f);
    }
}

TEST_F(FirstVisibleTest, NothingToScanOrNoWayToScanEndsAtOnce) {
    const struct {
        const char *name;
        PositionOnPath far, near;
        float sampling;
    } cases[] = {
        {"near end not before the far end", Node(1), Node(2), 1.0f},
        {"sampling distance 0", Node(2), Node(0), 0.0f},
        {"sampling distance NaN", Node(2), Node(0), std::nanf("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto query = Run(c.far, c.near, P(2, 3), c.sampling);
        EXPECT_EQ(query->GetResult(), FindFirstVisiblePositionOnPathResult_NoVisiblePosition);
        // Without a scan the position is still set, to the far end, so a caller has to look at the
        // result before using it.
        EXPECT_TRUE(query->GetResultPosition() == c.far);
    }
    // From outside the mesh every test answers so.
    EXPECT_EQ(Run(Node(2), Node(0), P(60, 60))->GetResult(),
              FindFirstVisiblePositionOnPathResult_StartOutside);
}

TEST_F(FirstVisibleTest, TheScanIsDrawnIntoTheGivenList) {
    const VisualColor ends(0, 0, 255), green(0, 255, 0), red(255, 0, 0);
    const struct {
        const char *name;
        Vec3f from;
        float sampling;
        // Green marks a visible sample and red one that is not. From outside the mesh the scan
        // stops after its first test, so a single red point is drawn although steps of 0.2 would
        // give many samples.
        std::vector<VisualColor> points; // the ends, then each tested sample
    } cases[] = {
        {"found at the first sample", P(2, 3), 1.0f, {ends, ends, green}},
        {"from outside the mesh", P(60, 60), 0.2f, {ends, ends, red}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navtest::RecordingDisplayListManager manager;
        {
            DisplayListScope list(&manager, true);
            list.SetNameAndGroup("scan", "test");
            Run(Node(2), Node(0), c.from, c.sampling, &list);
        }
        ASSERT_EQ(manager.Named("scan").size(), 1u);
        const navtest::CommittedList &drawn = *manager.Named("scan")[0];
        const auto points = drawn.ShapesOfKind(DisplayShape_Point);
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i]->color.m_lineColor, c.points[i]);
            // The fourth parameter of a point is its size, a quarter of the step but at most 0.1:
            // 0.1 for a step of 1, and 0.05 for 0.2.
            EXPECT_FLOAT_EQ(points[i]->params[3], std::fmin(0.25f * c.sampling, 0.1f));
        }
        EXPECT_EQ(points[0]->params[0], 22.0f); // the far end first
        const auto lines = drawn.ShapesOfKind(DisplayShape_Line);
        // One line per tested sample, drawn from the viewing point to the sample in the sample's
        // colour. The two ends have none, hence the 2 taken off.
        ASSERT_EQ(lines.size(), c.points.size() - 2);
        EXPECT_EQ(lines[0]->params[0], c.from.x);
        EXPECT_EQ(lines[0]->params[3], points[2]->params[0]);
        EXPECT_EQ(lines[0]->color.m_lineColor, c.points[2]);
    }
}

} // namespace
