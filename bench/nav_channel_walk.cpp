// The channel's border walk beside Detour's findPolysAroundShape on the same corridor quads
// (nav_ray_scene.h): a quad 4 wide along each ray, both starting from the ray start's polygon,
// located once beforehand. Ours also builds the two border envelopes. <case>/strip computes a whole
// diagonal strip over each ray (frame, end-triangle walk, border walk, corners, radii). Before
// timing the outputs of all three are checked against recorded digests (exit 1 on a difference).
#include "bench_ratio.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/utils/channelstripedgework.h"
#include "wendralruntime/queries/utils/queryutils.h"

#include <string>

namespace {

using navbench::Ray;

// Half the quad's width. StripRun halves it again for its radius, which gives 1.0.
constexpr float HalfWidth = 2.0f;

// A corridor enters the lists only when both libraries found its start, so the benchmarks use
// triangle and poly without testing them.
struct Corridor {
    Ray ray;
    Ostra::Vec3f left[2], right[2]; // at the start and at the end
    Ostra::NavTrianglePtr triangle;
    dtPolyRef poly = 0;
};

// Drops a ray if either library finds nothing at its start, so both sides are timed over the same
// corridors.
std::vector<Corridor> MakeCorridors(const std::vector<Ray> &rays) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::QueryUtils utils(scene.database.get(), &scene.database->m_workingMemory, nullptr);
    static const dtQueryFilter filter;
    std::vector<Corridor> out;
    for (const Ray &ray : rays) {
        Corridor c;
        c.ray = ray;
        const float dx = ray.end.x - ray.start.x, dy = ray.end.y - ray.start.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        // The ray's direction turned a quarter to the left and scaled to HalfWidth. A ray from (0,
        // 0) to (3, 4) has length 5 and gives n = (-1.6, 1.2). The ray must not have zero length,
        // as it is the divisor.
        const Ostra::Vec3f n{-dy / length * HalfWidth, dx / length * HalfWidth, 0.0f};
        const Ostra::Vec3f ends[2] = {ray.start, ray.end};
        for (int i = 0; i < 2; ++i) {
            c.left[i] = {ends[i].x + n.x, ends[i].y + n.y, 0.0f};
            c.right[i] = {ends[i].x - n.x, ends[i].y - n.y, 0.0f};
        }
        utils.FindTriangleFromPositionIfNotValid(c.triangle, ray.start, 0.5f, 0.5f);
        const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
        // Detour has its height in the middle, so y and z change places.
        const float start[3] = {ray.start.x, ray.start.z, ray.start.y};
        float nearest[3];
        scene.detourQuery->findNearestPoly(start, halfExtents, &filter, &c.poly, nearest);
        if (c.triangle.IsValid() && c.poly) out.push_back(c);
    }
    return out;
}

// Built on the first call and kept for the whole run. CheckResults makes that call before any
// timing, so the cost of building falls in no benchmark.
const std::vector<Corridor> &ShortCorridors() {
    static const std::vector<Corridor> corridors = MakeCorridors(navbench::GetRayScene().shortRays);
    return corridors;
}
const std::vector<Corridor> &LongCorridors() {
    static const std::vector<Corridor> corridors = MakeCorridors(navbench::GetRayScene().longRays);
    return corridors;
}

void Ours(benchmark::State &state, const std::vector<Corridor> &corridors) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::Database *database = scene.database.get();
    Ostra::ChannelCorridorWalk<Ostra::DefaultTraverseLogic> walk(&database->m_workingMemory, database,
                                                                 nullptr);
    // The collector takes the database's own integer precision, as CheckResults does too, so the
    // timed walk is the one whose digests were compared.
    const float precision = database->m_genMetrics.integerPrecision;
    size_t i = 0, borders = 0;
    // One collector for every corridor, as the strip's edge work keeps one for its pieces.
    Ostra::EdgeBorderCollector collector;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        // The collector is shared, so it must be given the new quad before each walk. The corners
        // go in as left start, left end, right start, right end, which is not the order round the
        // quad that Detour gets.
        collector.InitializeQuad(precision, c.ray.start, c.ray.end, c.left[0], c.left[1], c.right[0],
                                 c.right[1]);
        // The walk takes an array of starting triangles with its count; here it is the single one
        // at the ray's start.
        walk.CollectBordersInCorridor(&c.triangle, 1, collector);
        borders += collector.m_leftIntervals.GetCount() + collector.m_rightIntervals.GetCount();
    }
    state.counters["intervals"] = double(borders) / double(state.iterations());
}

// Detour's polygons in one corridor's quad.
struct DetourShape {
    // Room in each of the three result arrays. They are allocated once per DetourShape, so the
    // timed calls don't pay for them, and the next Run overwrites them.
    static constexpr int MaxPolys = 4096;
    std::vector<dtPolyRef> refs = std::vector<dtPolyRef>(MaxPolys),
                           parents = std::vector<dtPolyRef>(MaxPolys);
    std::vector<float> costs = std::vector<float>(MaxPolys);

    dtStatus Run(const Corridor &c, int &count) {
        static const dtQueryFilter filter;
        // The corners go round the quad: left start, left end, right end, right start. For a ray
        // from (0, 0) to (10, 0) that is (0, 2), (10, 2), (10, -2), (0, -2). Swapping the last two
        // would make the outline cross itself, while Detour expects a convex shape.
        const float verts[12] = {c.left[0].x,  0, c.left[0].y,  c.left[1].x,  0, c.left[1].y,
                                 c.right[1].x, 0, c.right[1].y, c.right[0].x, 0, c.right[0].y};
        count = 0;
        return navbench::GetRayScene().detourQuery->findPolysAroundShape(
            c.poly, verts, 4, &filter, refs.data(), parents.data(), costs.data(), &count, MaxPolys);
    }
};

void Detour(benchmark::State &state, const std::vector<Corridor> &corridors) {
    DetourShape shape;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        int count = 0;
        // The status is not looked at here; CheckResults puts it into the digest for every
        // corridor before timing.
        shape.Run(corridors[i++ % corridors.size()], count);
        found += size_t(count);
    }
    state.counters["polys"] = double(found) / double(state.iterations());
}

// The strip over one corridor's ray; the computer's final state.
struct StripRun {
    Ostra::ChannelStripEdgeWork<Ostra::DefaultTraverseLogic> work;
    // Holds the result of the latest Run, to be read before the next one.
    Ostra::DiagonalStrip strip;
    Ostra::ChannelArrayComputerStats stats;
    // Two nodes, so one edge, reused by every Run with new positions.
    Ostra::Ptr<Ostra::Path> path = Ostra::Path::CreatePath(2);

    explicit StripRun(Ostra::Database *database) : work(&database->m_workingMemory, database, nullptr) {}
    // Writes the ray into the path, then advances a fresh computer until it stops. Only node 0
    // gets a triangle, since the one at the end is found by the strip's own walk.
    Ostra::u32 Run(const Corridor &c) {
        path->NodePosition(0) = c.ray.start;
        path->NodePosition(1) = c.ray.end;
        path->NodeTriangle(0) = c.triangle;
        Ostra::DiagonalStripComputer computer;
        computer.m_radius = HalfWidth * 0.5f;
        computer.Initialize(path.Get(), 0, 0, &strip);
        // Final does not mean successful: the loop ends in any final state, and the returned state
        // tells the caller which one. Strip counts only State_Done.
        while (!computer.IsFinal())
            computer.Advance(stats, work);
        return Ostra::u32(computer.m_state);
    }
};

void Strip(benchmark::State &state, const std::vector<Corridor> &corridors) {
    StripRun run(navbench::GetRayScene().database.get());
    size_t i = 0, done = 0;
    for (auto _ : state)
        done += run.Run(corridors[i++ % corridors.size()]) == Ostra::DiagonalStripComputer::State_Done;
    state.counters["done"] = double(done) / double(state.iterations());
}

// BENCHMARK registers functions that take the state alone, so these wrappers bind the corridor
// set. It is fetched before the timed loop begins.
void ShortOurs(benchmark::State &s) {
    Ours(s, ShortCorridors());
}
void ShortDetour(benchmark::State &s) {
    Detour(s, ShortCorridors());
}
void ShortStrip(benchmark::State &s) {
    Strip(s, ShortCorridors());
}
void LongOurs(benchmark::State &s) {
    Ours(s, LongCorridors());
}
void LongDetour(benchmark::State &s) {
    Detour(s, LongCorridors());
}
void LongStrip(benchmark::State &s) {
    Strip(s, LongCorridors());
}

void AddIntervals(navdigest::Digest &d, const Ostra::BorderIntervalList &list) {
    // The count goes first to mark where a list ends. Left and right go into the same digest, and
    // without it an interval moving from the end of one to the start of the other could go
    // unnoticed.
    d.Add(list.GetCount());
    for (auto *n = list.GetFirst(); n != list.GetEnd(); n = n->m_next) {
        const Ostra::BorderInterval &b = n->m_value;
        // Fields are added one by one, so that the list's links and any padding stay out of the
        // digest.
        d.Add(b.m_tStart), d.Add(b.m_tEnd), d.Add(b.m_crossStart), d.Add(b.m_crossEnd);
        d.Add(b.m_startPos), d.Add(b.m_endPos), d.Add(b.m_halfEdge);
    }
}

// Every corridor's outputs on each side, against the digests recorded from the build the check was
// added to: our border intervals, Detour's polygons (in their order) and the strip's state and
// corners. The two walks answer different questions (borders against polygons), so there is no
// count to compare between them.
bool CheckResults(bool record) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::Database *database = scene.database.get();
    const float precision = database->m_genMetrics.integerPrecision;
    DetourShape shape;
    const std::vector<Corridor> *sets[2] = {&ShortCorridors(), &LongCorridors()};
    const char *names[2] = {"short", "long"};
    // Recorded from the build the check was added to.
    const std::uint64_t recorded[2][3] = {
        {0xb77c88951e6c904eull, 0x4dd8885e590245a0ull, 0xa34afdb78f6e85a7ull},
        {0x5721f4c43c08ef0full, 0xafaacd9241bd987cull, 0xf36e739cf380b1c1ull}};
    Ostra::ChannelCorridorWalk<Ostra::DefaultTraverseLogic> walk(&database->m_workingMemory, database,
                                                                 nullptr);
    StripRun run(database);
    Ostra::EdgeBorderCollector collector;
    bool same = true;
    for (int set = 0; set < 2; ++set) {
        // One digest per column of recorded, in the same order, started anew for each set.
        navdigest::Digest ours, detour, strips;
        for (const Corridor &c : *sets[set]) {
            collector.InitializeQuad(precision, c.ray.start, c.ray.end, c.left[0], c.left[1], c.right[0],
                                     c.right[1]);
            walk.CollectBordersInCorridor(&c.triangle, 1, collector);
            AddIntervals(ours, collector.m_leftIntervals), AddIntervals(ours, collector.m_rightIntervals);
            int count = 0;
            detour.Add(shape.Run(c, count));
            detour.Add(count);
            // Only the first count entries belong to this corridor; those behind them may be left
            // from an earlier one.
            detour.Bytes(shape.refs.data(), sizeof(dtPolyRef) * size_t(count));
            strips.Add(run.Run(c));
            // A reference to the strip that Run has just filled, so Run has to come first.
            const Ostra::DiagonalStrip &strip = run.strip;
            strips.Add(strip.GetCount());
            for (Ostra::u32 k = 0; k < strip.GetCount(); ++k) {
                const Ostra::DiagonalStripCorner &corner = strip[k];
                strips.Add(corner.m_position), strips.Add(corner.m_type), strips.Add(corner.m_radius);
                strips.Add(corner.m_hasNearestOpposite);
                // The position is added only when the flag says there is one. The flag itself is
                // already in the digest, so a corner that gains or loses its opposite still shows.
                if (corner.m_hasNearestOpposite) strips.Add(corner.m_nearestOpposite);
            }
        }
        const std::string n = names[set];
        // Same stands before && so that it runs even after an earlier difference, and one run
        // compares all six digests.
        same = navdigest::Same(("border walk " + n).c_str(), ours.h, recorded[set][0]) && same;
        same = navdigest::Same(("detour shape polys " + n).c_str(), detour.h, recorded[set][1]) && same;
        same = navdigest::Same(("strip " + n).c_str(), strips.h, recorded[set][2]) && same;
    }
    // With record set, differences do not stop the program and the benchmarks still run.
    return same || record;
}

BENCHMARK(ShortOurs)->Name("ChannelWalkShort/ours");
BENCHMARK(ShortDetour)->Name("ChannelWalkShort/detour");
BENCHMARK(ShortStrip)->Name("ChannelWalkShort/strip");
BENCHMARK(LongOurs)->Name("ChannelWalkLong/ours");
BENCHMARK(LongDetour)->Name("ChannelWalkLong/detour");
BENCHMARK(LongStrip)->Name("ChannelWalkLong/strip");

} // namespace

int main(int argc, char **argv) {
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
