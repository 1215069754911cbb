// Path finding: our whole path finder run blocking (search, refining, clamping, the Path) beside
// Detour's findPath and findStraightPath over the same triangles, built as one tile with its
// neighbour links. Our propagation box is off so that both search the same ground (ours_box200,
// the query's default box, is informative); traversal is our search stage alone. The mesh is 60 x 60 cells of
// 2 x 2 squares (eight triangles a cell), one cell in eight with a second floor 3 units higher that no edge
// joins to the ground. Cases: pairs a few cells apart, pairs about twenty cells apart, and pairs whose
// destination lies on a second floor (the whole ground is searched). The end triangles and polygons are found
// before timing. The detour cases count the nodes findPath touched, beside the traversal's nodes.
// ours_gamekit runs the plug-in's cost-map instance with the game kit's layer and smart-object tables over
// a ground whose triangles carry layer tags (no cost maps); detour_areas gives Detour's filter the same
// costs per area. The holes cases search grounds with 15 and 30% of their squares taken out (seeded);
// there a pair may have no way, and both sides count what they reach; their ours cases also give, from
// an untimed pass, our path length over Detour's straight path and the pairs only one side reaches.
// With --astar_digest the program prints, instead of timing, a digest per case of every query's
// result and path (node positions bit for bit, triangles, cost): a faster query must leave them as
// they were (--astar_digest=<case> runs one case, for instruction counts). Before timing the program
// checks those digests, the search stage's and ours_box200's against recorded ones, and our paths
// against Detour's, and exits 1 on a difference (--record_results prints them without failing).

#include "bench_ratio.h"
#include "detour_tile.h"
#include "nav_bench_end.h"
#include "nav_bench_mesh.h"
#include "nav_result_digest.h"

// The test kit writes the mesh.
#include "navigation/support/activemesh.h"
#include "navigation/support/testastarquery.h"
#include "navigation/support/testmesh.h"

#include "wendralgamekit/gametraverselogic.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/navmesh/navfloor.h"
#include "wendralruntime/plugin/navcostmaptraverselogic.h"
#include "wendralruntime/queries/astarquery.h"
#include "wendralruntime/queries/utils/astartraversal.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

// The triangle-location benchmark's mesh, 60 cells a side instead of 64: Detour's neighbour entries
// address polygons below 0x8000 only.
constexpr int CellCount = 60;
// The whole ground's nodes outgrow the default 4 MiB; a queue may be configured with more.
constexpr u32 WorkingMemoryLimit = 32u << 20;

using navbench::End;

struct Pair {
    End start, dest;
};

// The tagged ground's NavTags: none, layer 1, layer 2, layer 3 with smart object 7 (whose cost
// replaces the layer's). Their costs, and Detour's area per NavTag index.
const std::vector<std::vector<u32>> GroundNavTags = {{}, {1}, {2}, {3, 7}};
constexpr float LayerCosts[] = {1.5f, 2.0f, 4.0f};
constexpr float SmartObjectCost = 1.2f;
constexpr float AreaCosts[] = {1.0f, 1.5f, 2.0f, 1.2f};

// Every ground triangle gets one of the four NavTags, in diagonal stripes one square wide.
void TagGround(navtest::TestMesh &mesh) {
    for (navtest::TestCell &cell : mesh.cells) {
        navtest::TestFloor &ground = cell.floors[0];
        ground.navTags = GroundNavTags;
        ground.triangleNavTags.clear();
        for (size_t t = 0; t < ground.triangles.size(); ++t)
            ground.triangleNavTags.push_back(u16((cell.x + cell.y + int(t / 4)) % 4));
    }
}

// Detour's area of each polygon, in the order DetourPolysFromTestMesh writes them.
std::vector<unsigned char> DetourAreas(const navtest::TestMesh &mesh) {
    std::vector<unsigned char> areas;
    for (const navtest::TestCell &cell : mesh.cells)
        for (const navtest::TestFloor &floor : cell.floors)
            for (size_t t = 0; t < floor.triangles.size(); ++t)
                areas.push_back(floor.triangleNavTags.empty() ? 0 : floor.triangleNavTags[t]);
    return areas;
}

struct Scene {
    navtest::BlobImage image;
    std::unique_ptr<Database> database;
    std::unique_ptr<WorkingMemory> workingMemory;
    dtNavMesh *detourMesh = nullptr;
    dtNavMeshQuery *detourQuery = nullptr;
    dtQueryFilter filter;
    std::vector<Pair> nearPairs, farPairs, unreachablePairs;

    // removedShare > 0: the ground has holes (see GroundWithHoles).
    explicit Scene(bool tagged, float removedShare = 0.0f) {
        BaseSystemConfig config;
        BaseSystem::Init(config);
        navtest::TestMesh mesh = removedShare > 0.0f ? navbench::GroundWithHoles(CellCount, removedShare, 11)
                                                     : navbench::GroundWithUpperFloors(CellCount);
        if (tagged) {
            TagGround(mesh);
            for (int area = 0; area < 4; ++area)
                filter.setAreaCost(area, AreaCosts[area]);
        }
        image = mesh.Build();
        database = std::make_unique<Database>();
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        workingMemory = std::make_unique<WorkingMemory>(WorkingMemoryLimit);
        BuildDetour(mesh);

        std::mt19937 random(5);
        std::uniform_int_distribution<int> cell(0, CellCount - 1), near(-3, 3), far(-20, 20);
        std::uniform_int_distribution<u32> triangle(0, 7);
        auto ground = [&](int x, int y) { return Locate(CellPos{x, y}, 0, triangle(random)); };
        auto clampCell = [](int c) { return c < 0 ? 0 : c >= CellCount ? CellCount - 1 : c; };
        // Both ends in one triangle is no path to measure (the query ends with StartEqualsDest):
        // the destination is drawn again.
        auto pair = [&](int x, int y, std::uniform_int_distribution<int> &offset) {
            const End start = ground(x, y);
            for (;;) {
                // One draw a statement: a call's arguments are drawn in an order each compiler
                // chooses (the digests were recorded with y's offset drawn first).
                const int dy = offset(random), dx = offset(random);
                const End dest = ground(clampCell(x + dx), clampCell(y + dy));
                if (dest.triangle.m_navFloor != start.triangle.m_navFloor ||
                    dest.triangle.m_triangleIndex != start.triangle.m_triangleIndex)
                    return Pair{start, dest};
            }
        };
        while (unreachablePairs.size() < 64) {
            const int x = cell(random), y = cell(random);
            nearPairs.push_back(pair(x, y, near));
            farPairs.push_back(pair(x, y, far));
            const int ux = cell(random), uy = cell(random);
            if (navbench::HasUpperFloor(ux, uy))
                unreachablePairs.push_back({ground(x, y), Locate(CellPos{ux, uy}, 1, triangle(random) % 4)});
        }
    }

    End Locate(CellPos cell, u32 floorIndex, u32 triangleIndex) {
        return navbench::LocateTriangleCentre(*database, *detourQuery, filter, cell, floorIndex,
                                              triangleIndex);
    }

    void BuildDetour(const navtest::TestMesh &mesh) {
        std::vector<unsigned short> verts, polys;
        navbench::DetourPolysFromTestMesh(mesh, verts, polys);
        navbench::CreateDetourTile(verts, polys, CellCount * 32 * navbench::PixelSize, detourMesh,
                                   detourQuery, DetourAreas(mesh));
        // Room for every polygon: a search that runs out of nodes would stop early.
        if (dtStatusFailed(detourQuery->init(detourMesh, 65535))) std::abort();
    }
};

Scene &GetScene() {
    static Scene scene(false);
    return scene;
}
Scene &GetHoles15Scene() {
    static Scene scene(false, 0.15f);
    return scene;
}
Scene &GetHoles30Scene() {
    static Scene scene(false, 0.30f);
    return scene;
}

// The tagged ground and the game kit's data over it.
struct GameKitScene {
    Scene scene{true};
    wendral_plugin::NavCostMapTraverseLogicData data;

    GameKitScene() {
        Ptr<NavTagLayerCostTable> layers;
        layers.Adopt(new NavTagLayerCostTable());
        for (u32 layer = 1; layer <= 3; ++layer)
            layers->SetLayerCostMultiplier(layer, LayerCosts[layer - 1]);
        Ptr<SmartObjectCostTable> smartObjects;
        smartObjects.Adopt(new SmartObjectCostTable());
        smartObjects->SetCost(7, SmartObjectCost);
        data.m_gameKitData.Adopt(new GameTraverseLogicUserData());
        data.m_gameKitData->SetLayerCostTable(layers.Get());
        data.m_gameKitData->SetSmartObjectCostTable(smartObjects.Get());
    }
};

GameKitScene &GetGameKitScene() {
    static GameKitScene scene;
    return scene;
}

// A query's result and path (node positions bit for bit, triangles, cost, edge types).
template <typename Query> void AddQueryOutputs(navdigest::Digest &d, const Query &query) {
    d.Add(u32(query.GetResult()));
    const Path *path = query.GetPath();
    if (!path) return;
    const u32 count = path->GetNodeCount();
    d.Add(count), d.Add(path->m_pathCost), d.Add(path->m_pathDistance);
    for (u32 i = 0; i < count; ++i) {
        d.Add(path->GetNodePosition(i)), d.Add(path->GetNodeIntegerPosition(i));
        d.Add(u32(path->GetNodeTriangle(i).GetTriangleIndex()));
    }
    for (u32 i = 0; i < path->GetEdgeCount(); ++i)
        d.Add(u32(path->GetEdgeType(i)));
}

// The check of the result, before timing: over the pairs both sides reach, the length of our paths
// (2D) over that of Detour's straight paths, and the pairs on which only one side arrives; with
// the digest of our outputs (the one --astar_digest prints).
struct LengthCheck {
    double ratio = 0.0;
    size_t reachedByOneSide = 0;
    std::uint64_t digest = 0;
};

LengthCheck CheckLengths(Scene &scene, const std::vector<Pair> &pairs) {
    Ptr<AStarQuery<DefaultTraverseLogic>> query;
    query.Adopt(new AStarQuery<DefaultTraverseLogic>());
    query->BindToDatabase(scene.database.get());
    std::vector<dtPolyRef> polys(8192);
    std::vector<float> straight(3 * 8192);
    double ours = 0.0, detour = 0.0;
    LengthCheck check;
    navdigest::Digest d;
    for (const Pair &p : pairs) {
        query->Initialize(p.start.position, p.dest.position);
        query->m_propagationBoxExtent = 0.0f;
        query->GetStartTrianglePtr().Set(p.start.triangle);
        query->GetDestTrianglePtr().Set(p.dest.triangle);
        query->PerformQueryBlocking(scene.workingMemory.get());
        AddQueryOutputs(d, *query);
        const Path *path = query->GetResult() == AStarQueryResult_PathFound ? query->GetPath() : nullptr;
        const float start[3] = {p.start.position.x, p.start.position.z, p.start.position.y};
        const float dest[3] = {p.dest.position.x, p.dest.position.z, p.dest.position.y};
        int count = 0, straightCount = 0;
        const dtStatus status = scene.detourQuery->findPath(
            p.start.poly, p.dest.poly, start, dest, &scene.filter, polys.data(), &count, int(polys.size()));
        const bool found =
            !dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && polys[count - 1] == p.dest.poly;
        if (found)
            scene.detourQuery->findStraightPath(start, dest, polys.data(), count, straight.data(), nullptr,
                                                nullptr, &straightCount, int(straight.size() / 3));
        if (bool(path) != found) ++check.reachedByOneSide;
        if (!path || !found) continue;
        ours += navbench::Length2d(&path->GetNodePosition(0).x, int(path->GetNodeCount()), 3, 1);
        detour += navbench::Length2d(straight.data(), straightCount, 3, 2);
    }
    check.ratio = detour > 0.0 ? ours / detour : 0.0;
    check.digest = d.h;
    return check;
}

template <typename TraverseLogic = DefaultTraverseLogic>
void RunQueries(benchmark::State &state, Scene &scene, const std::vector<Pair> &pairs, float boxExtent,
                void *userData = nullptr) {
    Ptr<AStarQuery<TraverseLogic>> query;
    query.Adopt(new AStarQuery<TraverseLogic>());
    query->BindToDatabase(scene.database.get());
    if (userData) query->SetTraverseLogicUserData(userData);
    size_t i = 0, reached = 0;
    for (auto _ : state) {
        const Pair &p = pairs[i++ % pairs.size()];
        query->Initialize(p.start.position, p.dest.position);
        query->m_propagationBoxExtent = boxExtent;
        query->GetStartTrianglePtr().Set(p.start.triangle);
        query->GetDestTrianglePtr().Set(p.dest.triangle);
        query->PerformQueryBlocking(scene.workingMemory.get());
        reached += query->GetResult() == AStarQueryResult_PathFound;
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
}
void Ours(benchmark::State &state, const std::vector<Pair> &pairs) {
    RunQueries(state, GetScene(), pairs, 0.0f);
}
void OursBox200(benchmark::State &state, const std::vector<Pair> &pairs) {
    RunQueries(state, GetScene(), pairs, 200.0f);
}
// The pairs of the untagged scene: both scenes draw them from the same seed.
void OursGameKit(benchmark::State &state, std::vector<Pair> Scene::*pairs) {
    GameKitScene &kit = GetGameKitScene();
    RunQueries<wendral_plugin::NavCostMapTraverseLogic>(state, kit.scene, kit.scene.*pairs, 0.0f, &kit.data);
}

// The engine's own search with the default traverse logic and the query's default settings
// (propagation box of 200 around the pair): seeding, then VisitNode until the open list is empty.
template <typename TraverseLogic> struct Search {
    Ptr<navtest::TestAStarQuery> query;
    AStarTraversal<TraverseLogic> traversal;

    Search(Scene &scene, void *userData) {
        query.Adopt(new navtest::TestAStarQuery());
        query->BindToDatabase(scene.database.get());
        traversal.m_query = query.Get();
        traversal.m_traverseLogicUserData = userData;
    }
    ~Search() {
        if (traversal.m_context) traversal.m_context->ReleaseWorkingMemory();
    }
    // The visits; `reached` and `nodes` tell whether the destination was reached and how many nodes.
    size_t Run(Scene &scene, const Pair &p, bool &reached, size_t &nodes) {
        query->Initialize(p.start.position, p.dest.position);
        query->GetStartTrianglePtr().Set(p.start.triangle);
        query->GetDestTrianglePtr().Set(p.dest.triangle);
        traversal.ComputePropagationLimits();
        if (!traversal.InitStartNode(scene.workingMemory.get()) || !traversal.InitDestNode() ||
            !traversal.ExpandStartNode())
            std::abort();
        AStarBinaryHeap &heap = traversal.m_context->m_binaryHeap;
        AStarVisitedElement visited;
        size_t visits = 0;
        while (!heap.IsEmpty()) {
            if (!traversal.VisitNode(visited)) std::abort();
            ++visits;
        }
        nodes = traversal.m_context->m_nodes.GetCount();
        reached = traversal.m_context->m_nodes[AstarNodeIndex_DestNode].m_parent != AstarNodeIndex_Invalid;
        return visits;
    }
};

template <typename TraverseLogic = DefaultTraverseLogic>
void Traversal(benchmark::State &state, Scene &scene, const std::vector<Pair> &pairs,
               void *userData = nullptr) {
    Search<TraverseLogic> search(scene, userData);
    size_t i = 0, reached = 0, visits = 0, nodes = 0;
    for (auto _ : state) {
        bool arrived = false;
        size_t count = 0;
        visits += search.Run(scene, pairs[i++ % pairs.size()], arrived, count);
        nodes += count;
        reached += arrived;
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
    state.counters["visits"] = double(visits) / double(state.iterations());
    state.counters["nodes"] = double(nodes) / double(state.iterations());
}

// What the search stage reaches, visits and touches on every pair.
template <typename TraverseLogic>
std::uint64_t DigestTraversal(Scene &scene, const std::vector<Pair> &pairs, void *userData) {
    Search<TraverseLogic> search(scene, userData);
    navdigest::Digest d;
    for (const Pair &p : pairs) {
        bool reached = false;
        size_t nodes = 0;
        const size_t visits = search.Run(scene, p, reached, nodes);
        d.Add(u64(visits)), d.Add(u64(nodes)), d.Add(reached);
    }
    return d.h;
}

void Detour(benchmark::State &state, Scene &scene, const std::vector<Pair> &pairs) {
    const dtQueryFilter &filter = scene.filter;
    std::vector<dtPolyRef> path(8192);
    std::vector<float> straight(3 * 8192);
    size_t i = 0, reached = 0, nodes = 0;
    for (auto _ : state) {
        const Pair &p = pairs[i++ % pairs.size()];
        const float start[3] = {p.start.position.x, p.start.position.z, p.start.position.y};
        const float dest[3] = {p.dest.position.x, p.dest.position.z, p.dest.position.y};
        int count = 0;
        const dtStatus status = scene.detourQuery->findPath(p.start.poly, p.dest.poly, start, dest, &filter,
                                                            path.data(), &count, int(path.size()));
        const bool found =
            !dtStatusDetail(status, DT_PARTIAL_RESULT) && count > 0 && path[count - 1] == p.dest.poly;
        reached += found;
        nodes += scene.detourQuery->getNodePool()->getNodeCount();
        if (!found) continue;
        int straightCount = 0;
        scene.detourQuery->findStraightPath(start, dest, path.data(), count, straight.data(), nullptr,
                                            nullptr, &straightCount, int(straight.size() / 3));
        benchmark::DoNotOptimize(straightCount);
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
    state.counters["nodes"] = double(nodes) / double(state.iterations());
}

void NearOurs(benchmark::State &s) {
    Ours(s, GetScene().nearPairs);
}
void NearOursBox200(benchmark::State &s) {
    OursBox200(s, GetScene().nearPairs);
}
void FarOursBox200(benchmark::State &s) {
    OursBox200(s, GetScene().farPairs);
}
void UnreachableOursBox200(benchmark::State &s) {
    OursBox200(s, GetScene().unreachablePairs);
}
void NearTraversal(benchmark::State &s) {
    Traversal(s, GetScene(), GetScene().nearPairs);
}
void NearTraversalGameKit(benchmark::State &s) {
    GameKitScene &kit = GetGameKitScene();
    Traversal<wendral_plugin::NavCostMapTraverseLogic>(s, kit.scene, kit.scene.nearPairs, &kit.data);
}
void FarTraversal(benchmark::State &s) {
    Traversal(s, GetScene(), GetScene().farPairs);
}
void FarTraversalGameKit(benchmark::State &s) {
    GameKitScene &kit = GetGameKitScene();
    Traversal<wendral_plugin::NavCostMapTraverseLogic>(s, kit.scene, kit.scene.farPairs, &kit.data);
}
void UnreachableTraversal(benchmark::State &s) {
    Traversal(s, GetScene(), GetScene().unreachablePairs);
}
void UnreachableTraversalGameKit(benchmark::State &s) {
    GameKitScene &kit = GetGameKitScene();
    Traversal<wendral_plugin::NavCostMapTraverseLogic>(s, kit.scene, kit.scene.unreachablePairs, &kit.data);
}
void NearDetour(benchmark::State &s) {
    Detour(s, GetScene(), GetScene().nearPairs);
}
void NearOursGameKit(benchmark::State &s) {
    OursGameKit(s, &Scene::nearPairs);
}
void NearDetourAreas(benchmark::State &s) {
    Detour(s, GetGameKitScene().scene, GetGameKitScene().scene.nearPairs);
}
void FarOursGameKit(benchmark::State &s) {
    OursGameKit(s, &Scene::farPairs);
}
void FarDetourAreas(benchmark::State &s) {
    Detour(s, GetGameKitScene().scene, GetGameKitScene().scene.farPairs);
}
void UnreachableOursGameKit(benchmark::State &s) {
    OursGameKit(s, &Scene::unreachablePairs);
}
void UnreachableDetourAreas(benchmark::State &s) {
    Detour(s, GetGameKitScene().scene, GetGameKitScene().scene.unreachablePairs);
}
void FarOurs(benchmark::State &s) {
    Ours(s, GetScene().farPairs);
}
void FarDetour(benchmark::State &s) {
    Detour(s, GetScene(), GetScene().farPairs);
}
void UnreachableOurs(benchmark::State &s) {
    Ours(s, GetScene().unreachablePairs);
}
void UnreachableDetour(benchmark::State &s) {
    Detour(s, GetScene(), GetScene().unreachablePairs);
}

// Ours on a holed ground, with the length check as counters.
void HolesOurs(benchmark::State &state, Scene &scene, const std::vector<Pair> &pairs) {
    const LengthCheck check = CheckLengths(scene, pairs);
    RunQueries(state, scene, pairs, 0.0f);
    state.counters["length_vs_detour"] = check.ratio;
    state.counters["one_side_only"] = double(check.reachedByOneSide);
}
void Holes15NearOurs(benchmark::State &s) {
    HolesOurs(s, GetHoles15Scene(), GetHoles15Scene().nearPairs);
}
void Holes15NearDetour(benchmark::State &s) {
    Detour(s, GetHoles15Scene(), GetHoles15Scene().nearPairs);
}
void Holes15FarOurs(benchmark::State &s) {
    HolesOurs(s, GetHoles15Scene(), GetHoles15Scene().farPairs);
}
void Holes15FarDetour(benchmark::State &s) {
    Detour(s, GetHoles15Scene(), GetHoles15Scene().farPairs);
}
void Holes30NearOurs(benchmark::State &s) {
    HolesOurs(s, GetHoles30Scene(), GetHoles30Scene().nearPairs);
}
void Holes30NearDetour(benchmark::State &s) {
    Detour(s, GetHoles30Scene(), GetHoles30Scene().nearPairs);
}
void Holes30FarOurs(benchmark::State &s) {
    HolesOurs(s, GetHoles30Scene(), GetHoles30Scene().farPairs);
}
void Holes30FarDetour(benchmark::State &s) {
    Detour(s, GetHoles30Scene(), GetHoles30Scene().farPairs);
}

BENCHMARK(NearOurs)->Name("AStarNear/ours");
BENCHMARK(NearOursBox200)->Name("AStarNear/ours_box200");
BENCHMARK(NearTraversal)->Name("AStarNear/traversal");
BENCHMARK(NearTraversalGameKit)->Name("AStarNear/traversal_gamekit");
BENCHMARK(NearDetour)->Name("AStarNear/detour");
BENCHMARK(NearOursGameKit)->Name("AStarNear/ours_gamekit");
BENCHMARK(NearDetourAreas)->Name("AStarNear/detour_areas");
BENCHMARK(FarOurs)->Name("AStarFar/ours");
BENCHMARK(FarOursBox200)->Name("AStarFar/ours_box200");
BENCHMARK(FarTraversal)->Name("AStarFar/traversal");
BENCHMARK(FarTraversalGameKit)->Name("AStarFar/traversal_gamekit");
BENCHMARK(FarDetour)->Name("AStarFar/detour");
BENCHMARK(FarOursGameKit)->Name("AStarFar/ours_gamekit");
BENCHMARK(FarDetourAreas)->Name("AStarFar/detour_areas");
BENCHMARK(UnreachableOurs)->Name("AStarUnreachable/ours");
BENCHMARK(UnreachableOursBox200)->Name("AStarUnreachable/ours_box200");
BENCHMARK(UnreachableTraversal)->Name("AStarUnreachable/traversal");
BENCHMARK(UnreachableTraversalGameKit)->Name("AStarUnreachable/traversal_gamekit");
BENCHMARK(UnreachableDetour)->Name("AStarUnreachable/detour");
BENCHMARK(UnreachableOursGameKit)->Name("AStarUnreachable/ours_gamekit");
BENCHMARK(UnreachableDetourAreas)->Name("AStarUnreachable/detour_areas");
BENCHMARK(Holes15NearOurs)->Name("AStarHoles15Near/ours");
BENCHMARK(Holes15NearDetour)->Name("AStarHoles15Near/detour");
BENCHMARK(Holes15FarOurs)->Name("AStarHoles15Far/ours");
BENCHMARK(Holes15FarDetour)->Name("AStarHoles15Far/detour");
BENCHMARK(Holes30NearOurs)->Name("AStarHoles30Near/ours");
BENCHMARK(Holes30NearDetour)->Name("AStarHoles30Near/detour");
BENCHMARK(Holes30FarOurs)->Name("AStarHoles30Far/ours");
BENCHMARK(Holes30FarDetour)->Name("AStarHoles30Far/detour");

// FNV-1a over every query's result and path, for --astar_digest. Each case runs twice: the first
// pass (Measured false) grows the working memory, so that an instruction count of the second
// (callgrind --toggle-collect='*DigestQueries*true>*') sees the steady state the timings see.
template <typename TraverseLogic, bool Measured>
__attribute__((noinline)) std::uint64_t DigestQueries(Scene &scene, const std::vector<Pair> &pairs,
                                                      void *userData, float boxExtent = 0.0f) {
    // The passes differ in their seed: the linker would otherwise fold them into one function.
    navdigest::Digest d;
    d.h += Measured ? 0 : 1;
    Ptr<AStarQuery<TraverseLogic>> query;
    query.Adopt(new AStarQuery<TraverseLogic>());
    query->BindToDatabase(scene.database.get());
    if (userData) query->SetTraverseLogicUserData(userData);
    for (const Pair &p : pairs) {
        query->Initialize(p.start.position, p.dest.position);
        query->m_propagationBoxExtent = boxExtent;
        query->GetStartTrianglePtr().Set(p.start.triangle);
        query->GetDestTrianglePtr().Set(p.dest.triangle);
        query->PerformQueryBlocking(scene.workingMemory.get());
        AddQueryOutputs(d, *query);
    }
    return d.h;
}

// `only`: the one case to run (for instruction counts), or null for all.
int PrintDigests(const char *only) {
    struct Case {
        const char *name;
        Scene &scene;
        const std::vector<Pair> &pairs;
    };
    Scene &plain = GetScene(), &holes15 = GetHoles15Scene(), &holes30 = GetHoles30Scene();
    const Case cases[] = {{"near", plain, plain.nearPairs},
                          {"far", plain, plain.farPairs},
                          {"unreachable", plain, plain.unreachablePairs},
                          {"holes15_near", holes15, holes15.nearPairs},
                          {"holes15_far", holes15, holes15.farPairs},
                          {"holes30_near", holes30, holes30.nearPairs},
                          {"holes30_far", holes30, holes30.farPairs}};
    for (const Case &c : cases)
        if (!only || std::strcmp(only, c.name) == 0)
            std::printf(
                "%-16s %016llx\n", c.name,
                (unsigned long long)(DigestQueries<DefaultTraverseLogic, false>(c.scene, c.pairs, nullptr),
                                     DigestQueries<DefaultTraverseLogic, true>(c.scene, c.pairs, nullptr)));
    GameKitScene &kit = GetGameKitScene();
    const std::vector<Pair> *kitPairs[] = {&kit.scene.nearPairs, &kit.scene.farPairs,
                                           &kit.scene.unreachablePairs};
    const char *kitNames[] = {"gamekit_near", "gamekit_far", "gamekit_unreach"};
    for (int i = 0; i < 3; ++i)
        if (!only || std::strcmp(only, kitNames[i]) == 0)
            std::printf("%-16s %016llx\n", kitNames[i],
                        (unsigned long long)(DigestQueries<wendral_plugin::NavCostMapTraverseLogic, false>(
                                                 kit.scene, *kitPairs[i], &kit.data),
                                             DigestQueries<wendral_plugin::NavCostMapTraverseLogic, true>(
                                                 kit.scene, *kitPairs[i], &kit.data)));
    return 0;
}

// Before timing: every case's outputs against the digests recorded from the build the check was
// added to, and on each default-logic set our paths against Detour's: lengths at most 1 % longer
// over the pairs both reach, and no more pairs reached by one side only than recorded (none today).
bool CheckResults(bool record) {
    struct Case {
        const char *name;
        Scene &scene;
        const std::vector<Pair> &pairs;
        std::uint64_t whole, box200, traversal;
        size_t oneSide;
    };
    Scene &plain = GetScene(), &holes15 = GetHoles15Scene(), &holes30 = GetHoles30Scene();
    // Recorded from the build the check was added to (0: the set has no such case).
    const Case cases[] = {{"near", plain, plain.nearPairs, 0x269108a1655b99a4ull, 0x269108a1655b99a4ull,
                           0x7aa857b19d2ff2a2ull, 0},
                          {"far", plain, plain.farPairs, 0xffb6d68d09f1ac2bull, 0xffb6d68d09f1ac2bull,
                           0x1d186b48b0b146fdull, 0},
                          {"unreachable", plain, plain.unreachablePairs, 0x12aea304ba8f7d83ull,
                           0x12aea304ba8f7d83ull, 0x7054e7c456ba2955ull, 0},
                          {"holes15_near", holes15, holes15.nearPairs, 0x76ff2b61e52636fdull, 0, 0, 0},
                          {"holes15_far", holes15, holes15.farPairs, 0x0beb4f68a8705bbfull, 0, 0, 0},
                          {"holes30_near", holes30, holes30.nearPairs, 0x2b60aaabfd6b3ea1ull, 0, 0, 0},
                          {"holes30_far", holes30, holes30.farPairs, 0x1711f3abfb66559full, 0, 0, 0}};
    bool same = true;
    for (const Case &c : cases) {
        const LengthCheck check = CheckLengths(c.scene, c.pairs);
        std::printf("%s: length over Detour's %.4f, %zu pairs reached by one side only\n", c.name,
                    check.ratio, check.reachedByOneSide);
        same = navdigest::Same(c.name, check.digest, c.whole) && same;
        // Detour's straight path keeps to its corridor of polygons, not always the shortest one:
        // ours may be a few percent shorter on far pairs, never more than 1 % longer.
        const bool lengthsAgree = check.ratio == 0.0 || (check.ratio >= 0.95 && check.ratio <= 1.01);
        if (!lengthsAgree || check.reachedByOneSide > c.oneSide) {
            std::printf("%s: DIFFERENT from Detour's paths\n", c.name);
            same = false;
        }
        if (!c.box200) continue;
        const std::string n = c.name;
        same = navdigest::Same((n + " box200").c_str(),
                               DigestQueries<DefaultTraverseLogic, true>(c.scene, c.pairs, nullptr, 200.0f),
                               c.box200) &&
               same;
        same =
            navdigest::Same((n + " traversal").c_str(),
                            DigestTraversal<DefaultTraverseLogic>(c.scene, c.pairs, nullptr), c.traversal) &&
            same;
    }
    GameKitScene &kit = GetGameKitScene();
    const std::vector<Pair> *kitPairs[] = {&kit.scene.nearPairs, &kit.scene.farPairs,
                                           &kit.scene.unreachablePairs};
    const char *kitNames[] = {"gamekit_near", "gamekit_far", "gamekit_unreach"};
    const std::uint64_t kitRecorded[3][2] = {{0x35604f980320a9e0ull, 0x99e37d988a6c9574ull},
                                             {0x62adb84319f42e97ull, 0x78d278727e4b71abull},
                                             {0x12aea304ba8f7d83ull, 0x79e985f5572f96b7ull}};
    for (int i = 0; i < 3; ++i) {
        using Logic = wendral_plugin::NavCostMapTraverseLogic;
        same = navdigest::Same(kitNames[i], DigestQueries<Logic, true>(kit.scene, *kitPairs[i], &kit.data),
                               kitRecorded[i][0]) &&
               same;
        same =
            navdigest::Same((std::string(kitNames[i]) + " traversal").c_str(),
                            DigestTraversal<Logic>(kit.scene, *kitPairs[i], &kit.data), kitRecorded[i][1]) &&
            same;
    }
    return same || record;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--astar_digest", 14) == 0)
            return PrintDigests(argv[i][14] == '=' ? argv[i] + 15 : nullptr);
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
