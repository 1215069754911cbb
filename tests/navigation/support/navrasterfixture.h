#pragma once

#include "navigation/support/basesystemtest.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/generator/inputcellblob.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralgeneration/raster/cellinputrastersource.h"
#include "wendralgeneration/raster/rastercell.h"

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace navtest {

// One input cell blob written by hand from flat or sloped quads: the record, the triangles, then
// the tags' words.
struct NavRasterInput {
    struct Quad {
        float x0, y0, x1, y1;     // metres
        float z00, z10, z01, z11; // altitudes at the four corners
        Ostra::i32 navTagIndex;
        std::vector<Ostra::u32> tagWords;
    };
    std::vector<Ostra::u32> words;

    NavRasterInput(const std::vector<Quad> &quads, float pixelSize) {
        struct Tri {
            Ostra::i32 v[3][3];
            const Quad *quad;
        };
        std::vector<Tri> tris;
        const float unit = pixelSize / 128.0f;
        const auto at = [&](float x, float y, float z) {
            return std::vector<Ostra::i32>{Ostra::i32(x / unit), Ostra::i32(y / unit), Ostra::i32(z / unit)};
        };
        for (const Quad &q : quads) {
            const auto a = at(q.x0, q.y0, q.z00), b = at(q.x1, q.y0, q.z10), c = at(q.x0, q.y1, q.z01),
                       d = at(q.x1, q.y1, q.z11);
            Tri t1{}, t2{};
            for (int i = 0; i < 3; ++i) {
                t1.v[0][i] = a[i], t1.v[1][i] = b[i], t1.v[2][i] = d[i];
                t2.v[0][i] = a[i], t2.v[1][i] = d[i], t2.v[2][i] = c[i];
            }
            t1.quad = t2.quad = &q;
            tris.push_back(t1);
            tris.push_back(t2);
        }
        size_t total = 11 + 13 * tris.size();
        for (const Tri &t : tris)
            total += t.quad->tagWords.size();
        words.assign(total, 0);
        Ostra::InputCellBlob *blob = Get();
        blob->m_pixelSize = pixelSize;
        blob->m_triangles.m_count = Ostra::u32(tris.size());
        blob->m_triangles.m_offset = 4; // right behind the record
        size_t tagAt = 11 + 13 * tris.size();
        for (size_t i = 0; i < tris.size(); ++i) {
            Ostra::GeneratorInputTriangle &r = blob->m_triangles.GetValues()[i];
            std::memcpy(r.m_vertices, tris[i].v, sizeof(r.m_vertices));
            r.m_navTag.m_words.m_count = Ostra::u32(tris[i].quad->tagWords.size());
            r.m_navTag.m_words.m_offset =
                Ostra::i32(tagAt * 4 - (reinterpret_cast<Ostra::u8 *>(&r.m_navTag.m_words.m_offset) -
                                        reinterpret_cast<Ostra::u8 *>(blob)));
            for (Ostra::u32 w : tris[i].quad->tagWords)
                words[tagAt++] = w;
            r.m_navTagIndex = tris[i].quad->navTagIndex;
        }
    }
    Ostra::InputCellBlob *Get() { return reinterpret_cast<Ostra::InputCellBlob *>(words.data()); }
};

// Ground of four gently sloped tiles over a 20-pixel cell's working box (-1 to 5 m), then one to
// five boxes with tops at any height, a third of them ramps up from the ground.
inline std::vector<NavRasterInput::Quad> RandomGroundAndBoxes(std::mt19937 &random) {
    const auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * float(random() % 10000) / 10000.0f;
    };
    std::vector<NavRasterInput::Quad> quads;
    for (int t = 0; t < 4; ++t) {
        const float x0 = -1.0f + 3.0f * float(t % 2), y0 = -1.0f + 3.0f * float(t / 2);
        const float z[4] = {uniform(0, 0.5f), uniform(0, 0.5f), uniform(0, 0.5f), uniform(0, 0.5f)};
        quads.push_back({x0, y0, x0 + 3.0f, y0 + 3.0f, z[0], z[1], z[2], z[3], Ostra::i32(random() % 2), {}});
    }
    for (int b = 0, boxes = 1 + int(random() % 5); b < boxes; ++b) {
        const float x0 = uniform(-1.0f, 4.0f), y0 = uniform(-1.0f, 4.0f);
        const float x1 = x0 + uniform(0.3f, 2.0f), y1 = y0 + uniform(0.3f, 2.0f), z = uniform(0.3f, 4.0f);
        const Ostra::i32 tag = Ostra::i32(random() % 3);
        const bool ramp = random() % 3 == 0;
        quads.push_back({x0, y0, x1, y1, ramp ? 0.0f : z, z, ramp ? 0.0f : z, z, tag, {}});
    }
    return quads;
}

struct NavRasterSpan {
    float low, high;
    Ostra::i32 tag;
};

// A generator system and one cell of cellSize pixels with an overlap of overlap pixels, from which
// the nav raster of a set of quads or of hand-set spans is built.
class NavRasterTest : public BaseSystemTest {
protected:
    void SetUp() override {
        BaseSystemTest::SetUp();
        system.reset(new Ostra::GeneratorSystem());
        SetCell(10, 3);
    }
    void TearDown() override {
        navRaster.reset();
        rasterCell.reset();
        colours.ClearAndRelease();
        system.reset();
        BaseSystemTest::TearDown();
    }
    Ostra::GeneratorParameters &Parameters() { return system->GetParameters(); }
    void SetCell(Ostra::i32 cellSize, Ostra::i32 overlap) {
        Parameters().ComputePixelValues();
        descriptor.Compute(0, 0, 128, cellSize, overlap, Parameters().m_pixelSize);
    }
    float PixelSize() { return Parameters().m_pixelSize; }
    // Cell (0, 0) with the generator's own metrics and overlap for the parameters (by default
    // 20 m cells of 100 pixels of 0.2 m).
    void UseGeneratorCellMetrics() {
        Parameters().ComputePixelValues();
        system->SetCellMetrics(Parameters());
        const Ostra::GeneratorPixelMetrics &m = system->GetPixelMetrics();
        descriptor.Compute(0, 0, m.m_coordsPerPixel, m.m_cellSizeInPixel, m.m_overlapInPixel, PixelSize());
    }
    // Erosion of one pixel from walls and none from holes, with 0.2 m pixels.
    void ErodeOnePixelFromWallsOnly() {
        Parameters().m_entityRadius = 0.2f;
        Parameters().m_rasterPrecision = 0.2f;
        Parameters().m_advanced.m_forceNoErosionFromHoles = 1;
        Parameters().m_advanced.m_superSmoothExtraTolerance = 0.0f;
    }

    // Rasterises the quads into the cell and builds and paints its nav raster.
    bool FromQuads(const std::vector<NavRasterInput::Quad> &quads) {
        Parameters().ComputePixelValues();
        NavRasterInput input(quads, PixelSize());
        Ostra::Array<const Ostra::InputCellBlob *> blobs;
        blobs.PushBack(input.Get());
        rasterCell.reset(new Ostra::RasterCell(Parameters(), descriptor));
        Ostra::CellInputRasterSource source(*rasterCell, *system, blobs);
        if (!Ostra::RasterSource::Run(*rasterCell, source)) return false;
        return Generate();
    }
    // Spans (low, high, tag) per working column, given by a function of the column position; the
    // raster merges spans closer than mergeHeight.
    template <typename F> bool FromSpans(F &&spansAt, float mergeHeight = 0.05f) {
        Parameters().ComputePixelValues();
        rasterParameters = Parameters();
        rasterParameters.m_entityHeight = mergeHeight;
        rasterCell.reset(new Ostra::RasterCell(rasterParameters, descriptor));
        rasterCell->Begin();
        const Ostra::GeneratorIntBox &box = descriptor.enlargedPixelBox;
        for (Ostra::i32 y = box.minY; y <= box.maxY; ++y)
            for (Ostra::i32 x = box.minX; x <= box.maxX; ++x) {
                const std::vector<NavRasterSpan> spans = spansAt(x, y);
                for (const NavRasterSpan &s : spans)
                    rasterCell->AddSpan(
                        Ostra::u32((y - box.minY) * (box.maxX - box.minX + 1) + (x - box.minX)), s.low,
                        s.high, s.tag, 0);
            }
        if (!rasterCell->End()) return false;
        return Generate();
    }
    bool Generate() {
        navRaster.reset(new Ostra::DynamicNavRasterCell(*system, *rasterCell, descriptor, &colours));
        if (regionLimit) navRaster->GetPainter().SetRegionLimit(regionLimit);
        return navRaster->GenerateNavRaster();
    }

    const Ostra::NavRasterColumn &Column(Ostra::i32 x, Ostra::i32 y) {
        static const Ostra::NavRasterColumn none;
        const Ostra::NavRasterColumn *c = navRaster->GetColumn(x, y);
        return c ? *c : none;
    }
    // The pixel of the column at that altitude, or null.
    const Ostra::NavRasterPixel *PixelAt(Ostra::i32 x, Ostra::i32 y, float altitude,
                                         float tolerance = 0.01f) {
        const Ostra::NavRasterColumn &c = Column(x, y);
        for (Ostra::u32 k = 0; k < c.m_count; ++k)
            if (c.m_pixels[k].m_altitude > altitude - tolerance &&
                c.m_pixels[k].m_altitude < altitude + tolerance)
                return &c.m_pixels[k];
        return nullptr;
    }
    // The cell's own pixels, from min to max inclusive.
    Ostra::GeneratorIntBox CellBox() const { return descriptor.cellPixelBox; }

    std::unique_ptr<Ostra::GeneratorSystem> system;
    Ostra::GeneratorParameters rasterParameters;
    Ostra::GeneratorCellDescriptor descriptor;
    std::unique_ptr<Ostra::RasterCell> rasterCell;
    std::unique_ptr<Ostra::DynamicNavRasterCell> navRaster;
    Ostra::Array<Ostra::i32> colours;
    Ostra::u32 regionLimit = 0; // 0: the painter's own
};

} // namespace navtest
