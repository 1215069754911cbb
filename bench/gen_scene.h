#pragma once

// The generator benchmarks' scene: 100 m x 100 m of rolling terrain with boxes, a ramp up to a
// platform and a bridge on two ramps over the terrain, as triangles (x, y, altitude in metres)
// and as one input cell blob per 20 m cell holding the triangles that reach its enlarged box.
// Recast takes the same triangles y-up, tile by tile over the same pixels.

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/generatorcelldescriptor.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"

#include <cmath>
#include <vector>

namespace gen_scene {

using Ostra::i32;
using Ostra::u32;

constexpr float PixelSize = 0.2f;
constexpr i32 CellPixels = 100, Overlap = 5, Side = CellPixels + 2 * Overlap;
constexpr i32 CellsPerSide = 5;
constexpr float CellMetres = CellPixels * PixelSize;

struct Cell {
    i32 x = 0, y = 0;
    Ostra::GeneratorCellDescriptor descriptor;
    std::vector<u32> blobWords;     // an InputCellBlob with its triangles behind it
    std::vector<float> recastVerts; // y-up, relative to the enlarged box's corner
    std::vector<int> recastTris;
    const Ostra::InputCellBlob *Blob() const {
        return reinterpret_cast<const Ostra::InputCellBlob *>(blobWords.data());
    }
};

struct Scene {
    std::vector<float> verts; // x, y, altitude
    std::vector<int> tris;
    std::vector<Cell> cells;

    int Vertex(float x, float y, float z) {
        verts.insert(verts.end(), {x, y, z});
        return int(verts.size() / 3 - 1);
    }
    // Counter-clockwise seen from above.
    void Quad(float x0, float y0, float x1, float y1, float z00, float z10, float z01, float z11) {
        const int a = Vertex(x0, y0, z00), b = Vertex(x1, y0, z10), c = Vertex(x0, y1, z01),
                  d = Vertex(x1, y1, z11);
        tris.insert(tris.end(), {a, b, d, a, d, c});
    }
    void Box(float x0, float y0, float x1, float y1, float base, float top) {
        Quad(x0, y0, x1, y1, top, top, top, top);
        // The walls, standing on the terrain's lowest point below the box.
        const int a = Vertex(x0, y0, base), b = Vertex(x1, y0, base), c = Vertex(x1, y1, base),
                  d = Vertex(x0, y1, base);
        const int e = Vertex(x0, y0, top), f = Vertex(x1, y0, top), g = Vertex(x1, y1, top),
                  h = Vertex(x0, y1, top);
        tris.insert(tris.end(), {a, b, f, a, f, e, b, c, g, b, g, f, c, d, h, c, h, g, d, a, e, d, e, h});
    }

    float phase = 0.0f; // seeds other terrains for the output checks; 0 is the timed scene
    float Height(float x, float y) const {
        return 1.5f * std::sin(0.11f * x + phase) * std::cos(0.07f * y) + 0.2f * std::sin(0.9f * (x + y));
    }

    explicit Scene(int seed = 0) : phase(0.7f * float(seed)) {
        const float margin = 2.0f, step = 1.0f;
        for (float y = -margin; y < 100.0f + margin; y += step)
            for (float x = -margin; x < 100.0f + margin; x += step)
                Quad(x, y, x + step, y + step, Height(x, y), Height(x + step, y), Height(x, y + step),
                     Height(x + step, y + step));
        for (int i = 0; i < 12; ++i) {
            const int k = i + 5 * seed;
            const float x = 5.0f + float((k * 37) % 90), y = 5.0f + float((k * 53) % 90);
            const float w = 2.0f + float(k % 4), h = 2.0f + float((k + 1) % 5);
            Box(x, y, x + w, y + h, -3.0f, Height(x, y) + 1.0f + float(k % 3));
        }
        // A ramp up to a platform, and a bridge deck on two ramps.
        Quad(40.0f, 10.0f, 55.0f, 16.0f, 0.0f, 4.0f, 0.0f, 4.0f);
        Box(55.0f, 10.0f, 60.0f, 16.0f, -3.0f, 4.0f);
        Quad(14.0f, 60.0f, 24.0f, 64.0f, Height(14, 60), 3.5f, Height(14, 64), 3.5f);
        Quad(24.0f, 60.0f, 46.0f, 64.0f, 3.5f, 3.5f, 3.5f, 3.5f);
        Quad(46.0f, 60.0f, 56.0f, 64.0f, 3.5f, Height(56, 60), 3.5f, Height(56, 64));

        for (i32 cy = 0; cy < CellsPerSide; ++cy)
            for (i32 cx = 0; cx < CellsPerSide; ++cx)
                cells.push_back(MakeCell(cx, cy));
    }

    Cell MakeCell(i32 cx, i32 cy) const {
        Cell cell;
        cell.x = cx;
        cell.y = cy;
        cell.descriptor.Compute(cx, cy, 128, CellPixels, Overlap, PixelSize);
        const float x0 = float(cx) * CellMetres - Overlap * PixelSize,
                    y0 = float(cy) * CellMetres - Overlap * PixelSize;
        const float x1 = x0 + Side * PixelSize, y1 = y0 + Side * PixelSize;
        std::vector<int> kept;
        for (size_t t = 0; t < tris.size() / 3; ++t) {
            float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
            for (int v = 0; v < 3; ++v)
                for (int a = 0; a < 2; ++a) {
                    const float c = verts[size_t(tris[3 * t + v]) * 3 + a];
                    lo[a] = c < lo[a] ? c : lo[a];
                    hi[a] = c > hi[a] ? c : hi[a];
                }
            if (hi[0] < x0 || lo[0] > x1 || hi[1] < y0 || lo[1] > y1) continue;
            kept.push_back(int(t));
        }
        cell.blobWords.assign(11 + 13 * kept.size(), 0);
        auto *blob = reinterpret_cast<Ostra::InputCellBlob *>(cell.blobWords.data());
        blob->m_pixelSize = PixelSize;
        blob->m_cellX = cx;
        blob->m_cellY = cy;
        blob->m_triangles.m_count = u32(kept.size());
        blob->m_triangles.m_offset = 4;
        const float toCoords = 128.0f / PixelSize;
        for (size_t k = 0; k < kept.size(); ++k) {
            Ostra::GeneratorInputTriangle &r = blob->m_triangles.GetValues()[k];
            for (int v = 0; v < 3; ++v) {
                const float *p = &verts[size_t(tris[3 * size_t(kept[k]) + v]) * 3];
                for (int a = 0; a < 3; ++a)
                    r.m_vertices[v][a] = i32(std::lround(p[a] * toCoords));
                // Recast: x, altitude, y; its triangles wind the other way seen from its up axis.
                cell.recastVerts.insert(cell.recastVerts.end(), {p[0] - x0, p[2], p[1] - y0});
            }
            r.m_navTagIndex = 0;
            const int base = int(3 * k);
            cell.recastTris.insert(cell.recastTris.end(), {base, base + 2, base + 1});
        }
        return cell;
    }
};

inline const Scene &TheScene() {
    static const Scene scene;
    return scene;
}

// Rasterises every cell of the scene in turn and hands it to f(cell, raster cell); false when a
// cell cannot be rasterised or f says so.
template <typename F>
bool ForEachRasterCell(Ostra::GeneratorSystem &system, F &&f, const Scene &scene = TheScene()) {
    for (const Cell &c : scene.cells) {
        Ostra::Array<const Ostra::InputCellBlob *> inputs;
        inputs.PushBack(c.Blob());
        Ostra::RasterCell cell(system.GetParameters(), c.descriptor, &inputs);
        Ostra::CellInputRasterSource source(cell, system, inputs);
        if (!Ostra::RasterSource::Run(cell, source) || !f(c, cell)) return false;
    }
    return true;
}

} // namespace gen_scene
