// Circle-arc splines: our spline computation per path (one radius profile, the channels computed
// beforehand) beside what a Detour game does to smooth and check the same path: findStraightPath
// with all crossings over the pair's corridor and one raycast per straight segment. Meshes and
// pairs are the channel benchmark's. The steps case gives the shares of the pipeline's stages.
// Before timing the splines (as SPLINE_DUMP writes them) and Detour's side are checked against
// recorded digests (exit 1 on a difference).

#include "bench_ratio.h"

#include "nav_channel_scene.h"
#include "nav_result_digest.h"

#include "wendralruntime/pathfollower/circlearcsplinecomputer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Ostra;
using navbench::GetScene;
using navbench::Pair;
using navbench::Scene;

namespace {

// The input of one spline computation: a channel array holding exactly one channel, the two end
// positions, and the sections of that channel in which they lie.
struct Stretch {
    Ptr<ChannelArray> channels;
    Vec3f start, end;
    u32 startSection = 0, endSection = 0;
};

// Finds the section of the channel that contains p, trying all indices from 0 to the gate count
// inclusive. Where several sections contain the point, the search direction decides: the first one
// is taken for a start and the last one for an end.
u32 SplineBenchSectionOf(const Channel &channel, const Vec3f &p, bool fromEnd) {
    const u32 n = channel.GetGateCount();
    for (u32 k = 0; k <= n; ++k) {
        // With 3 gates the search goes 0, 1, 2, 3 from the start and 3, 2, 1, 0 from the end. As k
        // never exceeds n, the unsigned subtraction cannot wrap.
        const u32 s = fromEnd ? n - k : k;
        u32 flags = 0;
        if (channel.IsInsideSection({p.x, p.y}, s, flags)) return s;
    }
    // A point found in no section is given the outermost one on its own side.
    return fromEnd ? n : 0;
}

// One stretch per pair with a found raw path whose channel computation gives one channel.
struct Stretches {
    // The two vectors run in parallel: entry i of both belongs to the same pair, so Ours and
    // Detour work through the same paths in the same order. The pointers refer into the scene's
    // pairs, which must not be moved or resized afterwards.
    std::vector<Stretch> stretches;
    std::vector<const Pair *> pairs;
    SplineComputationConfig config;

    explicit Stretches(Scene &scene) {
        ChannelArrayComputer computer;
        for (const Pair &p : scene.pairs) {
            // A pair needs both our raw path and Detour's corridor; without either one, one side
            // of the comparison would have nothing to work on.
            if (!p.raw || p.corridor.empty()) continue;
            computer.Initialize(p.raw.Get(), 0xFFFFFFFF);
            while (!computer.IsFinal())
                computer.Advance<DefaultTraverseLogic>(&scene.database->m_workingMemory);
            // The state is tested first, so the channel array is looked at only after a
            // computation that finished. Exactly one channel is required because the section
            // indices below refer to channel 0.
            if (computer.m_state != ChannelArrayComputer::State_Done ||
                computer.m_aggregatePath->m_channelArray->m_channels.GetSize() != 1) {
                computer.Clear();
                continue;
            }
            Stretch s;
            // The stretch takes its own pointer to the channels before the computer is cleared for
            // the next pair; the section search and all later spline computations read them
            // through it.
            s.channels = computer.m_aggregatePath->m_channelArray;
            s.start = p.start;
            s.end = p.dest;
            const Channel &channel = *s.channels->m_channels[0];
            s.startSection = SplineBenchSectionOf(channel, s.start, false);
            s.endSection = SplineBenchSectionOf(channel, s.end, true);
            stretches.push_back(s);
            pairs.push_back(&p);
            computer.Clear();
        }
    }
};

Stretches &GetStretches(int squares) {
    // Both sets are built on the first call, whichever size is asked for. CheckResults makes that
    // call, so the channel computations stay out of the timing. Any argument other than 8 gives
    // the 16 set.
    static Stretches small(GetScene(8)), large(GetScene(16));
    return squares == 8 ? small : large;
}

// Names a place in the stretch by channel array and section. No channel has to be chosen, since a
// stretch's array holds just one.
SplineChannelPosition SplineBenchAt(const Stretch &s, u32 section) {
    SplineChannelPosition p;
    p.m_channelArray = s.channels;
    p.m_sectionIdx = section;
    return p;
}

void Ours(benchmark::State &state, int squares) {
    Stretches &all = GetStretches(squares);
    std::unique_ptr<CircleArcSplineComputer> computer = std::make_unique<CircleArcSplineComputer>();
    size_t i = 0, computed = 0;
    for (auto _ : state) {
        // The number of stretches depends on how many pairs passed the filter, so the index wraps
        // by modulo, which needs at least one stretch.
        const Stretch &s = all.stretches[i++ % all.stretches.size()];
        computer->Initialize(&all.config, s.start, SplineBenchAt(s, s.startSection), s.end,
                             SplineBenchAt(s, s.endSection));
        const u32 r = computer->Compute();
        // A spline returned with a warning counts as computed; any other result lowers the share.
        computed += r == CircleArcSplineComputer_Success || r == CircleArcSplineComputer_Warning;
    }
    state.counters["computed"] = double(computed) / double(state.iterations());
    state.counters["paths"] = double(all.stretches.size());
}

void Detour(benchmark::State &state, int squares) {
    Scene &scene = GetScene(squares);
    Stretches &all = GetStretches(squares);
    // Room for 4096 points of three floats. The point limit passed to Detour is derived from this
    // size and must not exceed the 4096 entries of polys, which is filled in step with it.
    std::vector<float> straight(3 * 4096);
    std::vector<dtPolyRef> polys(4096), hits(256);
    size_t i = 0, clear = 0;
    for (auto _ : state) {
        const Pair &p = *all.pairs[i++ % all.pairs.size()];
        // Detour's second axis is the height, so y and z change places.
        const float s[3] = {p.start.x, p.start.z, p.start.y}, d[3] = {p.dest.x, p.dest.z, p.dest.y};
        int count = 0;
        scene.detourQuery->findStraightPath(s, d, p.corridor.data(), int(p.corridor.size()), straight.data(),
                                            nullptr, polys.data(), &count, int(straight.size() / 3),
                                            DT_STRAIGHTPATH_ALL_CROSSINGS);
        // A path of count points has count - 1 segments: 4 points give casts 0-1, 1-2 and 2-3,
        // with the last one reading floats 6 to 8 and 9 to 11. With 0 or 1 points the loop does
        // not run.
        for (int k = 0; k + 1 < count; ++k) {
            float t = 0.0f, normal[3];
            int hitCount = 0;
            // Zero is Detour's null polygon reference, from which no cast can start; the pair's
            // start polygon stands in for it.
            const dtPolyRef from = polys[size_t(k)] ? polys[size_t(k)] : p.startPoly;
            scene.detourQuery->raycast(from, &straight[size_t(3 * k)], &straight[size_t(3 * k + 3)],
                                       &scene.filter, &t, normal, hits.data(), &hitCount, int(hits.size()));
            // Detour reports a hit as a fraction of the segment and an unobstructed cast as
            // FLT_MAX: a wall halfway gives 0.5 and adds 0, a free segment adds 1.
            clear += t > 1.0f;
        }
    }
    benchmark::DoNotOptimize(clear);
}

// The stages by hand on the same stretches; their shares of the time as counters.
void Steps(benchmark::State &state, int squares) {
    Stretches &all = GetStretches(squares);
    std::unique_ptr<CircleArcSplineComputer> computer = std::make_unique<CircleArcSplineComputer>();
    const RadiusProfile &profile = all.config.m_radiusProfiles.m_profiles[0];
    CircleArcSpline spline;
    double spent[5] = {};
    size_t i = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const Stretch &s = all.stretches[i++ % all.stretches.size()];
        // This full computation falls inside the benchmark's own timing, as do the stages repeated
        // after it. The time reported for this case is therefore not that of one spline; the
        // counters carry the result.
        computer->Initialize(&all.config, s.start, SplineBenchAt(s, s.startSection), s.end,
                             SplineBenchAt(s, s.endSection));
        computer->Compute(); // sets the tolerances and sectors
        Clock::time_point t[6];
        t[0] = Clock::now();
        // Each stage runs only if the one before it succeeded. A skipped stage still gets its time
        // stamps, so it adds next to nothing to its share.
        const bool bubbles = computer->BuildBubbleArray(computer->m_bubbleArray);
        t[1] = Clock::now();
        const bool pulled = bubbles && computer->ComputeStringPulledBubbleList(computer->m_bubbleArray,
                                                                               computer->m_stringPulled);
        t[2] = Clock::now();
        // Compute has already run on this computer, so the list is emptied before the turns are
        // built again. The clearing counts towards the raw stage.
        computer->m_turnList.Clear();
        const bool raw = pulled && computer->BuildRawTurnList(computer->m_stringPulled) == 1;
        t[3] = Clock::now();
        u32 warnings = 0;
        if (raw) computer->EnlargeTurnList(profile, warnings);
        t[4] = Clock::now();
        if (raw) computer->BuildCircleArcSpline(spline);
        t[5] = Clock::now();
        // Six time stamps bound five stages: t[1] - t[0] is the bubble array, t[5] - t[4] the
        // final spline.
        for (u32 k = 0; k < 5; ++k)
            spent[k] += std::chrono::duration<double>(t[k + 1] - t[k]).count();
    }
    const double total = spent[0] + spent[1] + spent[2] + spent[3] + spent[4];
    const char *names[5] = {"bubbles%", "pull%", "raw%", "enlarge%", "build%"};
    // Stage totals of 1, 1, 2, 4 and 2 ms make 10 ms, so enlarge% is 40. The test avoids dividing
    // by zero when nothing was measured.
    for (u32 k = 0; k < 5; ++k)
        state.counters[names[k]] = total > 0.0 ? 100.0 * spent[k] / total : 0.0;
}

// With SPLINE_DUMP=<file>, every output of every stretch, bit for bit, with free tangents and with
// tangents set at the ends: what an optimisation must leave unchanged.
void DumpOutputs(FILE *f) {
    std::unique_ptr<CircleArcSplineComputer> computer = std::make_unique<CircleArcSplineComputer>();
    // %a prints a float exactly, in hexadecimal, so a change in the last bit alters the text and
    // with it the digest; a rounded decimal could hide it.
    const auto v = [f](const char *name, const Vec3f &p) {
        std::fprintf(f, " %s %a %a %a", name, p.x, p.y, p.z);
    };
    for (int squares : {8, 16}) {
        Stretches &all = GetStretches(squares);
        // Mode 0 leaves both tangents free, mode 1 sets the start tangent and mode 2 sets both.
        // The nesting order of sizes, modes and stretches fixes the order of the text and so
        // belongs to the recorded digest.
        for (u32 mode = 0; mode < 3; ++mode)
            for (const Stretch &s : all.stretches) {
                computer->Initialize(&all.config, s.start, SplineBenchAt(s, s.startSection), s.end,
                                     SplineBenchAt(s, s.endSection));
                const Vec2f along{s.end.x - s.start.x, s.end.y - s.start.y};
                Vec2f unit;
                along.GetNormalized(unit);
                // The tangents stand at right angles to the straight line between the ends, on
                // opposite sides: for a path along (1, 0) the start gets (0, 1) and the end (0,
                // -1). They are set after Initialize and before Compute.
                if (mode >= 1) computer->m_startTangent = {-unit.y, unit.x};
                if (mode == 2) computer->m_endTangent = {unit.y, -unit.x};
                const u32 r = computer->Compute();
                // The result is written for failed computations too, so a stretch that starts or
                // stops failing changes the digest.
                std::fprintf(f, "%d %u result %u\n", squares, mode, r);
                for (const CircleArcSplineComputerOutput &o : computer->m_outputs) {
                    std::fprintf(f, " output %u %u\n", o.m_result, o.m_warnings);
                    for (u32 k = 0; k < o.m_spline.GetSectionCount(); ++k) {
                        const CircleArcSplineSection &c = o.m_spline.GetSection(k);
                        v("c", c.m_bubble.m_center);
                        std::fprintf(f, " r %a %u", c.m_bubble.m_radius, u32(c.m_bubble.m_rotationDirection));
                        v("s", c.m_startPos);
                        v("e", c.m_endPos);
                        std::fprintf(f, " t %a %a %a %a i %u %u l %a\n", c.m_startTangent.x,
                                     c.m_startTangent.y, c.m_endTangent.x, c.m_endTangent.y,
                                     c.m_startChannelSectionIdx, c.m_endChannelSectionIdx, c.m_length);
                    }
                }
            }
    }
}

// Detour's straight path with all crossings and each segment's raycast, as the detour case runs them.
std::uint64_t DigestDetour(int squares) {
    Scene &scene = GetScene(squares);
    Stretches &all = GetStretches(squares);
    std::vector<float> straight(3 * 4096);
    std::vector<dtPolyRef> polys(4096), hits(256);
    navdigest::Digest d;
    for (const Pair *p : all.pairs) {
        const float s[3] = {p->start.x, p->start.z, p->start.y}, e[3] = {p->dest.x, p->dest.z, p->dest.y};
        int count = 0;
        d.Add(scene.detourQuery->findStraightPath(s, e, p->corridor.data(), int(p->corridor.size()),
                                                  straight.data(), nullptr, polys.data(), &count,
                                                  int(straight.size() / 3), DT_STRAIGHTPATH_ALL_CROSSINGS));
        // Only the points of this call are hashed, since the buffer is reused and still holds
        // earlier paths behind them: 4 points make 12 floats.
        d.Add(count), d.Bytes(straight.data(), sizeof(float) * 3 * size_t(count));
        for (int k = 0; k + 1 < count; ++k) {
            float t = 0.0f, normal[3];
            int hitCount = 0;
            const dtPolyRef from = polys[size_t(k)] ? polys[size_t(k)] : p->startPoly;
            d.Add(scene.detourQuery->raycast(from, &straight[size_t(3 * k)], &straight[size_t(3 * k + 3)],
                                             &scene.filter, &t, normal, hits.data(), &hitCount,
                                             int(hits.size())));
            // The cast enters the digest through its status, t and the number of polygons visited;
            // the polygon list itself is not hashed.
            d.Add(t), d.Add(hitCount);
        }
    }
    return d.h;
}

// Before timing: the digest of the dump (every spline output of every stretch, as SPLINE_DUMP
// writes it) and of Detour's side on both meshes, against those recorded from the build the check
// was added to.
bool CheckResults(bool record) {
    // Recorded from the build whose channels keep every section's gates below its border corners.
    bool same =
        navdigest::Same("spline dump", navdigest::DigestOfWritten(DumpOutputs), 0xdf31ae5f6b9b57fbull);
    same = navdigest::Same("detour holed8", DigestDetour(8), 0x96d26fc3d33ff1caull) && same;
    same = navdigest::Same("detour holed16", DigestDetour(16), 0xcd99f9fa07ece6daull) && same;
    return same || record;
}

// The second argument only labels the capture and Name replaces that label; the third is the
// squares value passed to the function.
BENCHMARK_CAPTURE(Ours, 8, 8)->Name("Spline/holed8/ours");
BENCHMARK_CAPTURE(Detour, 8, 8)->Name("Spline/holed8/detour");
BENCHMARK_CAPTURE(Steps, 8, 8)->Name("SplineSteps/holed8");
BENCHMARK_CAPTURE(Ours, 16, 16)->Name("Spline/holed16/ours");
BENCHMARK_CAPTURE(Detour, 16, 16)->Name("Spline/holed16/detour");
BENCHMARK_CAPTURE(Steps, 16, 16)->Name("SplineSteps/holed16");

} // namespace

int main(int argc, char **argv) {
    // Dump mode comes before the digest check, so a build whose splines differ from the recorded
    // ones can still write its output for comparison.
    if (const char *path = std::getenv("SPLINE_DUMP")) {
        if (FILE *f = std::fopen(path, "w")) {
            DumpOutputs(f);
            std::fclose(f);
        }
        return 0;
    }
    if (!CheckResults(navdigest::TakeRecordFlag(argc, argv))) return 1;
    return bench_ratio::main(argc, argv);
}
