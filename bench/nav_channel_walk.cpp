// The channel's border walk beside Detour's findPolysAroundShape on the same corridor quads
// (nav_ray_scene.h): a quad 4 wide along each ray, both starting from the ray start's polygon,
// located once beforehand. Ours also builds the two border envelopes. <case>/strip computes a whole
// diagonal strip over each ray (frame, end-triangle walk, border walk, corners, radii).
#include "bench_ratio.h"
#include "nav_ray_scene.h"

#include "wendralruntime/channel/channelarraycomputerstats.h"
#include "wendralruntime/path/path.h"
#include "wendralruntime/queries/utils/channelstripedgework.h"
#include "wendralruntime/queries/utils/queryutils.h"

namespace {

using navbench::Ray;

constexpr float HalfWidth = 2.0f;

struct Corridor {
    Ray ray;
    Ostra::Vec3f left[2], right[2]; // at the start and at the end
    Ostra::NavTrianglePtr triangle;
    dtPolyRef poly = 0;
};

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
        const Ostra::Vec3f n{-dy / length * HalfWidth, dx / length * HalfWidth, 0.0f};
        const Ostra::Vec3f ends[2] = {ray.start, ray.end};
        for (int i = 0; i < 2; ++i) {
            c.left[i] = {ends[i].x + n.x, ends[i].y + n.y, 0.0f};
            c.right[i] = {ends[i].x - n.x, ends[i].y - n.y, 0.0f};
        }
        utils.FindTriangleFromPositionIfNotValid(c.triangle, ray.start, 0.5f, 0.5f);
        const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
        const float start[3] = {ray.start.x, ray.start.z, ray.start.y};
        float nearest[3];
        scene.detourQuery->findNearestPoly(start, halfExtents, &filter, &c.poly, nearest);
        if (c.triangle.IsValid() && c.poly) out.push_back(c);
    }
    return out;
}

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
    const float precision = database->m_genMetrics.integerPrecision;
    size_t i = 0, borders = 0;
    // One collector for every corridor, as the strip's edge work keeps one for its pieces.
    Ostra::EdgeBorderCollector collector;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        collector.InitializeQuad(precision, c.ray.start, c.ray.end, c.left[0], c.left[1], c.right[0],
                                 c.right[1]);
        walk.CollectBordersInCorridor(&c.triangle, 1, collector);
        borders += collector.m_leftIntervals.GetCount() + collector.m_rightIntervals.GetCount();
    }
    state.counters["intervals"] = double(borders) / double(state.iterations());
}

void Detour(benchmark::State &state, const std::vector<Corridor> &corridors) {
    navbench::RayScene &scene = navbench::GetRayScene();
    static const dtQueryFilter filter;
    constexpr int MaxPolys = 4096;
    std::vector<dtPolyRef> refs(MaxPolys), parents(MaxPolys);
    std::vector<float> costs(MaxPolys);
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        const float verts[12] = {c.left[0].x,  0, c.left[0].y,  c.left[1].x,  0, c.left[1].y,
                                 c.right[1].x, 0, c.right[1].y, c.right[0].x, 0, c.right[0].y};
        int count = 0;
        scene.detourQuery->findPolysAroundShape(c.poly, verts, 4, &filter, refs.data(), parents.data(),
                                                costs.data(), &count, MaxPolys);
        found += size_t(count);
    }
    state.counters["polys"] = double(found) / double(state.iterations());
}

void Strip(benchmark::State &state, const std::vector<Corridor> &corridors) {
    navbench::RayScene &scene = navbench::GetRayScene();
    Ostra::Database *database = scene.database.get();
    Ostra::ChannelStripEdgeWork<Ostra::DefaultTraverseLogic> work(&database->m_workingMemory, database,
                                                                  nullptr);
    Ostra::DiagonalStrip strip;
    Ostra::ChannelArrayComputerStats stats;
    Ostra::Ptr<Ostra::Path> path = Ostra::Path::CreatePath(2);
    size_t i = 0, done = 0;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        path->NodePosition(0) = c.ray.start;
        path->NodePosition(1) = c.ray.end;
        path->NodeTriangle(0) = c.triangle;
        Ostra::DiagonalStripComputer computer;
        computer.m_radius = HalfWidth * 0.5f;
        computer.Initialize(path.Get(), 0, 0, &strip);
        while (!computer.IsFinal())
            computer.Advance(stats, work);
        done += computer.m_state == Ostra::DiagonalStripComputer::State_Done;
    }
    state.counters["done"] = double(done) / double(state.iterations());
}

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

BENCHMARK(ShortOurs)->Name("ChannelWalkShort/ours");
BENCHMARK(ShortDetour)->Name("ChannelWalkShort/detour");
BENCHMARK(ShortStrip)->Name("ChannelWalkShort/strip");
BENCHMARK(LongOurs)->Name("ChannelWalkLong/ours");
BENCHMARK(LongDetour)->Name("ChannelWalkLong/detour");
BENCHMARK(LongStrip)->Name("ChannelWalkLong/strip");

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
