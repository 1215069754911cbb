// A least A* search on the traversal context (node index grid, open list, nodes) against a plain
// Dijkstra over the same graph of edge middles, on random meshes with holes and a second floor
// above part of the ground: both must agree on which pairs are joined and at what cost, and the
// open list must hand out its keys in order.
#include "navigation/queries/raymesh.h"
#include "navigation/support/astarsearch.h"
#include "navigation/support/midpointastar.h"

#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/multidestinationpathfinderquery.h"
#include "wendralruntime/queries/raycangoquery.h"

#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <vector>

using namespace Ostra;

namespace {

// A triangle and the point inside it that the tests use as a start or destination. The raw pointer
// refers to a floor of the current database, so it must not be used after the next BuildMesh.
struct Triangle {
    NavTriangleRawPtr raw;
    Vec3f centre;
};

// Computed in double so that rounding summed over a long path stays well below the tolerances the
// costs are compared with.
double ExactDistance(const Vec3f &a, const Vec3f &b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Cheapest costs from the source over points joined in pairs, each step its 3D length.
std::vector<double> Dijkstra(const std::vector<Vec3f> &at, const std::vector<std::vector<int>> &joined,
                             int source) {
    // Vertices that are not reached keep infinity, which the tests read as "not joined".
    std::vector<double> cost(at.size(), std::numeric_limits<double>::infinity());
    // The pair orders by cost first, and std::greater turns the queue into one that yields the
    // smallest cost.
    std::priority_queue<std::pair<double, int>, std::vector<std::pair<double, int>>, std::greater<>> open;
    cost[source] = 0.0;
    open.push({0.0, source});
    while (!open.empty()) {
        const auto [c, v] = open.top();
        open.pop();
        // An improved vertex is pushed again and its old entry stays in the queue. A vertex queued
        // at 5 and later at 3 is expanded at 3; when the 5 comes out it exceeds cost[v] and is
        // dropped.
        if (c > cost[v]) continue;
        for (int w : joined[v]) {
            const double step = ExactDistance(at[v], at[w]);
            // The strict comparison keeps paths of equal cost from being queued again.
            if (c + step < cost[w]) {
                cost[w] = c + step;
                open.push({cost[w], w});
            }
        }
    }
    return cost;
}

// The same graph the search walks: one vertex per edge (shared by its two half-edges), every two
// edges of a triangle joined, start and destination joined to the edges of their triangles.
class EdgeGraph {
public:
    // Vertex is called for what it records, not for its result: after the loop each triangle has
    // its three vertices and each edge its position. Half-edge i of triangle t has the index 3 * t
    // + i.
    explicit EdgeGraph(const std::vector<Triangle> &triangles) {
        for (const Triangle &t : triangles)
            for (u32 i = 0; i < 3; ++i)
                Vertex(NavHalfEdgeRawPtr(t.raw.m_navFloor, 3 * t.raw.m_triangleIndex + i));
    }

    // Infinity when the destination cannot be reached.
    double ShortestCost(const Triangle &start, const Triangle &dest) {
        // Start and destination take the two indices after the edge vertices: with 10 edges, s =
        // 10 and d = 11. They go into local copies, so the graph can be asked again for another
        // pair.
        const int s = int(m_positions.size()), d = s + 1;
        std::vector<std::vector<int>> joined(m_positions.size() + 2);
        std::vector<Vec3f> at = m_positions;
        // The order matters: the start must land at index s and the destination at d.
        at.push_back(start.centre);
        at.push_back(dest.centre);
        auto join = [&](int a, int b) {
            joined[a].push_back(b);
            joined[b].push_back(a);
        };
        // Joins are made only inside a triangle. A path passes to the neighbour because both
        // triangles list the same vertex for their shared edge.
        for (const auto &[triangle, vertices] : m_triangles) {
            for (int i = 0; i < 3; ++i)
                for (int j = i + 1; j < 3; ++j)
                    join(vertices[i], vertices[j]);
            for (int i = 0; i < 3; ++i) {
                if (triangle == Key(start.raw)) join(s, vertices[i]);
                if (triangle == Key(dest.raw)) join(d, vertices[i]);
            }
        }
        // Within one triangle the straight line is allowed; without this join the cost would
        // include a detour through an edge middle.
        if (Key(start.raw) == Key(dest.raw)) join(s, d);
        return Dijkstra(at, joined, s)[d];
    }

private:
    using TriangleKey = std::pair<const NavFloor *, u32>;
    // Triangle indices start again on each floor, so the floor is part of the key.
    static TriangleKey Key(const NavTriangleRawPtr &t) { return {t.m_navFloor, t.m_triangleIndex}; }

    // Returns the vertex of the half-edge's edge, making it on the first visit, and records it in
    // the half-edge's triangle.
    int Vertex(const NavHalfEdgeRawPtr &h) {
        std::pair<const NavFloor *, u32> key{h.m_navFloor, h.GetHalfEdgeIndex()};
        const NavHalfEdgeRawPtr pair = h.GetPairHalfEdgeRawPtr();
        // Both half-edges of an edge choose the smaller of their two keys, so they find the same
        // vertex whichever is visited first. A half-edge without a usable pair, as on a border,
        // keeps its own key.
        if (pair.IsUsable())
            key = std::min(key, std::pair<const NavFloor *, u32>{pair.m_navFloor, pair.GetHalfEdgeIndex()});
        auto found = m_vertices.find(key);
        int v;
        if (found == m_vertices.end()) {
            v = int(m_positions.size());
            // The half-edge visited first sets the position; its pair finds the entry and adds
            // none.
            m_positions.push_back(h.ComputeMiddlePosition());
            m_vertices[key] = v;
        } else {
            v = found->second;
        }
        // Runs for found vertices too, since the second triangle also needs its slot filled.
        // Half-edge 7 goes to triangle 2, slot 1.
        m_triangles[{h.m_navFloor, h.GetHalfEdgeIndex() / 3}][h.GetHalfEdgeIndex() % 3] = v;
        return v;
    }

    // Maps the smaller half-edge key of an edge to its vertex number.
    std::map<std::pair<const NavFloor *, u32>, int> m_vertices;
    // The vertices of each triangle, in the order of its half-edges.
    std::map<TriangleKey, std::array<int, 3>> m_triangles;
    // Indexed by vertex number, so entries may only be appended.
    std::vector<Vec3f> m_positions;
};

class AStarPropertyTest : public navtest::RayMeshTest {
protected:
    // A new random mesh in a new database; its triangles with their centres.
    std::vector<Triangle> BuildMesh(std::mt19937 &random) {
        // The fixture is ended and started again by hand to get an empty database for each mesh.
        // The calls stay paired with those the test framework makes before and after the test.
        TearDown();
        SetUp();
        // The blobs of the previous mesh are kept until TearDown has finished.
        images.clear();
        // 3 x 3 cells of 4 x 4 ground squares with holes; above the middle column a second floor
        // 4 units up, shifted by 2 pixels so that its cell borders meet only each other.
        navtest::TestMesh mesh;
        for (i32 cy = 0; cy < 3; ++cy)
            for (i32 cx = 0; cx < 3; ++cx) {
                navtest::TestFloor &ground = mesh.AddFloor(cx, cy);
                // The squares fill the 32-pixel cell up to its borders, so neighbouring cells can
                // join. About one in six is left out, which makes the holes and the unreachable
                // parts.
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i)
                        if (random() % 6 != 0) ground.AddSquare(8 * i, 8 * j, 8 * i + 8, 8 * j + 8);
                // Gives a floor that lost every square one back, so that no floor is built empty.
                if (ground.triangles.empty()) ground.AddSquare(0, 0, 8, 8);
                if (cx != 1) continue;
                // The ground floor is finished before this second AddFloor, so its reference is
                // not needed any more.
                navtest::TestFloor &upper = mesh.AddFloor(cx, cy);
                upper.altitude = 4.0f;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 3; ++i)
                        if (random() % 5 != 0) upper.AddSquare(2 + 8 * i, 8 * j, 10 + 8 * i, 8 * j + 8);
                if (upper.triangles.empty()) upper.AddSquare(2, 0, 10, 8);
            }
        Activate(mesh);

        std::vector<Triangle> triangles;
        // The triangles are read back from the active grid and not from the test mesh, so they
        // carry the floors the searches will walk.
        const ActiveNavFloorGrid &grid = *database->m_activeNavFloorGrid;
        for (u32 c = 0; c < grid.GetCellCount(); ++c)
            for (u32 f = 0; f < grid.m_collections[c].GetCount(); ++f) {
                NavFloor *floor = grid.m_collections[c].Get(f);
                for (u32 t = 0; t < floor->GetTriangleCount(); ++t) {
                    Vec3f a, b, d;
                    NavHalfEdgeRawPtr(floor, 3 * t).GetTriangleVerticesPos3f(a, b, d);
                    triangles.push_back(
                        {NavTriangleRawPtr{floor, t},
                         Vec3f{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3}});
                }
            }
        return triangles;
    }
};

TEST_F(AStarPropertyTest, AgreesWithDijkstraOnReachabilityAndCost) {
    // A fixed seed with plain remainders gives the same meshes and pairs on each run.
    std::mt19937 random(11);
    u32 reachedPairs = 0, unreachedPairs = 0;
    for (int meshIndex = 0; meshIndex < 4; ++meshIndex) {
        const std::vector<Triangle> triangles = BuildMesh(random);
        EdgeGraph graph(triangles);
        // One search object serves all pairs of a mesh, so state left over from one run would show
        // up as a wrong result in a later one.
        navtest::MidpointAStar search(*database, database->m_workingMemory);
        for (int pair = 0; pair < 60; ++pair) {
            const Triangle &start = triangles[random() % triangles.size()];
            // The first pair has the same triangle at both ends, where the expected cost is 0.
            const Triangle &dest = pair == 0 ? start : triangles[random() % triangles.size()];
            std::vector<float> keys;
            ASSERT_TRUE(search.Run(start.raw, start.centre, dest.raw, dest.centre, &keys));
            const double expected = graph.ShortestCost(start, dest);
            ASSERT_EQ(search.reached, std::isfinite(expected)) << meshIndex << " " << pair;
            if (search.reached) {
                ++reachedPairs;
                // The tolerance grows with the cost but not below 1e-5: an expected cost of 40
                // allows a difference of 4e-4.
                EXPECT_NEAR(search.cost, expected, 1e-5 * std::max(1.0, expected))
                    << meshIndex << " " << pair;
            } else {
                ++unreachedPairs;
            }
            // Keys must not fall from one node taken to the next, apart from float rounding: after
            // a key of 50 the next may be lower by at most 5e-4.
            for (size_t k = 1; k < keys.size(); ++k)
                ASSERT_GE(keys[k], keys[k - 1] - 1e-5f * std::max(1.0f, keys[k - 1])) << k;
        }
    }
    // Both outcomes were exercised.
    EXPECT_GT(reachedPairs, 0u);
    EXPECT_GT(unreachedPairs, 0u);
}

// The cheapest cost from node 0 to node 1 over the nodes a search made, where nodes on edges of
// one triangle are joined (and start and destination to the nodes of their triangles): the search
// must have found it, whatever positions it gave its nodes.
double CheapestOverMadeNodes(const navtest::AStarSearch &search, const std::vector<Triangle> &triangles,
                             const Triangle &start, const Triangle &dest) {
    // Works on the nodes left in the search's context, so the search must have run to its end. The
    // caller asks only for joined pairs, for which both the start and the destination node are
    // needed as indices.
    const u32 count = search.NodeCount();
    std::vector<std::vector<int>> joined(count);
    std::vector<Vec3f> at;
    for (u32 i = 0; i < count; ++i)
        at.push_back(search.Node(i).m_position);
    auto join = [&](int a, int b) {
        joined[a].push_back(b);
        joined[b].push_back(a);
    };
    auto same = [](const NavTriangleRawPtr &a, const NavTriangleRawPtr &b) {
        return a.m_navFloor == b.m_navFloor && a.m_triangleIndex == b.m_triangleIndex;
    };
    for (const Triangle &t : triangles) {
        // The result is null for a floor without a block in the grid; the loop condition then
        // skips it, and the triangle contributes no edge nodes.
        const u32 *block = search.Context().m_nodeIndexGrid.FindFloorBlock(t.raw.m_navFloor);
        std::vector<u32> nodes;
        // The block has one entry per half-edge, None where the search made no node. A node found
        // under two triangles is what links them.
        for (u32 i = 0; block && i < 3; ++i)
            if (block[3 * t.raw.m_triangleIndex + i] != NodeIndexInGrid::None)
                nodes.push_back(block[3 * t.raw.m_triangleIndex + i]);
        // Start and destination are added by their fixed indices, because they belong to a
        // triangle and not to an edge. If both are in one triangle, the loop below joins them
        // directly.
        if (same(t.raw, start.raw)) nodes.push_back(AstarNodeIndex_StartNode);
        if (same(t.raw, dest.raw)) nodes.push_back(AstarNodeIndex_DestNode);
        for (size_t i = 0; i < nodes.size(); ++i)
            for (size_t j = i + 1; j < nodes.size(); ++j)
                join(nodes[i], nodes[j]);
    }
    return Dijkstra(at, joined, AstarNodeIndex_StartNode)[AstarNodeIndex_DestNode];
}

// Reachability is compared with the edge graph, but cost with the nodes the search made, because
// their positions need not be the edge middles.
TEST_F(AStarPropertyTest, TraversalAgreesWithDijkstra) {
    std::mt19937 random(23);
    u32 reachedPairs = 0, unreachedPairs = 0;
    for (int meshIndex = 0; meshIndex < 4; ++meshIndex) {
        const std::vector<Triangle> triangles = BuildMesh(random);
        EdgeGraph graph(triangles);
        for (int pair = 0; pair < 60; ++pair) {
            const Triangle &start = triangles[random() % triangles.size()];
            const Triangle &dest = pair == 0 ? start : triangles[random() % triangles.size()];
            navtest::AStarSearch search(*database);
            // Zero turns the propagation box off, so the search is not cut short where Dijkstra
            // would go on.
            search.query->m_propagationBoxExtent = 0.0f;
            search.Set(start.centre, start.raw, dest.centre, dest.raw);
            ASSERT_TRUE(search.Seed());
            std::vector<float> keys;
            // The loop runs until the open list is empty and not merely until the destination is
            // reached, so all the keys are seen and the costs are final.
            while (!search.Heap().IsEmpty()) {
                // The top key has to be read before VisitNode, which changes the heap.
                keys.push_back(search.Node(search.Heap()[0]).GetKey());
                AStarVisitedElement visited;
                ASSERT_TRUE(search.traversal.VisitNode(visited));
            }
            const bool joined = std::isfinite(graph.ShortestCost(start, dest));
            ASSERT_EQ(search.Reached(), joined) << meshIndex << " " << pair;
            if (joined) {
                ++reachedPairs;
                const double expected = CheapestOverMadeNodes(search, triangles, start, dest);
                EXPECT_NEAR(search.Node(AstarNodeIndex_DestNode).m_cost, expected,
                            1e-5 * std::max(1.0, expected))
                    << meshIndex << " " << pair;
            } else {
                ++unreachedPairs;
            }
            for (size_t k = 1; k < keys.size(); ++k)
                ASSERT_GE(keys[k], keys[k - 1] - 1e-5f * std::max(1.0f, keys[k - 1])) << k;
        }
    }
    EXPECT_GT(reachedPairs, 0u);
    EXPECT_GT(unreachedPairs, 0u);
}

// The whole path finder, box off: a path exactly when the edge graph joins the two triangles,
// from the start to the destination, each navmesh stretch one a straight ray can follow.
TEST_F(AStarPropertyTest, PathFinderFindsAPathExactlyWhenDijkstraReaches) {
    std::mt19937 random(31);
    u32 found = 0, notFound = 0;
    for (int meshIndex = 0; meshIndex < 4; ++meshIndex) {
        const std::vector<Triangle> triangles = BuildMesh(random);
        EdgeGraph graph(triangles);
        for (int pair = 0; pair < 40; ++pair) {
            const Triangle &start = triangles[random() % triangles.size()];
            const Triangle &dest = triangles[random() % triangles.size()];
            // The addresses are those of elements of one vector, so equal addresses mean the same
            // triangle.
            if (&start == &dest) continue;
            Ptr<AStarQuery<>> q;
            q.Adopt(new AStarQuery<>());
            q->BindToDatabase(database.get());
            q->Initialize(start.centre, dest.centre);
            q->m_propagationBoxExtent = 0.0f;
            // The triangles are given along with the positions, because where two floors lie above
            // each other the triangle is part of what is being compared.
            q->GetStartTrianglePtr().Set(start.raw);
            q->GetDestTrianglePtr().Set(dest.raw);
            // The cap ends a query that does not finish, which then fails the check on its result
            // instead of hanging the test.
            for (u32 calls = 0; q->GetProcessStatus() != QueryProcessStatus_Done && calls < 100000; ++calls)
                q->ProcessAPI(nullptr);
            const bool joined = std::isfinite(graph.ShortestCost(start, dest));
            ASSERT_EQ(q->GetResult() == AStarQueryResult_PathFound, joined)
                << meshIndex << " " << pair << " " << q->GetResult();
            if (!joined) {
                ++notFound;
                continue;
            }
            ++found;
            const Path &path = *q->GetPath();
            const u32 last = path.GetNodeCount() - 1;
            // The ends are compared exactly, but only in x and y; the height is not checked.
            EXPECT_EQ(path.GetNodePosition(0).x, start.centre.x);
            EXPECT_EQ(path.GetNodePosition(0).y, start.centre.y);
            EXPECT_EQ(path.GetNodePosition(last).x, dest.centre.x);
            EXPECT_EQ(path.GetNodePosition(last).y, dest.centre.y);
            for (u32 e = 0; e < path.GetEdgeCount(); ++e) {
                // Stretches of other edge types are skipped, since a ray on the mesh says nothing
                // about them.
                if (path.GetEdgeType(e) != PathEdgeType_OnNavMesh) continue;
                RayCanGoQuery<> ray;
                ray.BindToDatabase(database.get());
                ray.Initialize(path.GetNodePosition(e), path.GetNodePosition(e + 1));
                // The ray starts from the triangle the path recorded for the node, so it runs on
                // the path's own floor.
                ray.SetStartTrianglePtr(path.GetNodeTriangle(e));
                ray.PerformQuery();
                EXPECT_EQ(ray.GetResult(), RayCanGoQueryResult_Success)
                    << meshIndex << " " << pair << " " << e;
            }
        }
    }
    // Without both counts the test could pass on meshes where every pair, or none, is joined.
    EXPECT_GT(found, 0u);
    EXPECT_GT(notFound, 0u);
    // The path's own costing walked every stretch too.
    EXPECT_FALSE(log.Saw("the canGo along the edge must be successful"));
    EXPECT_FALSE(log.Saw("CostMultiplierSubSegment")); // every refiner walk measured its multipliers
}

#if defined(WENDRAL_DEV)
// One propagation towards many destinations costs each at least the path finder's own path to it,
// and reaches exactly those the path finder reaches.
TEST_F(AStarPropertyTest, MultiDestinationCostsAreNeverBelowThePathFinders) {
    std::mt19937 random(47);
    u32 reached = 0, unreached = 0;
    for (int meshIndex = 0; meshIndex < 4; ++meshIndex) {
        const std::vector<Triangle> triangles = BuildMesh(random);
        for (int run = 0; run < 6; ++run) {
            const Triangle &start = triangles[random() % triangles.size()];
            std::vector<const Triangle *> dests;
            for (int d = 0; d < 8; ++d) {
                const Triangle &t = triangles[random() % triangles.size()];
                // The start is left out, so there may be fewer than eight destinations; the same
                // triangle may also be drawn twice. The pointers stay good because the vector is
                // not changed during the run.
                if (&t != &start) dests.push_back(&t);
            }
            Ptr<MultiDestinationPathFinderQuery> multi;
            multi.Adopt(new MultiDestinationPathFinderQuery());
            multi->BindToDatabase(database.get());
            MultiDestinationPathFinderEnd s(start.centre);
            // The triangle is set before Initialize receives the end point.
            s.m_trianglePtr.Set(start.raw);
            multi->Initialize(s);
            // Both outputs are requested because the costs and the raw paths are both read below.
            multi->m_computationMode = MultiDestinationMode_Costs | MultiDestinationMode_RawPaths;
            for (const Triangle *t : dests) {
                MultiDestinationPathFinderEnd d(t->centre);
                d.m_trianglePtr.Set(t->raw);
                // Destinations are added in the order of dests, so index d means the same one in
                // both from here on.
                multi->AddDestination(d);
            }
            multi->PerformQueryBlocking();
            ASSERT_TRUE(multi->GetResult() == 26 || multi->GetResult() == 19) << multi->GetResult();
            for (u32 d = 0; d < dests.size(); ++d) {
                Ptr<AStarQuery<>> q;
                q.Adopt(new AStarQuery<>());
                q->BindToDatabase(database.get());
                q->Initialize(start.centre, dests[d]->centre);
                // The single query runs without its box, so that it does not miss a destination
                // the propagation reaches.
                q->m_propagationBoxExtent = 0.0f;
                q->GetStartTrianglePtr().Set(start.raw);
                q->GetDestTrianglePtr().Set(dests[d]->raw);
                q->PerformQueryBlocking();
                const bool found = q->GetResult() == AStarQueryResult_PathFound;
                const u32 status = multi->GetDestinationStatus(d);
                ASSERT_EQ(status == MultiDestinationStatus_Finished, found)
                    << meshIndex << " " << run << " " << d << " " << status;
                if (!found) {
                    EXPECT_EQ(status, MultiDestinationStatus_NotReached);
                    ++unreached;
                    continue;
                }
                ++reached;
                // Summed from the path's nodes in double, which gives the geometric length to
                // compare with.
                double length = 0.0;
                const Path &path = *q->GetPath();
                for (u32 e = 0; e < path.GetEdgeCount(); ++e)
                    length += ExactDistance(path.GetNodePosition(e), path.GetNodePosition(e + 1));
                // Only a lower bound is checked, as the propagation may cost more than the path
                // finder's path. The slack is relative: a length of 50 accepts a cost from 49.995.
                EXPECT_GE(multi->GetDestinationCost(d), length * (1.0 - 1e-4))
                    << meshIndex << " " << run << " " << d;
                const Path *raw = multi->GetRawPath(d);
                ASSERT_NE(raw, nullptr);
                const Vec3f &end = raw->GetNodePosition(raw->GetNodeCount() - 1);
                // The raw path must end exactly at the position the query used for the
                // destination, which is read back from the query and not taken from the triangle's
                // centre.
                const Vec3f &used = multi->GetDestination(d).m_usedPos;
                EXPECT_EQ(end.x, used.x);
                EXPECT_EQ(end.y, used.y);
                EXPECT_EQ(end.z, used.z);
            }
        }
    }
    // Shows that both branches of the comparison were taken at least once.
    EXPECT_GT(reached, 0u);
    EXPECT_GT(unreached, 0u);
}
#endif

} // namespace
