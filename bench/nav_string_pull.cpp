// String pulling through a corridor: Detour's findStraightPath on a findPath corridor beside our
// string puller, run to its end over a bubble array of the same portals: left ends
// counter-clockwise, right ends clockwise, radius 0. Corridors, portals and bubble arrays are built
// before timing. The scene is the ray benchmarks' mesh; pairs a few cells apart, about sixteen
// cells apart, and far pairs whose string turns six times or more (winding). Before timing, both
// strings of every pair must have one length. Informative: ours_r03 gives the corners a radius of
// 0.3 (its string is longer); ours_gates adds to it the gate definitions, placed on our copy of the
// mesh. The gates take the radii because channel corners have one: round a corner of radius 0 the
// definitions stand a minimum turn radius off a string that runs through border vertices, and on
// this grid mesh the way between two of them often cuts another vertex in line with the string.
// ours_channel does what detour_crossings (Detour's straight path with every portal crossing) does:
// it pulls the string through the portals, then walks each of its edges across the portals by a
// cast through a channel whose gates are the corridor's portals (built before timing, as Detour's
// corridor is; its end gates are parallel to the first and last portals). On this grid mesh a
// string through the corners themselves runs exactly along borders and through border corners,
// where points rounded to floats fall on either side of them and casts stop early: its corners have
// a radius of 1 cm, and each tangent edge is cast cut a millimetre short at both ends (a tangent
// point may lie exactly on a diagonal portal). Each edge's start section is searched from a fan
// before the previous arrival; "failed" is the share of casts that do not arrive.
// Before timing every case's outputs are checked against recorded digests (exit 1 on a difference).

#include "bench_ratio.h"
#include "nav_ray_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/channel/channel.h"
#include "wendralruntime/channel/gatedefinitioncomputer.h"
#include "wendralruntime/channel/raycastinchannel.h"
#include "wendralruntime/channel/stringpuller.h"
#include "wendralruntime/queries/utils/defaulttraverselogic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Ostra;

namespace {

struct Corridor {
    float start[3], end[3]; // Detour's axes
    int straightCount = 0;  // corners of Detour's string, ends included
    bool agrees = true;     // both strings have one length
    std::vector<dtPolyRef> polys;
    BubbleArray bubbles, wideBubbles, castBubbles; // corners of radius 0, 0.3 and 1 cm
    Ptr<Channel> channel; // the portals as gates, between two short gates at the ends
};

struct PullWork {
    StringPuller puller;
    StringPullResult result;
};

Bubble MakeBubble(const float *detourPos, float radius, RotationDirection rotation, BubbleType type) {
    Bubble b;
    b.m_center = {detourPos[0], detourPos[2], detourPos[1]};
    b.m_radius = radius;
    b.m_rotationDirection = rotation;
    b.m_type = type;
    return b;
}

// The gate definitions of the pulled string, on our copy of the mesh.
struct GateWork {
    GateDefinitionComputer computer;
    Ptr<GateDefinitionArray> definitions;
    GateWork() { definitions.Adopt(new GateDefinitionArray()); }
};

bool DefineGates(const StringPullResult &result, GateWork &work) {
    Database *database = navbench::GetRayScene().database.get();
    work.definitions->Clear();
    work.computer.Initialize(database, &result, work.definitions.Get());
    i32 state = GateDefinitionComputer::State_Initialized;
    while (state < GateDefinitionComputer::State_Done)
        state = work.computer.Advance<DefaultTraverseLogic>(&database->m_workingMemory);
    return state == GateDefinitionComputer::State_Done;
}

// The string puller run to its end. False unless it reports the string done.
bool PullString(const BubbleArray &bubbles, PullWork &work) {
    work.puller.Initialize(&bubbles, nullptr, false);
    return work.puller.Advance(work.result, ~0u) == StringPuller::Status_Done;
}

float OurLength(const StringPullResult &list) {
    float length = 0.0f;
    for (uptr i = 1; i < list.m_bubbles.GetSize(); ++i) {
        const Vec3f &a = list.m_bubbles[i - 1].m_center, &b = list.m_bubbles[i].m_center;
        length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    return length;
}

// A string edge, a millimetre shorter at both ends: a cast from a point exactly on a gate or a
// border would stop there.
void Leg(const Vec2f &from, const Vec2f &to, Vec2f &start, Vec2f &move) {
    const float dx = to.x - from.x, dy = to.y - from.y, length = std::sqrt(dx * dx + dy * dy);
    const float cut = length > 0.004f ? 0.001f / length : 0.0f;
    start = {from.x + dx * cut, from.y + dy * cut};
    move = {dx * (1.0f - 2.0f * cut), dy * (1.0f - 2.0f * cut)};
}

// A gate parallel to the portal through the point `beyond` past p along the portal's forward normal
// (behind p for a start), wide enough that the section between them holds the string's end edge.
Gate EndGate(const Vec3f &p, const Vec3f &portalLeft, const Vec3f &portalRight, float beyond) {
    float dx = portalRight.x - portalLeft.x, dy = portalRight.y - portalLeft.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float mx = (portalLeft.x + portalRight.x) / 2 - p.x, my = (portalLeft.y + portalRight.y) / 2 - p.y;
    const float half = length + std::sqrt(mx * mx + my * my);
    dx /= length;
    dy /= length;
    Gate g;
    g.m_pathPos = {p.x - dy * beyond, p.y + dx * beyond, p.z};
    g.m_leftPos = {g.m_pathPos.x - dx * half, g.m_pathPos.y - dy * half, p.z};
    g.m_rightPos = {g.m_pathPos.x + dx * half, g.m_pathPos.y + dy * half, p.z};
    return g;
}

// Bubbles 2, 3, ... hold the portals' left and right ends.
Ptr<Channel> MakeChannel(const BubbleArray &b) {
    Ptr<Channel> channel;
    channel.Adopt(new Channel());
    const u32 count = b.GetCount();
    channel->m_gates.PushBack(EndGate(b[0].m_center, b[2].m_center, b[3].m_center, -0.01f));
    for (u32 i = 2; i + 2 < count; i += 2) {
        Gate g;
        g.m_type = GateType_WidthAdjustment;
        g.m_leftPos = b[i].m_center;
        g.m_rightPos = b[i + 1].m_center;
        g.m_pathPos = {(g.m_leftPos.x + g.m_rightPos.x) / 2, (g.m_leftPos.y + g.m_rightPos.y) / 2, 0.0f};
        channel->m_gates.PushBack(g);
    }
    channel->m_gates.PushBack(
        EndGate(b[count - 1].m_center, b[count - 4].m_center, b[count - 3].m_center, 0.01f));
    return channel;
}

float DetourLength(const float *points, int count) {
    float length = 0.0f;
    for (int i = 1; i < count; ++i) {
        const float *a = points + 3 * (i - 1), *b = points + 3 * i;
        length += std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[2] - a[2]) * (b[2] - a[2]));
    }
    return length;
}

struct Scene {
    std::vector<Corridor> nearCorridors, farCorridors, windingCorridors;
    bool lengthsAgree = true;
    int windingDropped = 0;

    Scene() {
        navbench::RayScene &rays = navbench::GetRayScene();
        std::mt19937 random(13);
        std::uniform_real_distribution<float> inCell(1.0f, 15.0f);
        std::uniform_int_distribution<int> cell(8, navbench::CellCount - 9), near(-3, 3), far(-16, 16);
        const auto clampCell = [](int c) {
            return c < 0 ? 0 : c >= navbench::CellCount ? navbench::CellCount - 1 : c;
        };
        const auto position = [&](int x, int y) {
            return Vec3f{(x * 32 + inCell(random)) * navbench::PixelSize,
                         (y * 32 + inCell(random)) * navbench::PixelSize, 0.0f};
        };
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<Corridor> &out = kind == 0   ? nearCorridors
                                         : kind == 1 ? farCorridors
                                                     : windingCorridors;
            // Winding: far pairs whose string turns at six corners or more.
            const int minCorners = kind == 2 ? 8 : 0;
            for (int attempt = 0; out.size() < 256 && attempt < 100000; ++attempt) {
                const int x = cell(random), y = cell(random);
                auto &offset = kind == 0 ? near : far;
                // One draw a statement: a call's arguments are drawn in an order each compiler
                // chooses (the digests were recorded with y's offset drawn first).
                const Vec3f s = position(x, y);
                const int dy = offset(random), dx = offset(random);
                const Vec3f e = position(clampCell(x + dx), clampCell(y + dy));
                Corridor c;
                if (!Build(rays, s, e, c) || c.straightCount < minCorners) continue;
                if (!c.agrees && kind == 2) {
                    ++windingDropped;
                    continue;
                }
                if (!c.agrees) {
                    std::fprintf(stderr, "string lengths differ (pair %zu of set %d)\n", out.size(), kind);
                    lengthsAgree = false;
                }
                out.push_back(std::move(c));
            }
        }
        // Winding pairs whose strings differ are left out and counted.
        std::fprintf(stderr, "winding pairs left out, our string failing or longer: %d\n", windingDropped);
    }

    bool Build(navbench::RayScene &rays, const Vec3f &s, const Vec3f &e, Corridor &c) {
        static const dtQueryFilter filter;
        const float halfExtents[3] = {0.1f, 0.5f, 0.1f};
        const float start[3] = {s.x, s.z, s.y}, end[3] = {e.x, e.z, e.y};
        dtPolyRef startRef = 0, endRef = 0;
        rays.detourQuery->findNearestPoly(start, halfExtents, &filter, &startRef, c.start);
        rays.detourQuery->findNearestPoly(end, halfExtents, &filter, &endRef, c.end);
        if (!startRef || !endRef || startRef == endRef) return false;
        c.polys.resize(4096);
        int count = 0;
        const dtStatus status = rays.detourQuery->findPath(startRef, endRef, c.start, c.end, &filter,
                                                           c.polys.data(), &count, 4096);
        if (dtStatusFailed(status) || dtStatusDetail(status, DT_PARTIAL_RESULT) || count < 2 ||
            c.polys[count - 1] != endRef)
            return false;
        c.polys.resize(count);
        for (int pass = 0; pass < 3; ++pass) {
            const float radius = pass == 0 ? 0.0f : pass == 1 ? 0.3f : 0.01f;
            BubbleArray &array = pass == 0 ? c.bubbles : pass == 1 ? c.wideBubbles : c.castBubbles;
            Array<Bubble> &b = array.m_bubbles;
            b.PushBack(MakeBubble(c.start, 0, Clockwise, StartBubble));
            b.PushBack(MakeBubble(c.start, 0, CounterClockwise, StartBubble));
            for (int i = 0; i + 1 < count; ++i) {
                float left[3], right[3];
                if (!Portal(rays, c.polys[i], c.polys[i + 1], left, right)) return false;
                b.PushBack(MakeBubble(left, radius, CounterClockwise, IntermediaryBubble));
                b.PushBack(MakeBubble(right, radius, Clockwise, IntermediaryBubble));
            }
            b.PushBack(MakeBubble(c.end, 0, Clockwise, EndBubble));
            b.PushBack(MakeBubble(c.end, 0, CounterClockwise, EndBubble));
            array.BuildLocator();
        }

        std::vector<float> straight(3 * 4096);
        int straightCount = 0;
        rays.detourQuery->findStraightPath(c.start, c.end, c.polys.data(), count, straight.data(), nullptr,
                                           nullptr, &straightCount, 4096);
        c.straightCount = straightCount;
        PullWork work;
        const float detour = DetourLength(straight.data(), straightCount);
        const float ours = PullString(c.bubbles, work) ? OurLength(work.result) : -1.0f;
        if (!(std::fabs(ours - detour) <= 1e-5f * detour)) {
            c.agrees = false;
        }
        c.channel = MakeChannel(c.bubbles);
        return true;
    }

    // The edge two polygons share, its ends ordered left then right seen from the first polygon.
    static bool Portal(navbench::RayScene &rays, dtPolyRef from, dtPolyRef to, float *left, float *right) {
        const dtMeshTile *tile = nullptr, *toTile = nullptr;
        const dtPoly *a = nullptr, *b = nullptr;
        rays.detourMesh->getTileAndPolyByRefUnsafe(from, &tile, &a);
        rays.detourMesh->getTileAndPolyByRefUnsafe(to, &toTile, &b);
        float ca[2] = {0, 0}, cb[2] = {0, 0};
        for (int i = 0; i < a->vertCount; ++i) {
            ca[0] += tile->verts[3 * a->verts[i]] / a->vertCount;
            ca[1] += tile->verts[3 * a->verts[i] + 2] / a->vertCount;
        }
        for (int i = 0; i < b->vertCount; ++i) {
            cb[0] += toTile->verts[3 * b->verts[i]] / b->vertCount;
            cb[1] += toTile->verts[3 * b->verts[i] + 2] / b->vertCount;
        }
        // Cells have their own vertices: shared ends are found by position.
        const auto isVertexOfB = [&](const float *p) {
            for (int j = 0; j < b->vertCount; ++j) {
                const float *q = toTile->verts + 3 * b->verts[j];
                if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) return true;
            }
            return false;
        };
        for (int i = 0; i < a->vertCount; ++i) {
            const float *p = tile->verts + 3 * a->verts[i],
                        *q = tile->verts + 3 * a->verts[(i + 1) % a->vertCount];
            if (!isVertexOfB(p) || !isVertexOfB(q)) continue;
            const float dx = cb[0] - ca[0], dy = cb[1] - ca[1];
            const bool pLeft = dx * (p[2] - ca[1]) - dy * (p[0] - ca[0]) > 0.0f;
            std::copy(p, p + 3, pLeft ? left : right);
            std::copy(q, q + 3, pLeft ? right : left);
            return true;
        }
        return false;
    }
};

Scene &GetScene() {
    static Scene scene;
    return scene;
}

void Ours(benchmark::State &state, const std::vector<Corridor> &corridors, bool wide, bool gates = false) {
    if (!GetScene().lengthsAgree) {
        state.SkipWithError("the strings differ in length");
        return;
    }
    PullWork work;
    GateWork gateWork;
    size_t i = 0, failed = 0;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        const bool pulled = PullString(wide ? c.wideBubbles : c.bubbles, work);
        failed += !pulled || (gates && !DefineGates(work.result, gateWork));
        benchmark::DoNotOptimize(work.result.GetCount());
    }
    state.counters["failed"] = double(failed) / double(state.iterations());
}

void Detour(benchmark::State &state, const std::vector<Corridor> &corridors) {
    navbench::RayScene &rays = navbench::GetRayScene();
    std::vector<float> straight(3 * 4096);
    size_t i = 0;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        int count = 0;
        rays.detourQuery->findStraightPath(c.start, c.end, c.polys.data(), int(c.polys.size()),
                                           straight.data(), nullptr, nullptr, &count, 4096);
        benchmark::DoNotOptimize(count);
    }
}

// The tangent edges of a string cast one after the other, each from the section of its start,
// searched from the previous arrival; onCast sees each finished cast. The last arrival section.
template <typename OnCast>
u32 CastEdges(const Channel &channel, const StringPullResult &result, RayCastInChannel &ray, OnCast onCast) {
    u32 section = 1;
    for (uptr k = 0; k < result.m_edges.GetSize(); ++k) {
        const TangentEdge &edge = result.m_edges[k];
        Vec2f a, move;
        Leg({edge.m_start.x, edge.m_start.y}, {edge.m_end.x, edge.m_end.y}, a, move);
        // Round the corner: the edge after it may start sections further on, past a fan of portals,
        // or back in the fan round the corner's centimetre (a vertex has eight triangles at most).
        u32 flags = 0;
        for (u32 next = section > 8 ? section - 8 : 1; k > 0 && next <= channel.GetGateCount(); ++next)
            if (channel.IsInsideSection(a, next, flags)) {
                section = next;
                break;
            }
        ray.Clear();
        ray.Initialize(a, &channel, section, move);
        ray.Compute();
        onCast(ray);
        if (ray.m_arrivalSectionIdx != ~0u) section = ray.m_arrivalSectionIdx;
    }
    return section;
}

// The string pulled round corners of 1 cm, then its tangent edges cast.
void OursChannel(benchmark::State &state, const std::vector<Corridor> &corridors) {
    size_t i = 0, failed = 0, casts = 0;
    PullWork work;
    RayCastInChannel ray;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        if (!PullString(c.castBubbles, work)) {
            ++failed;
            continue;
        }
        const u32 section = CastEdges(*c.channel, work.result, ray, [&](const RayCastInChannel &cast) {
            failed += cast.m_result != RayCastInChannel_Arrived;
            ++casts;
        });
        benchmark::DoNotOptimize(section);
    }
    state.counters["failed"] = casts ? double(failed) / double(casts) : 0.0;
}

void DetourCrossings(benchmark::State &state, const std::vector<Corridor> &corridors) {
    navbench::RayScene &rays = navbench::GetRayScene();
    std::vector<float> straight(3 * 4096);
    size_t i = 0;
    for (auto _ : state) {
        const Corridor &c = corridors[i++ % corridors.size()];
        int count = 0;
        rays.detourQuery->findStraightPath(c.start, c.end, c.polys.data(), int(c.polys.size()),
                                           straight.data(), nullptr, nullptr, &count, 4096,
                                           DT_STRAIGHTPATH_ALL_CROSSINGS);
        benchmark::DoNotOptimize(count);
    }
}

void NearOursChannel(benchmark::State &s) {
    OursChannel(s, GetScene().nearCorridors);
}
void NearDetourCrossings(benchmark::State &s) {
    DetourCrossings(s, GetScene().nearCorridors);
}
void FarOursChannel(benchmark::State &s) {
    OursChannel(s, GetScene().farCorridors);
}
void FarDetourCrossings(benchmark::State &s) {
    DetourCrossings(s, GetScene().farCorridors);
}
void WindingOursChannel(benchmark::State &s) {
    OursChannel(s, GetScene().windingCorridors);
}
void WindingDetourCrossings(benchmark::State &s) {
    DetourCrossings(s, GetScene().windingCorridors);
}

void NearOursGates(benchmark::State &s) {
    Ours(s, GetScene().nearCorridors, true, true);
}
void FarOursGates(benchmark::State &s) {
    Ours(s, GetScene().farCorridors, true, true);
}
void WindingOurs(benchmark::State &s) {
    Ours(s, GetScene().windingCorridors, false);
}
void WindingOursR03(benchmark::State &s) {
    Ours(s, GetScene().windingCorridors, true);
}
void WindingOursGates(benchmark::State &s) {
    Ours(s, GetScene().windingCorridors, true, true);
}
void WindingDetour(benchmark::State &s) {
    Detour(s, GetScene().windingCorridors);
}
void NearOurs(benchmark::State &s) {
    Ours(s, GetScene().nearCorridors, false);
}
void NearOursR03(benchmark::State &s) {
    Ours(s, GetScene().nearCorridors, true);
}
void NearDetour(benchmark::State &s) {
    Detour(s, GetScene().nearCorridors);
}
void FarOurs(benchmark::State &s) {
    Ours(s, GetScene().farCorridors, false);
}
void FarOursR03(benchmark::State &s) {
    Ours(s, GetScene().farCorridors, true);
}
void FarDetour(benchmark::State &s) {
    Detour(s, GetScene().farCorridors);
}

BENCHMARK(NearOurs)->Name("StringPullNear/ours");
BENCHMARK(NearOursR03)->Name("StringPullNear/ours_r03");
BENCHMARK(NearOursGates)->Name("StringPullNear/ours_gates");
BENCHMARK(NearDetour)->Name("StringPullNear/detour");
BENCHMARK(FarOurs)->Name("StringPullFar/ours");
BENCHMARK(FarOursR03)->Name("StringPullFar/ours_r03");
BENCHMARK(FarOursGates)->Name("StringPullFar/ours_gates");
BENCHMARK(FarDetour)->Name("StringPullFar/detour");
BENCHMARK(WindingOurs)->Name("StringPullWinding/ours");
BENCHMARK(WindingOursR03)->Name("StringPullWinding/ours_r03");
BENCHMARK(WindingOursGates)->Name("StringPullWinding/ours_gates");
BENCHMARK(WindingDetour)->Name("StringPullWinding/detour");
BENCHMARK(NearOursChannel)->Name("StringPullNear/ours_channel");
BENCHMARK(NearDetourCrossings)->Name("StringPullNear/detour_crossings");
BENCHMARK(FarOursChannel)->Name("StringPullFar/ours_channel");
BENCHMARK(FarDetourCrossings)->Name("StringPullFar/detour_crossings");
BENCHMARK(WindingOursChannel)->Name("StringPullWinding/ours_channel");
BENCHMARK(WindingDetourCrossings)->Name("StringPullWinding/detour_crossings");

// With STRING_PULL_DUMP=<file>, every string of every corridor and bubble set, bit for bit, and the
// ours_channel casts along the 1 cm strings: what an optimisation must leave unchanged.
void DumpOutputs(FILE *f) {
    const auto v = [f](const Vec3f &p) { std::fprintf(f, " %a %a %a", p.x, p.y, p.z); };
    PullWork work;
    RayCastInChannel ray;
    Scene &scene = GetScene();
    for (const std::vector<Corridor> *set :
         {&scene.nearCorridors, &scene.farCorridors, &scene.windingCorridors})
        for (const Corridor &c : *set)
            for (const BubbleArray *bubbles : {&c.bubbles, &c.wideBubbles, &c.castBubbles}) {
                const bool pulled = PullString(*bubbles, work);
                std::fprintf(f, "pull %d %u\n", int(pulled), work.puller.GetStatus());
                if (!pulled) continue;
                for (uptr k = 0; k < work.result.m_bubbles.GetSize(); ++k)
                    std::fprintf(f, " %u", work.result.m_bubbleIndices[k]);
                std::fprintf(f, "\n");
                for (const TangentEdge &e : work.result.m_edges) {
                    v(e.m_start);
                    v(e.m_end);
                    std::fprintf(f, " %a %a\n", e.m_direction.x, e.m_direction.y);
                }
                if (bubbles != &c.castBubbles) continue;
                CastEdges(*c.channel, work.result, ray, [f](const RayCastInChannel &cast) {
                    std::fprintf(f, " cast %u %u\n", u32(cast.m_result), cast.m_arrivalSectionIdx);
                });
            }
}

// Before timing, on every set: the digest of the dump (every string and the ours_channel casts, as
// STRING_PULL_DUMP writes them), of the gate definitions ours_gates makes and of Detour's strings
// with and without every crossing, against those recorded from the build the check was added to;
// every near and far string as long as Detour's (the ours cases skip besides), and the winding
// pairs left out because the two strings differ in length no more than recorded.
bool CheckResults(bool record) {
    Scene &scene = GetScene();
    navbench::RayScene &rays = navbench::GetRayScene();
    // Recorded from the build the check was added to.
    bool same =
        navdigest::Same("string pull dump", navdigest::DigestOfWritten(DumpOutputs), 0x7dcd3a71ca2f3377ull);
    const std::vector<Corridor> *sets[3] = {&scene.nearCorridors, &scene.farCorridors,
                                            &scene.windingCorridors};
    const char *names[3] = {"near", "far", "winding"};
    const std::uint64_t recorded[3][2] = {{0x47477884112a0335ull, 0x81dff750cd85cabdull},
                                          {0x423cfd28260ccca7ull, 0x71483c40f3f14639ull},
                                          {0xf397e99c3708cc03ull, 0xea82ac40cb2c904eull}};
    PullWork work;
    GateWork gateWork;
    std::vector<float> straight(3 * 4096);
    for (int set = 0; set < 3; ++set) {
        navdigest::Digest gates, detour;
        for (const Corridor &c : *sets[set]) {
            const bool defined = PullString(c.wideBubbles, work) && DefineGates(work.result, gateWork);
            gates.Add(defined);
            if (defined) {
                const GateDefinitionArray &g = *gateWork.definitions;
                gates.Add(g.GetCount());
                for (u32 k = 0; k < g.GetCount(); ++k)
                    gates.Add(g[k].m_pathPos), gates.Add(g[k].m_turnPos), gates.Add(g[k].m_leftDir.x),
                        gates.Add(g[k].m_leftDir.y), gates.Add(g[k].m_gateType);
            }
            for (const int options : {0, int(DT_STRAIGHTPATH_ALL_CROSSINGS)}) {
                int count = 0;
                detour.Add(rays.detourQuery->findStraightPath(c.start, c.end, c.polys.data(),
                                                              int(c.polys.size()), straight.data(), nullptr,
                                                              nullptr, &count, 4096, options));
                detour.Add(count), detour.Bytes(straight.data(), sizeof(float) * 3 * size_t(count));
            }
        }
        const std::string n = names[set];
        same = navdigest::Same(("gates " + n).c_str(), gates.h, recorded[set][0]) && same;
        same = navdigest::Same(("detour strings " + n).c_str(), detour.h, recorded[set][1]) && same;
    }
    constexpr int RecordedWindingDropped = 0;
    if (scene.windingDropped > RecordedWindingDropped) {
        std::printf("winding pairs left out: %d, recorded %d: DIFFERENT\n", scene.windingDropped,
                    RecordedWindingDropped);
        same = false;
    }
    return (same && scene.lengthsAgree) || record;
}

} // namespace

int main(int argc, char **argv) {
    if (const char *path = std::getenv("STRING_PULL_DUMP")) {
        if (FILE *f = std::fopen(path, "w")) {
            DumpOutputs(f);
            std::fclose(f);
        }
        return 0;
    }
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    // Detour's crossings are compared with the pull that casts every edge across the portals too.
    return bench_ratio::main(argc, argv, {{"detour_crossings", "ours_channel"}});
}
