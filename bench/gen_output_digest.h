#pragma once

// Digests of the painted nav rasters and boundary graphs of the generator scene and two seeded
// variants, checked against the digests recorded before the stages were tuned: a faster painter or
// boundary graph must leave every output field as it was. The benchmarks print the digests and
// fail when they differ (run with --record_digests to print them without failing).

#include "gen_scene.h"
#include "output_digest.h"

#include "wendralgeneration/boundary/boundarygraph.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gen_digest {

using Digest = bench_digest::Digest;

inline void AddNavRaster(Digest &d, const Ostra::DynamicNavRasterCell &navRaster) {
    d.Add(navRaster.GetFloorCount());
    for (const Ostra::NavRasterColumn &column : navRaster.GetColumns()) {
        d.Add(column.m_count);
        d.Bytes(column.m_pixels, sizeof(Ostra::NavRasterPixel) * column.m_count);
    }
    if (const Ostra::Array<Ostra::i32> *colours = navRaster.GetColourToNavTag())
        for (Ostra::i32 c : *colours)
            d.Add(c);
}

inline void AddBoundary(Digest &d, const Ostra::BoundaryGraph &g) {
    using namespace Ostra;
    const auto vertex = [](const BoundaryVertex *v) { return v ? v->m_index : -1; };
    for (const BoundaryVertex *v : g.GetVertices()) {
        d.Add(v->m_x), d.Add(v->m_y), d.Add(v->m_altitude), d.Add(v->m_type), d.Add(v->m_index);
        for (int k = 0; k < 4; ++k)
            d.Add(v->m_in[k] ? v->m_in[k]->m_index : -2), d.Add(v->m_out[k] ? v->m_out[k]->m_index : -2);
    }
    for (const BoundaryEdge *e : g.GetEdges()) {
        d.Add(e->m_index), d.Add(e->m_direction), d.Add(e->m_type), d.Add(vertex(e->m_start));
        d.Add(vertex(e->m_end)), d.Add(e->m_floor), d.Add(e->m_colour), d.Add(e->m_ring),
            d.Add(e->m_reversed);
        const BoundaryEdge *t = e->m_twin;
        d.Add(t ? t->m_index : -2), d.Add(t ? t->m_ring : false);
        d.Add(e->m_next ? e->m_next->m_index : -2), d.Add(e->m_contour ? e->m_contour->m_index : -2);
        d.Add(e->m_polyline ? e->m_polyline->m_index : -2), d.Add(e->m_segment ? e->m_segment->m_index : -2);
    }
    for (const BoundaryContour *c : g.GetContours()) {
        d.Add(c->m_index), d.Add(c->m_edgeCount), d.Add(c->m_first->m_index), d.Add(c->m_clockwise);
        d.Add(c->m_floor), d.Add(c->m_colour);
        for (const BoundaryPolylineRef *r = c->m_firstRef; r; r = r->m_next)
            d.Add(r->m_polyline->m_index), d.Add(r->m_reversed);
    }
    for (const BoundaryPolyline *p : g.GetPolylines()) {
        d.Add(p->m_index), d.Add(p->m_closed), d.Add(p->m_clockwise), d.Add(p->m_type), d.Add(p->m_nodeCount);
        for (const BoundaryNode *n = p->m_first; n; n = n->m_next)
            d.Add(n->m_x), d.Add(n->m_y), d.Add(n->m_altitude), d.Add(vertex(n->m_vertex)),
                d.Add(n->m_removed);
    }
    for (const BoundarySegment *s : g.GetSegments()) {
        d.Add(s->m_index), d.Add(s->m_type), d.Add(s->m_firstEdge->m_index), d.Add(s->m_lastEdge->m_index);
        d.Add(vertex(s->m_start)), d.Add(vertex(s->m_end)), d.Add(s->m_floor), d.Add(s->m_colour);
        d.Add(s->m_polygon->m_index), d.Add(s->m_twin ? s->m_twin->m_index : -2);
    }
    for (const BoundaryPolygon *p : g.GetPolygons())
        d.Add(p->m_index), d.Add(p->m_segmentCount), d.Add(p->m_clockwise), d.Add(p->m_floor),
            d.Add(p->m_colour);
    for (const BoundaryFloor &f : g.GetFloors())
        d.Add(f.m_index), d.Add(f.m_contourCount), d.Add(f.m_polygonCount);
}

// The nav raster and boundary graph digests of the scene with the given seed.
inline bool SceneDigests(int seed, std::uint64_t &navRasters, std::uint64_t &boundaries) {
    Ostra::GeneratorSystem system;
    system.GetParameters().ComputePixelValues();
    const gen_scene::Scene scene(seed);
    Digest n, b;
    const bool ok = gen_scene::ForEachRasterCell(
        system,
        [&](const gen_scene::Cell &c, Ostra::RasterCell &cell) {
            Ostra::Array<Ostra::i32> colours;
            Ostra::DynamicNavRasterCell navRaster(system, cell, c.descriptor, &colours);
            if (!navRaster.GenerateNavRaster()) return false;
            AddNavRaster(n, navRaster);
            Ostra::BoundaryGraph graph(navRaster);
            if (!graph.Build()) return false;
            AddBoundary(b, graph);
            return true;
        },
        scene);
    navRasters = n.h;
    boundaries = b.h;
    return ok;
}

// Recorded before the painter and the boundary graph were tuned; seeds 0 (the timed scene), 1, 2.
constexpr std::uint64_t Recorded[3][2] = {{0x228d856138ed36f9ull, 0x8aa9cafd9623c890ull},
                                          {0xa0e76e7e76f129a5ull, 0x44cf7859d212c66cull},
                                          {0x00ff6ed3374f56dcull, 0x0be69325e4708c92ull}};

// Prints the digests; false when one differs from the recorded ones (unless recording). Takes
// --record_digests out of argv.
inline bool Check(int &argc, char **argv) {
    bool record = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--record_digests") == 0) {
            record = true;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    bool same = true;
    for (int seed = 0; seed < 3; ++seed) {
        std::uint64_t n = 0, b = 0;
        if (!SceneDigests(seed, n, b)) {
            std::printf("output check: scene %d failed to generate\n", seed);
            return false;
        }
        const bool match = n == Recorded[seed][0] && b == Recorded[seed][1];
        same = same && match;
        std::printf("output check: scene %d nav rasters 0x%016llxull boundaries 0x%016llxull %s\n", seed,
                    (unsigned long long)n, (unsigned long long)b, match ? "same" : "DIFFERENT");
    }
    return same || record;
}

} // namespace gen_digest
