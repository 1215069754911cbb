// Debug lines each frame: 1000 line objects of 100 lines each re-dispatched with unchanged counts,
// applied to the render side through update_lines (each object's vertices overwritten in place),
// against rebuilding a std::vector of every vertex from the same lines each frame.

#include "bench_ratio.h"
#include "engine/renderer/render_line_object.h"
#include "foundation/memory/memory_globals.h"

#include <benchmark/benchmark.h>
#include <vector>

using namespace tarrowen;

namespace {

constexpr u32 OBJECTS = 1000, LINES = 100;

std::vector<std::vector<LineObject::Line>> objects() {
    std::vector<std::vector<LineObject::Line>> out(OBJECTS);
    for (u32 o = 0; o < OBJECTS; ++o)
        for (u32 i = 0; i < LINES; ++i)
            out[o].push_back({{float(i), float(o), 0}, {float(i), float(o), 1}, 0xFF000000 | o});
    return out;
}

void update_lines(benchmark::State &state) {
    const auto lines = objects();
    RenderLineObject r(memory_globals::default_allocator(), IdString32("line_object"), 0, 0.95f, nullptr);
    for (u32 o = 0; o < OBJECTS; ++o)
        r.update_lines(o, LINES, lines[o].data());
    for (auto _ : state) {
        for (u32 o = 0; o < OBJECTS; ++o)
            r.update_lines(o, LINES, lines[o].data());
        benchmark::DoNotOptimize(r.lines.vertices.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS * LINES);
}

struct Vertex {
    float x, y, z;
    u32 colour;
};

void rebuild_vector(benchmark::State &state) {
    const auto lines = objects();
    for (auto _ : state) {
        std::vector<Vertex> vertices;
        for (const auto &object : lines)
            for (const LineObject::Line &l : object) {
                vertices.push_back({l.from[0], l.from[1], l.from[2], l.colour});
                vertices.push_back({l.to[0], l.to[1], l.to[2], l.colour});
            }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * OBJECTS * LINES);
}

} // namespace

BENCHMARK(update_lines)->Name("redispatch_1000x100/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(rebuild_vector)->Name("redispatch_1000x100/rebuilt_vector")->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    memory_globals::init();
    const int result = bench_ratio::main(argc, argv);
    memory_globals::shutdown();
    return result;
}
