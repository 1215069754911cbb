/*
 * Splits a cell's linked pixels into floors, keeping overlapping layers apart, then colours the
 * linked parts that share a floor and a nav tag. Paint runs the stages in order: components are
 * flooded, regions are swept in from the cell's border and then grown from low interior pixels,
 * BuildMatrices records which regions touch and which overlap, and MergeRegions joins those that
 * touch without conflict. Renumber and PaintColours turn the result into final indices. The stages
 * share m_regions, the painting indices in the pixels and m_failed, which stops later work once it
 * is set.
 */
#include "wendralgeneration/navraster/navrastercellscanlinepainter.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/navraster/dynamicnavrastercell.h"
#include "wendralruntime/base/timer.h"
#include "wendralruntime/log/log.h"

#include <cfloat>
#include <climits>

namespace Ostra {

namespace {
// Quarter turns over the four side directions: 1 gives the next side, 2 the opposite one and 3 the
// previous one, with no subtraction on unsigned values. Turn(3, 1) is 0 and Turn(0, 3) is 3.
u32 Turn(u32 d, u32 quarter) {
    return (d + quarter) % 4;
}
} // namespace

// Rows are padded to whole 32-bit words: 32 regions need one word a row, 33 need two, so 66 words
// in all. The bits are cleared here, so Init also wipes what an earlier use left. False means that
// the memory was refused.
bool NavRasterCellScanlinePainter::BitMatrix::Init(u32 n) {
    m_rowWords = (uptr(n) + 31) / 32;
    if (!m_bits.Resize(m_rowWords * n)) return false;
    for (u32 &w : m_bits)
        w = 0;
    return true;
}

// Frees the working buffers but leaves m_floorCount, which lets Paint call this at its end and
// GetFloorCount still answer. Paint also calls it first, so that no region of an earlier run
// remains.
void NavRasterCellScanlinePainter::Release() {
    m_regions.ClearAndRelease();
    m_conflict.Release();
    m_adjacency.Release();
    m_mapping.ClearAndRelease();
    m_heap.ClearAndRelease();
    m_stack.ClearAndRelease();
    m_list.ClearAndRelease();
    m_heapPixels.ClearAndRelease();
    m_flood.ClearAndRelease();
}

// Checked access by position and index: outside the output box, or with an index the column does
// not hold, the result is an empty PixelRef.
inline NavRasterCellScanlinePainter::PixelRef NavRasterCellScanlinePainter::Column(i32 x, i32 y,
                                                                                   i32 index) const {
    NavRasterColumn *column = m_cell->GetColumn(x, y);
    if (!column || index < 0 || u32(index) >= column->m_count) return {};
    return {&column->m_pixels[index], x, y, index};
}

// The painter's hottest step: kept inline, its column looked up as GetColumn does.
[[gnu::always_inline]] inline NavRasterCellScanlinePainter::PixelRef
NavRasterCellScanlinePainter::Neighbour(const GeneratorIntBox &box, const PixelRef &from,
                                        u32 direction) const {
    // An empty reference has no pixel to read a link from, so it is logged and answered with
    // another empty one.
    if (!from.IsValid()) {
        ReportAbsentPixel();
        return {};
    }
    const i32 x = from.m_x + StepX[direction], y = from.m_y + StepY[direction];
    // The box limits the walk, not the raster: callers pass a quadrant or a region's box to make
    // links that leave it count as missing.
    if (!Inside(box, x, y)) return {};
    // A link holds just an index, so the column comes from the step, and the index is checked
    // against that column's count before use.
    const i32 index = from.m_pixel->m_neighbours[direction];
    const GeneratorIntBox &o = m_cell->GetOutputBox();
    if (index < 0 || !Inside(o, x, y) || m_cell->GetColumns().IsEmpty()) return {};
    NavRasterColumn &column =
        m_cell->GetColumns().GetData()[iptr(y - o.minY) * iptr(m_cell->GetWidth()) + iptr(x - o.minX)];
    if (u32(index) >= column.m_count) return {};
    return {&column.m_pixels[index], x, y, index};
}

void NavRasterCellScanlinePainter::ReportAbsentPixel() const {
    OSTRA_LOG_ERROR("CellPos = %d ; %d", m_cell->GetDescriptor().cellX, m_cell->GetDescriptor().cellY);
}

// The column at (x, y), null outside the output box.
inline const NavRasterColumn *NavRasterCellScanlinePainter::ColumnAt(i32 x, i32 y) const {
    const GeneratorIntBox &o = m_outputBox;
    if (!Inside(o, x, y) || m_cell->GetColumns().IsEmpty()) return nullptr;
    return m_cell->GetColumns().GetData() + (iptr(y - o.minY) * m_width + (x - o.minX));
}

// The index in its column of the pixel diagonal between sides d and d + 1, reached through the
// links (first along d, else first along d + 1), -1 when there is none.
inline i32 NavRasterCellScanlinePainter::DiagonalIndex(const GeneratorIntBox &box, const PixelRef &p,
                                                       u32 d) const {
    // The link from pixel at (x, y) on side s, inside box: its index, -1 when none.
    const auto step = [&](i32 x, i32 y, const NavRasterPixel &from, u32 s, const NavRasterPixel *&to) {
        const i32 nx = x + StepX[s], ny = y + StepY[s], index = from.m_neighbours[s];
        if (index < 0 || !Inside(box, nx, ny)) return -1;
        const NavRasterColumn *column = ColumnAt(nx, ny);
        if (!column || u32(index) >= column->m_count) return -1;
        to = &column->m_pixels[index];
        return index;
    };
    // Both routes end in the same column but may reach different pixels, or one may be cut at
    // either step. With d 0 the first goes +X then +Y and the second +Y then +X; the second is
    // tried when the first does not arrive.
    const u32 e = Turn(d, 1);
    const NavRasterPixel *first = nullptr, *second = nullptr;
    if (step(p.m_x, p.m_y, *p.m_pixel, d, first) >= 0) {
        const i32 r = step(p.m_x + StepX[d], p.m_y + StepY[d], *first, e, second);
        if (r >= 0) return r;
    }
    if (step(p.m_x, p.m_y, *p.m_pixel, e, first) < 0) return -1;
    return step(p.m_x + StepX[e], p.m_y + StepY[e], *first, d, second);
}

// The layer rule: p may take the mark when no other pixel of its column has it, nor any pixel of
// a neighbouring column but the one linked to p (every side when everySide, else the linked sides).
template <typename Marked>
bool NavRasterCellScanlinePainter::CanPaintWith(const GeneratorIntBox &box, const PixelRef &p, Marked marked,
                                                bool everySide) const {
    // A painted pixel is refused before any column is looked at, even when it is the region's own.
    // Callers that may meet such a pixel test m_floorIndex first.
    if (p.m_pixel->m_floorIndex != -1) return false;
    // Marked pixels are few: a column is looked at through the links only when it holds one.
    const auto othersClear = [&](const NavRasterColumn *column, auto &&allowed) {
        // A missing column cannot conflict. Otherwise the column may hold one marked pixel at
        // most, and it must be the allowed one: with a mark on index 2 and allowed() giving 2 the
        // column is clear, with marks on 0 and 2 it is not. allowed() runs last, since finding a
        // diagonal takes several lookups.
        if (!column) return true;
        i32 found = -1;
        for (u32 i = 0; i < column->m_count; ++i)
            if (marked(column->m_pixels[i])) {
                if (found != -1) return false;
                found = i32(i);
            }
        return found == -1 || found == allowed();
    };
    // The short path needs p strictly inside both boxes, so that its eight neighbours lie in them
    // and plain pointer steps can replace the tests further down. Both paths must give the same
    // answer, so a change to the rule has to be made in each.
    const GeneratorIntBox &o = m_outputBox;
    if (p.m_x > box.minX && p.m_x < box.maxX && p.m_y > box.minY && p.m_y < box.maxY && p.m_x > o.minX &&
        p.m_x < o.maxX && p.m_y > o.minY && p.m_y < o.maxY) {
        // Every neighbour column exists. A column of one pixel holds only the pixel its link
        // names: p itself in the centre, the side's linked pixel when the link is 0.
        const NavRasterColumn *centre = ColumnAt(p.m_x, p.m_y);
        if (centre->m_count != 1 && !othersClear(centre, [&] { return p.m_index; })) return false;
        // Unrolled over the sides, so that the column steps are constants.
        const iptr w = m_width;
        const iptr step[4] = {1, w, -1, -w};
        const auto sideClear = [&](u32 d) __attribute__((always_inline)) {
            const i32 link = p.m_pixel->m_neighbours[d];
            // Without everySide an unlinked side is skipped whatever its column holds, so a region
            // may lie on both sides of a gap. With it, a marked pixel across the gap refuses p.
            if (!everySide && link < 0) return true;
            const NavRasterColumn *column = centre + step[d];
            if (column->m_count == 1) return link == 0 || !marked(column->m_pixels[0]);
            // A link past the column's end counts as none: -1 equals no found index, so a mark in
            // that column refuses p.
            return othersClear(column, [&] { return link >= 0 && u32(link) < column->m_count ? link : -1; });
        };
        if (!sideClear(0) || !sideClear(1) || !sideClear(2) || !sideClear(3)) return false;
        const auto diagonalClear = [&](u32 d) __attribute__((always_inline)) {
            const u32 e = (d + 1) % 4;
            const NavRasterColumn *column = centre + step[d] + step[e];
            // DiagonalIndex where every step stays inside the box.
            const auto diagonal = [&] {
                const NavRasterColumn *sd = centre + step[d], *se = centre + step[e];
                const i32 a = p.m_pixel->m_neighbours[d];
                if (a >= 0 && u32(a) < sd->m_count) {
                    const i32 r = sd->m_pixels[a].m_neighbours[e];
                    if (r >= 0 && u32(r) < column->m_count) return r;
                }
                const i32 b = p.m_pixel->m_neighbours[e];
                if (b < 0 || u32(b) >= se->m_count) return -1;
                const i32 r = se->m_pixels[b].m_neighbours[d];
                return r >= 0 && u32(r) < column->m_count ? r : -1;
            };
            if (column->m_count == 1) return !marked(column->m_pixels[0]) || diagonal() == 0;
            return othersClear(column, diagonal);
        };
        if (!diagonalClear(0) || !diagonalClear(1) || !diagonalClear(2) || !diagonalClear(3)) return false;
        return true;
    }
    // Near an edge some neighbours are missing: a column outside box is skipped, so its marks do
    // not count, while one outside the output box comes back null and passes as clear.
    if (!othersClear(ColumnAt(p.m_x, p.m_y), [&] { return p.m_index; })) return false;
    for (u32 d = 0; d < 4; ++d) {
        const i32 x = p.m_x + StepX[d], y = p.m_y + StepY[d];
        if (!Inside(box, x, y)) continue;
        const i32 link = p.m_pixel->m_neighbours[d];
        if (!everySide && link < 0) continue;
        const NavRasterColumn *column = ColumnAt(x, y);
        if (!othersClear(column, [&] { return link >= 0 && u32(link) < column->m_count ? link : -1; }))
            return false;
    }
    for (u32 d = 0; d < 4; ++d) {
        const u32 e = Turn(d, 1);
        const i32 x = p.m_x + StepX[d] + StepX[e], y = p.m_y + StepY[d] + StepY[e];
        if (!Inside(box, x, y)) continue;
        if (!othersClear(ColumnAt(x, y), [&] { return DiagonalIndex(box, p, d); })) return false;
    }
    return true;
}

// The rule as the border sweeps use it: the mark is the region's floor index, and unlinked sides
// are not looked at. InteriorFill marks with a stamp instead, because its pixels are painted after
// the round's growth is settled.
bool NavRasterCellScanlinePainter::CanPaint(const GeneratorIntBox &box, const PixelRef &p, i32 region) const {
    return CanPaintWith(
        box, p, [region](const NavRasterPixel &q) { return q.m_floorIndex == region; }, false);
}

// Returns the new region's id, which is also its index in m_regions and the floor index its pixels
// carry until Renumber. Reaching m_regionLimit or a refused allocation sets m_failed and gives -1,
// and later calls then return -1 at once.
i32 NavRasterCellScanlinePainter::NewRegion(i32 component) {
    if (m_failed) return -1;
    if (m_regions.GetSize() >= m_regionLimit) {
        OSTRA_LOG_ERROR("Cell %d ; %d needs more than %u paint regions", m_cell->GetDescriptor().cellX,
                        m_cell->GetDescriptor().cellY, m_regionLimit);
        m_failed = true;
        return -1;
    }
    // The box and the altitude bounds start inverted, so the first AddPixel replaces them without
    // a special case.
    const Region r = {u32(m_regions.GetSize()),
                      INT_MAX,
                      INT_MAX,
                      INT_MIN + 1,
                      INT_MIN + 1,
                      -1,
                      -1,
                      0,
                      component,
                      0,
                      -1,
                      FLT_MAX,
                      -FLT_MAX};
    if (!m_regions.PushBack(r)) {
        m_failed = true;
        return -1;
    }
    return i32(r.m_id);
}

// Accounts for a pixel that already carries the region's floor index; a mismatch is logged and the
// pixel still counts. Each call counts the pixel anew, which is why PaintRun passes over pixels
// the region already has. Sizes are inclusive: x from 4 to 4 is a width of 1, which HeapLess reads
// as a line or a single pixel.
void NavRasterCellScanlinePainter::AddPixel(u32 region, const PixelRef &p) {
    if (p.m_pixel->m_floorIndex != i32(region)) OSTRA_LOG_ERROR("Wrong color data for this pixel");
    Region &r = m_regions[region];
    ++r.m_pixelCount;
    const float a = p.m_pixel->m_altitude;
    r.m_lowest = a < r.m_lowest ? a : r.m_lowest;
    r.m_highest = a > r.m_highest ? a : r.m_highest;
    r.m_minX = p.m_x < r.m_minX ? p.m_x : r.m_minX;
    r.m_minY = p.m_y < r.m_minY ? p.m_y : r.m_minY;
    r.m_maxX = p.m_x > r.m_maxX ? p.m_x : r.m_maxX;
    r.m_maxY = p.m_y > r.m_maxY ? p.m_y : r.m_maxY;
    r.m_width = r.m_maxX - r.m_minX + 1;
    r.m_height = r.m_maxY - r.m_minY + 1;
    // Counted per pixel and side: a pixel with two links adds 2.
    for (i32 n : p.m_pixel->m_neighbours)
        r.m_openSides += n < 0 ? 1 : 0;
}

// The floor index is set first because AddPixel checks it.
void NavRasterCellScanlinePainter::PaintPixel(u32 region, const PixelRef &p) {
    p.m_pixel->m_floorIndex = i32(region);
    AddPixel(region, p);
}

// The order of the stages matters: tags settle before colours, border regions come before the fill
// of what they left, and all painting comes before the matrices, which are sized by the region
// count. m_failed stays set once a stage fails, and the caller then gets false and a floor count
// of 0. A raster without columns succeeds with no floors.
bool NavRasterCellScanlinePainter::Paint() {
    if (!m_cell) return false;
    const u64 start = m_timer ? Timer::GetTicks() : 0;
    Release();
    m_failed = false;
    m_floorCount = 0;
    m_stamp = 0;
    m_nextComponent = 0;
    m_outputBox = m_cell->GetOutputBox();
    m_width = m_cell->GetWidth();
    m_height = m_cell->GetHeight();
    if (m_width / 2 != m_height / 2) OSTRA_LOG_ERROR("the cell is not a square !");
    const GeneratorIntBox &o = m_outputBox;
    // Nested boxes one pixel apart: for an output box from 0 to 9 the cell box runs from 1 to 8
    // and the inner box from 2 to 7. The ring between the first two is the one-pixel growth around
    // the cell.
    m_cellBox = {o.minX + 1, o.minY + 1, o.maxX - 1, o.maxY - 1};
    m_innerBox = {o.minX + 2, o.minY + 2, o.maxX - 2, o.maxY - 2};
    m_centreX = o.minX + m_width / 2;
    m_centreY = o.minY + m_width / 2;
    if (!m_regions.Reserve(512)) m_failed = true;

    if (!m_cell->GetColumns().IsEmpty() && !m_failed) {
        FloodNavTagAreas();
        FloodComponents();
        PaintQuadrants();
        // Fills what the border sweeps left. The floor is tested at each pixel's turn, since one
        // fill may paint many pixels further on.
        for (i32 y = m_cellBox.minY; y <= m_cellBox.maxY && !m_failed; ++y)
            for (i32 x = m_cellBox.minX; x <= m_cellBox.maxX && !m_failed; ++x) {
                const NavRasterColumn *column = m_cell->GetColumn(x, y);
                for (u32 k = 0; column && k < column->m_count && !m_failed; ++k)
                    if (column->m_pixels[k].m_floorIndex == -1) InteriorFill(Column(x, y, i32(k)));
            }
        if (!m_failed && !BuildMatrices()) m_failed = true;
        if (!m_failed) MergeRegions();
        if (!m_failed) Renumber();
        if (!m_failed) PaintColours();
    }
    const bool ok = !m_failed;
    if (m_failed) {
        OSTRA_LOG_ERROR("Could not paint the navigation raster of cell %d ; %d",
                        m_cell->GetDescriptor().cellX, m_cell->GetDescriptor().cellY);
        m_floorCount = 0;
    }
    Release();
    if (m_timer) *m_timer = float(double(Timer::GetTicks() - start) / 1000.0);
    return ok;
}

// Linked pixels of one tag form an area; a small area inside the inner box takes the tag most of its
// neighbours carry. Areas number the components.
void NavRasterCellScanlinePainter::FloodNavTagAreas() {
    // Without several nav tags, or with a minimum of 0, nothing happens here and FloodComponents
    // numbers the components. Otherwise every pixel of the output box gets an area number, unless
    // memory runs out, and FloodComponents finds none left to number.
    const u32 minimum = m_cell->GetSystem().GetParameters().m_advanced.m_navTagMinPixelArea;
    if (!m_cell->HasSeveralNavTags() || minimum == 0) return;
    struct Vote {
        i32 tag;
        u32 count;
    };
    Array<Vote> votes;
    for (i32 y = m_outputBox.minY; y <= m_outputBox.maxY && !m_failed; ++y)
        for (i32 x = m_outputBox.minX; x <= m_outputBox.maxX && !m_failed; ++x) {
            const NavRasterColumn *column = m_cell->GetColumn(x, y);
            for (u32 k = 0; column && k < column->m_count && !m_failed; ++k) {
                const PixelRef seed = Column(x, y, i32(k));
                if (seed.m_pixel->m_paintingIndexC != -1) continue;
                const i32 area = m_nextComponent++, tag = seed.m_pixel->m_navTagIndex;
                m_list.Clear();
                m_stack.Clear();
                seed.m_pixel->m_paintingIndexC = area;
                bool inner = true;
                if (!m_stack.PushBack(seed)) m_failed = true;
                while (!m_stack.IsEmpty() && !m_failed) {
                    const PixelRef p = m_stack.Back();
                    m_stack.PopBack();
                    if (!m_list.PushBack(p)) m_failed = true;
                    inner = inner && Inside(m_innerBox, p.m_x, p.m_y);
                    for (u32 d = 0; d < 4; ++d) {
                        const PixelRef n = Neighbour(m_outputBox, p, d);
                        if (!n.IsValid() || n.m_pixel->m_paintingIndexC != -1 ||
                            n.m_pixel->m_navTagIndex != tag)
                            continue;
                        n.m_pixel->m_paintingIndexC = area;
                        if (!m_stack.PushBack(n)) m_failed = true;
                    }
                }
                // An area that touches anything outside the inner box keeps its tag whatever its
                // size, and so does one that has reached the minimum: with a minimum of 10, an
                // area of 9 pixels can be retagged and one of 10 cannot.
                if (m_failed || !inner || m_list.GetSize() >= minimum) continue;
                votes.Clear();
                // Votes are counted per link, not per neighbour pixel, so a pixel linked to two
                // pixels of the area votes twice. An area retagged earlier in the scan votes with
                // its new tag.
                for (const PixelRef &p : m_list)
                    for (u32 d = 0; d < 4; ++d) {
                        const PixelRef n = Neighbour(m_outputBox, p, d);
                        if (!n.IsValid() || n.m_pixel->m_navTagIndex == tag) continue;
                        bool counted = false;
                        for (Vote &v : votes)
                            if (v.tag == n.m_pixel->m_navTagIndex) {
                                ++v.count;
                                counted = true;
                            }
                        if (!counted && !votes.PushBack({n.m_pixel->m_navTagIndex, 1})) m_failed = true;
                    }
                // An area with no linked neighbour of another tag has nothing to take and stays as
                // it is.
                if (votes.IsEmpty()) continue;
                // The most votes win and a tie goes to the smaller tag index: 3 votes for tag 5
                // and 3 for tag 2 give 2, whatever order the votes came in.
                Vote best = votes[0];
                for (const Vote &v : votes)
                    if (v.count > best.count || (v.count == best.count && v.tag < best.tag)) best = v;
                for (const PixelRef &p : m_list)
                    p.m_pixel->m_navTagIndex = best.tag;
            }
        }
}

template <typename Take>
void NavRasterCellScanlinePainter::Flood(const PixelRef &start, const GeneratorIntBox &box, Take take) {
    // Follows the links depth first from start. take both decides and marks: it must return false
    // for a pixel it has accepted before, or pixels would be pushed again without end. start
    // itself is not offered to take, so callers mark it first.
    NavRasterColumn *columns = m_cell->GetColumns().GetData();
    const GeneratorIntBox &o = m_outputBox;
    // The box inside the output box, relative to it.
    const i32 minX = (box.minX > o.minX ? box.minX : o.minX) - o.minX,
              minY = (box.minY > o.minY ? box.minY : o.minY) - o.minY,
              maxX = (box.maxX < o.maxX ? box.maxX : o.maxX) - o.minX,
              maxY = (box.maxY < o.maxY ? box.maxY : o.maxY) - o.minY;
    // x takes bits 0 to 15, y bits 16 to 31 and the pixel index the bits above: x 3, y 2, index 1
    // pack to 0x100020003. Coordinates are relative to the output box so that they are not
    // negative.
    const auto pack = [](i32 x, i32 y, i32 k) { return u64(u32(x)) | u64(u32(y)) << 16 | u64(u32(k)) << 32; };
    m_flood.Clear();
    if (!m_flood.PushBack(pack(start.m_x - o.minX, start.m_y - o.minY, start.m_index))) m_failed = true;
    while (!m_flood.IsEmpty() && !m_failed) {
        const u64 e = m_flood.Back();
        m_flood.PopBack();
        const i32 x = i32(e & 0xffff), y = i32((e >> 16) & 0xffff);
        const NavRasterPixel &p = columns[iptr(y) * m_width + x].m_pixels[e >> 32];
        // Unrolled over the sides, so that the steps are constants; inside the box's ring no
        // neighbour needs the box test.
        const bool interior = x > minX && x < maxX && y > minY && y < maxY;
        const auto visit = [&](u32 d) {
            const i32 nx = x + StepX[d], ny = y + StepY[d], link = p.m_neighbours[d];
            if (link < 0 || (!interior && (nx < minX || nx > maxX || ny < minY || ny > maxY))) return;
            NavRasterColumn &column = columns[iptr(ny) * m_width + nx];
            // take comes last in the test because it marks the pixel: a link past its column's end
            // must be dropped before that.
            if (u32(link) >= column.m_count || !take(column.m_pixels[link])) return;
            if (!m_flood.PushBack(pack(nx, ny, link))) m_failed = true;
        };
        visit(0);
        visit(1);
        visit(2);
        visit(3);
    }
}

void NavRasterCellScanlinePainter::FloodComponents() {
    // Flood indexes the columns as a full grid and packs coordinates into 16 bits, so both are
    // checked here, before the first flood, and the check holds for the later colour floods too.
    if (m_cell->GetColumns().GetSize() != uptr(m_width) * uptr(m_height) || m_width > 65535 ||
        m_height > 65535) {
        m_failed = true;
        return;
    }
    for (i32 y = m_cellBox.minY; y <= m_cellBox.maxY && !m_failed; ++y)
        for (i32 x = m_cellBox.minX; x <= m_cellBox.maxX && !m_failed; ++x) {
            const NavRasterColumn *column = m_cell->GetColumn(x, y);
            for (u32 k = 0; column && k < column->m_count && !m_failed; ++k) {
                const PixelRef seed = Column(x, y, i32(k));
                // Pixels numbered by FloodNavTagAreas are skipped. Ring pixels are neither seeded
                // nor reached here, so without tag areas they keep -1, a value BuildMatrices makes
                // room for.
                if (seed.m_pixel->m_paintingIndexC != -1) continue;
                const i32 component = m_nextComponent++;
                seed.m_pixel->m_paintingIndexC = component;
                Flood(seed, m_cellBox, [component](NavRasterPixel &q) {
                    if (q.m_paintingIndexC != -1) return false;
                    q.m_paintingIndexC = component;
                    return true;
                });
            }
        }
}

// Finds how far a region may stretch along r from one border pixel while its outward side stays
// uniform: either no pixel on the way has an outward neighbour, or all have one and these are
// linked to each other in step. Returns the last pixel that fits, which is the starting one when
// the next already differs.
NavRasterCellScanlinePainter::PixelRef
NavRasterCellScanlinePainter::BorderStretchEnd(const GeneratorIntBox &quadrant, const PixelRef &from, u32 r,
                                               u32 outward) const {
    PixelRef current = from, out = Neighbour(m_outputBox, from, outward);
    for (;;) {
        const PixelRef next = Neighbour(quadrant, current, r);
        if (!next.IsValid()) break;
        const PixelRef nextOut = Neighbour(m_outputBox, next, outward);
        if (out.IsValid()) {
            // The next outward neighbour must be the very pixel that the outward line itself
            // reaches; a link into another layer ends the stretch.
            if (!nextOut.IsValid() || !(Neighbour(m_outputBox, out, r) == nextOut)) break;
        } else if (nextOut.IsValid()) {
            break;
        }
        current = next;
        out = nextOut;
    }
    return current;
}

namespace {
// The smallest box around three points in any order, so callers need not care which way their
// directions run.
GeneratorIntBox Span(i32 x0, i32 y0, i32 x1, i32 y1, i32 x2, i32 y2) {
    const auto lo = [](i32 a, i32 b, i32 c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); };
    const auto hi = [](i32 a, i32 b, i32 c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); };
    return {lo(x0, x1, x2), lo(y0, y1, y2), hi(x0, x1, x2), hi(y0, y1, y2)};
}
} // namespace

// The seed (painted now or already this region's) and the pixels beyond it in direction r and
// behind it in r + 2 that can be painted, then the outward neighbours of the whole run.
bool NavRasterCellScanlinePainter::FirstRun(u32 region, const GeneratorIntBox &box, const PixelRef &seed,
                                            u32 r, u32 outward, Run &run) {
    run = Run();
    // PaintCorner paints its seed before both of its first runs, so a seed the region already has
    // is accepted without CanPaint, which would refuse it.
    if (seed.m_pixel->m_floorIndex != i32(region)) {
        if (!CanPaint(box, seed, i32(region))) return false;
        PaintPixel(region, seed);
    }
    run.m_start = run.m_end = run.m_anchor = seed;
    run.m_length = 1;
    // The run is kept in order along r: m_end moves forward here, m_start moves backward below,
    // and m_length counts both parts and the seed.
    for (PixelRef p = Neighbour(box, seed, r); p.IsValid() && CanPaint(box, p, i32(region));
         p = Neighbour(box, p, r)) {
        PaintPixel(region, p);
        run.m_end = p;
        ++run.m_length;
    }
    const u32 back = Turn(r, 2);
    for (PixelRef p = Neighbour(box, seed, back); p.IsValid() && CanPaint(box, p, i32(region));
         p = Neighbour(box, p, back)) {
        PaintPixel(region, p);
        run.m_start = p;
        ++run.m_length;
    }
    PixelRef p = run.m_start;
    for (u32 i = 0; i < run.m_length && p.IsValid(); ++i, p = Neighbour(box, p, r)) {
        // The outward neighbours lie outside box, hence the lookup over m_outputBox. They count in
        // the region's size and altitude bounds from the first run on.
        const PixelRef out = Neighbour(m_outputBox, p, outward);
        if (!out.IsValid()) continue;
        out.m_pixel->m_floorIndex = i32(region);
        AddPixel(region, out);
    }
    return true;
}

// The run beside the current one in direction s, following it pixel by pixel; false when there is
// none or it does not fit.
bool NavRasterCellScanlinePainter::NextRun(u32 region, const GeneratorIntBox &box, const Run &current, u32 s,
                                           u32 r, Run &next) const {
    // Looks for the first pixel of the current run with a neighbour in direction s. In a current
    // run of 5 whose pixels at offsets 1 to 3 have one, the search stops at offset 1, the new run
    // grows to length 3 and its anchor is the pixel at offset 1.
    PixelRef p = current.m_start, q;
    u32 at = 0;
    for (; at < current.m_length && p.IsValid(); ++at) {
        q = Neighbour(box, p, s);
        if (q.IsValid()) break;
        if (at + 1 < current.m_length) p = Neighbour(box, p, r);
    }
    if (!q.IsValid()) return false;
    const bool besideStart = p == current.m_start;
    // The new run may start late only if nothing lies before its first pixel; otherwise the row
    // beside reaches further back than the links from the current run show.
    if (!besideStart && Neighbour(box, q, Turn(r, 2)).IsValid()) return false;
    // A corner region's run may start on the pixel its other direction's run already gave it.
    if (q.m_pixel->m_floorIndex != i32(region) && !CanPaint(box, q, i32(region))) return false;
    next = Run();
    next.m_start = next.m_end = q;
    next.m_anchor = p;
    next.m_length = 1;
    PixelRef cur = p, last = q;
    for (;;) {
        // Two ways lead to the next pixel, sideways from the current run and along the new one,
        // and they must agree. If just one exists, or they name different pixels, the run is
        // refused. This also keeps a new run from passing the end of the current one.
        const bool atEnd = ++at >= current.m_length;
        const PixelRef nextCur = atEnd ? PixelRef() : Neighbour(box, cur, r);
        const PixelRef a = nextCur.IsValid() ? Neighbour(box, nextCur, s) : PixelRef();
        const PixelRef n = Neighbour(box, last, r);
        if (!a.IsValid() && !n.IsValid()) {
            // The new run ends: no later pixel of the current one may reach further.
            PixelRef c = nextCur;
            // A link further on means that the row beside is broken by a gap, so the whole run is
            // refused instead of taking its first piece.
            for (u32 i = at; c.IsValid() && i < current.m_length; ++i) {
                if (Neighbour(box, c, s).IsValid()) return false;
                c = i + 1 < current.m_length ? Neighbour(box, c, r) : PixelRef();
            }
            break;
        }
        if (!a.IsValid() || !n.IsValid() || !(a == n) || !CanPaint(box, n, i32(region))) return false;
        cur = nextCur;
        last = n;
        next.m_end = n;
        ++next.m_length;
    }
    const bool besideEnd = cur == current.m_end;
    // Compares the pixels just beyond the two runs, the current run's first, so that the region's
    // edge does not slide past a change of floor. For region 7 the pairs 3 and 3, 7 and unpainted,
    // or unpainted and 4 pass; 3 and 4, or 3 and unpainted, refuse the run.
    const auto consistent = [&](const PixelRef &from, const PixelRef &to, u32 direction) {
        const PixelRef a = Neighbour(box, from, direction), b = Neighbour(box, to, direction);
        if (!a.IsValid() || !b.IsValid()) return true;
        const i32 fa = a.m_pixel->m_floorIndex, fb = b.m_pixel->m_floorIndex;
        return fa == fb || (fa == i32(region) && fb == -1) || fa == -1;
    };
    // An end is compared only where the two runs are level; a shorter new run has already drawn
    // back from that edge.
    if (besideStart && !consistent(current.m_start, next.m_start, Turn(r, 2))) return false;
    if (besideEnd && !consistent(current.m_end, next.m_end, r)) return false;
    return true;
}

void NavRasterCellScanlinePainter::PaintRun(u32 region, const GeneratorIntBox &box, const Run &run, u32 r) {
    // NextRun finds a run without painting it, so that PaintCorner can weigh two before choosing
    // one. Pixels the region already has are passed over here, or AddPixel would count them twice.
    PixelRef p = run.m_start;
    for (u32 i = 0; i < run.m_length && p.IsValid(); ++i, p = Neighbour(box, p, r))
        if (p.m_pixel->m_floorIndex != i32(region)) PaintPixel(region, p);
}

void NavRasterCellScanlinePainter::OutwardFixUp(u32 region, const GeneratorIntBox &box, const PixelRef &seed,
                                                u32 r, u32 outward) {
    // The box follows a stretch from BorderStretchEnd, along which either all pixels have an
    // outward neighbour or none has, so testing the first settles it. This pass sets floor indices
    // alone and leaves the region's counts and bounds as they are.
    const PixelRef first = Neighbour(m_outputBox, seed, outward);
    if (!first.IsValid()) return;
    first.m_pixel->m_floorIndex = i32(region);
    for (PixelRef p = Neighbour(box, seed, r); p.IsValid(); p = Neighbour(box, p, r)) {
        const PixelRef out = Neighbour(m_outputBox, p, outward);
        if (out.IsValid()) out.m_pixel->m_floorIndex = i32(region);
    }
}

void NavRasterCellScanlinePainter::PaintRegion(const PixelRef &seed, const GeneratorIntBox &quadrant, u32 s,
                                               u32 r) {
    i32 ex = seed.m_x, ey = seed.m_y;
    // The box reaches from the seed to the quadrant's far edge along s and is as wide as the
    // border stretch along r. With s 0, r 1, a seed at (1, 5), a stretch end at (1, 9) and maxX
    // 20, it covers x 1 to 20 and y 5 to 9.
    if (s == 0) ex = quadrant.maxX;
    if (s == 1) ey = quadrant.maxY;
    if (s == 2) ex = quadrant.minX;
    if (s == 3) ey = quadrant.minY;
    const u32 outward = Turn(s, 2);
    const PixelRef stretch = BorderStretchEnd(quadrant, seed, r, outward);
    const GeneratorIntBox box = Span(seed.m_x, seed.m_y, ex, ey, stretch.m_x, stretch.m_y);
    const i32 id = NewRegion(seed.m_pixel->m_paintingIndexC);
    if (id < 0) return;
    Run run, next;
    if (!FirstRun(u32(id), box, seed, r, outward, run)) return;
    // Each run is judged against the one painted just before it, and the sweep ends at the first
    // that does not fit. What lies beyond is left to other seeds and to InteriorFill.
    while (NextRun(u32(id), box, run, s, r, next)) {
        PaintRun(u32(id), box, next, r);
        run = next;
    }
    OutwardFixUp(u32(id), box, seed, r, outward);
}

float NavRasterCellScanlinePainter::Spread(u32 region, const GeneratorIntBox &box, const Run &run,
                                           u32 r) const {
    // The altitude range the region would have with this run added; the region itself is not
    // changed, so both candidates of PaintCorner can be measured.
    float lowest = m_regions[region].m_lowest, highest = m_regions[region].m_highest;
    PixelRef p = run.m_start;
    for (u32 i = 0; i < run.m_length && p.IsValid(); ++i, p = Neighbour(box, p, r)) {
        const float a = p.m_pixel->m_altitude;
        lowest = a < lowest ? a : lowest;
        highest = a > highest ? a : highest;
    }
    return highest - lowest;
}

// One region grows from the quadrant's corner in both directions at once, a row or a column at a
// time, taking the flatter (then the longer) of the two next runs.
void NavRasterCellScanlinePainter::PaintCorner(const PixelRef &seed, const GeneratorIntBox &quadrant, u32 a,
                                               u32 b) {
    // The quadrants give b as Turn(a, 1), so Turn(a, 3) and Turn(b, 2) name the same outward side,
    // as do Turn(b, 1) and Turn(a, 2). With a 0 and b 1 these are sides 3 and 2.
    const PixelRef endA = BorderStretchEnd(quadrant, seed, a, Turn(a, 3));
    const PixelRef endB = BorderStretchEnd(quadrant, seed, b, Turn(b, 1));
    const GeneratorIntBox box = Span(seed.m_x, seed.m_y, endA.m_x, endA.m_y, endB.m_x, endB.m_y);
    const i32 id = NewRegion(seed.m_pixel->m_paintingIndexC);
    if (id < 0) return;
    const u32 region = u32(id);
    // The seed belongs to both first runs and is painted before them. The region then starts as an
    // L with the seed at its corner, one arm along a and one along b.
    PaintPixel(region, seed);
    Run runA, runB, nextA, nextB;
    FirstRun(region, box, seed, a, Turn(b, 2), runA);
    FirstRun(region, box, seed, b, Turn(a, 2), runB);
    while (runA.m_length > 0 && runB.m_length > 0) {
        const bool hasA = NextRun(region, box, runA, b, a, nextA);
        const bool hasB = NextRun(region, box, runB, a, b, nextB);
        if (!hasA && !hasB) break;
        bool takeA = hasA;
        if (hasA && hasB) {
            // Both next runs must leave from the same pixel, the inner corner of the L. If one
            // starts further on, the two no longer describe one shape and the growth stops.
            if (!(nextA.m_anchor == nextB.m_anchor)) break;
            const float spreadA = Spread(region, box, nextA, a), spreadB = Spread(region, box, nextB, b);
            const float gap = spreadA - spreadB;
            // Spreads within 0.1 of each other count as equal: 0.32 against 0.27 leaves the choice
            // to length, where the longer run wins and a tie goes to A.
            if (gap > 0.1f || gap < -0.1f)
                takeA = spreadA < spreadB;
            else
                takeA = !(nextB.m_length > nextA.m_length);
        }
        Run &other = takeA ? runB : runA;
        if (takeA) {
            PaintRun(region, box, nextA, a);
            runA = nextA;
        } else {
            PaintRun(region, box, nextB, b);
            runB = nextB;
        }
        // The other direction's run loses its first pixel to the run just painted.
        other.m_start = Neighbour(box, other.m_start, takeA ? b : a);
        // A run of 4 drops to 3 and starts one step further along its own direction. When no next
        // pixel exists the length becomes 0, which ends the loop.
        --other.m_length;
        if (!other.m_start.IsValid()) other.m_length = 0;
    }
    OutwardFixUp(region, box, seed, a, Turn(b, 2));
    OutwardFixUp(region, box, seed, b, Turn(a, 2));
}

void NavRasterCellScanlinePainter::PaintQuadrants() {
    const GeneratorIntBox &o = m_outputBox;
    const i32 cx = m_centreX, cy = m_centreY;
    struct Quadrant {
        GeneratorIntBox box;
        i32 cornerX, cornerY;
        u32 a, b;
        i32 seedX;      // the seed column
        i32 columnStep; // along it, from the corner
        u32 columnSweep, columnRun;
        i32 seedY; // the seed row
        i32 rowStep;
        u32 rowSweep, rowRun;
    };
    // Each entry gives the box, its outer corner and the corner's two growth directions, then for
    // the outer column and the outer row the fixed coordinate, the step away from the corner, and
    // the sweep and run directions. The split comes after the centre: with minX 0 and a width of
    // 10 the centre is 5, so the cell's columns divide into 1 to 5 and 6 to 8.
    const Quadrant quadrants[4] = {
        {{o.minX + 1, o.minY + 1, cx, cy},
         o.minX + 1,
         o.minY + 1,
         0,
         1,
         o.minX + 1,
         1,
         0,
         1,
         o.minY + 1,
         1,
         1,
         0},
        {{cx + 1, o.minY + 1, o.maxX - 1, cy},
         o.maxX - 1,
         o.minY + 1,
         1,
         2,
         o.maxX - 1,
         1,
         2,
         1,
         o.minY + 1,
         -1,
         1,
         2},
        {{o.minX + 1, cy + 1, cx, o.maxY - 1},
         o.minX + 1,
         o.maxY - 1,
         3,
         0,
         o.minX + 1,
         -1,
         0,
         3,
         o.maxY - 1,
         1,
         3,
         0},
        {{cx + 1, cy + 1, o.maxX - 1, o.maxY - 1},
         o.maxX - 1,
         o.maxY - 1,
         2,
         3,
         o.maxX - 1,
         -1,
         2,
         3,
         o.maxY - 1,
         -1,
         3,
         2},
    };
    const auto seedsAt = [&](i32 x, i32 y, auto &&paint) {
        const NavRasterColumn *column = m_cell->GetColumn(x, y);
        for (u32 k = 0; column && k < column->m_count && !m_failed; ++k) {
            const PixelRef p = Column(x, y, i32(k));
            if (p.m_pixel->m_floorIndex == -1) paint(p);
        }
    };
    for (const Quadrant &q : quadrants) {
        // A narrow cell can leave a quadrant empty, and it is skipped. Corners go first, so that
        // the regions growing both ways take their pixels before the one-way sweeps start from the
        // rest of the border.
        if (q.box.minX > q.box.maxX || q.box.minY > q.box.maxY || m_failed) continue;
        seedsAt(q.cornerX, q.cornerY, [&](const PixelRef &p) { PaintCorner(p, q.box, q.a, q.b); });
        // Both walks begin at the corner again, which does no harm: seedsAt passes on unpainted
        // pixels only, tested at their turn, so those painted by an earlier seed drop out.
        for (i32 y = q.cornerY; y >= q.box.minY && y <= q.box.maxY && !m_failed; y += q.columnStep)
            seedsAt(q.seedX, y,
                    [&](const PixelRef &p) { PaintRegion(p, q.box, q.columnSweep, q.columnRun); });
        for (i32 x = q.cornerX; x >= q.box.minX && x <= q.box.maxX && !m_failed; x += q.rowStep)
            seedsAt(x, q.seedY, [&](const PixelRef &p) { PaintRegion(p, q.box, q.rowSweep, q.rowRun); });
    }
}

void NavRasterCellScanlinePainter::ReleaseLine(const PixelRef &from, u32 direction) {
    // Takes a whole line of pixels, both ways from one, out of the current round of InteriorFill.
    // -1 equals none of the round's stamps, so these pixels are not added any more and, if already
    // gathered, not kept.
    from.m_pixel->m_paintingIndexD = -1;
    for (PixelRef p = Neighbour(m_outputBox, from, direction); p.IsValid();
         p = Neighbour(m_outputBox, p, direction))
        p.m_pixel->m_paintingIndexD = -1;
    const u32 back = Turn(direction, 2);
    for (PixelRef p = Neighbour(m_outputBox, from, back); p.IsValid(); p = Neighbour(m_outputBox, p, back))
        p.m_pixel->m_paintingIndexD = -1;
}

namespace {
bool Lower(const NavRasterCellScanlinePainter::PixelRef &a, const NavRasterCellScanlinePainter::PixelRef &b) {
    return a.m_pixel->m_altitude < b.m_pixel->m_altitude;
}
} // namespace

// Fills the unpainted pixels connected to start from the lowest upwards, one region per round,
// until start is painted.
void NavRasterCellScanlinePainter::InteriorFill(const PixelRef &start) {
    // Each round takes three new stamps from a counter that only grows, so old ones need no
    // clearing: s1 marks the unpainted pixels within reach, s2 those gathered for the region, s3
    // those still joined to the lowest once lines have been released. A round that gets its region
    // paints at least the lowest pixel, so the loop ends even if nothing else joins.
    const GeneratorIntBox &o = m_outputBox;
    while (start.m_pixel->m_floorIndex == -1 && !m_failed) {
        const i32 s1 = ++m_stamp;
        PixelRef lowest = start;
        start.m_pixel->m_paintingIndexD = s1;
        m_stack.Clear();
        if (!m_stack.PushBack(start)) m_failed = true;
        while (!m_stack.IsEmpty() && !m_failed) {
            const PixelRef p = m_stack.Back();
            m_stack.PopBack();
            const float a = p.m_pixel->m_altitude, l = lowest.m_pixel->m_altitude;
            // Equal altitudes are settled by the smaller x, then the smaller y, so that the order
            // of the stack does not choose between two positions.
            if (a < l || (a == l && (p.m_x < lowest.m_x || (p.m_x == lowest.m_x && p.m_y < lowest.m_y))))
                lowest = p;
            for (u32 d = 0; d < 4; ++d) {
                const PixelRef n = Neighbour(o, p, d);
                if (!n.IsValid() || n.m_pixel->m_floorIndex != -1 || n.m_pixel->m_paintingIndexD == s1)
                    continue;
                n.m_pixel->m_paintingIndexD = s1;
                if (!m_stack.PushBack(n)) m_failed = true;
            }
        }
        if (m_failed) return;

        const i32 s2 = ++m_stamp;
        // The search covers the whole output box, so the lowest pixel may lie on the ring and have
        // component -1.
        const i32 id = NewRegion(lowest.m_pixel->m_paintingIndexC);
        if (id < 0) return;
        PaintPixel(u32(id), lowest);
        lowest.m_pixel->m_paintingIndexD = s2;
        m_heapPixels.Clear();
        const auto push = [&](const PixelRef &p) {
            // The stamp goes on as the pixel enters the heap. Callers push pixels stamped s1 only,
            // so none enters twice in a round.
            p.m_pixel->m_paintingIndexD = s2;
            if (!m_heapPixels.PushBack(p)) {
                m_failed = true;
                return;
            }
            // Sift up: the lowest altitude on top.
            uptr i = m_heapPixels.GetSize() - 1;
            while (i > 0 && Lower(m_heapPixels[i], m_heapPixels[(i - 1) / 2])) {
                const PixelRef t = m_heapPixels[i];
                m_heapPixels[i] = m_heapPixels[(i - 1) / 2];
                m_heapPixels[(i - 1) / 2] = t;
                i = (i - 1) / 2;
            }
        };
        const auto pop = [&]() {
            const PixelRef top = m_heapPixels[0];
            // The last entry moves to the top and sinks while a child is lower. With a single
            // entry it replaces itself, the heap is empty after PopBack and the loop leaves at
            // once.
            m_heapPixels[0] = m_heapPixels.Back();
            m_heapPixels.PopBack();
            const uptr n = m_heapPixels.GetSize();
            for (uptr i = 0;;) {
                uptr m = i;
                const uptr l = 2 * i + 1, r = l + 1;
                if (l < n && Lower(m_heapPixels[l], m_heapPixels[m])) m = l;
                if (r < n && Lower(m_heapPixels[r], m_heapPixels[m])) m = r;
                if (m == i) break;
                const PixelRef t = m_heapPixels[i];
                m_heapPixels[i] = m_heapPixels[m];
                m_heapPixels[m] = t;
                i = m;
            }
            return top;
        };
        for (u32 d = 0; d < 4; ++d) {
            const PixelRef n = Neighbour(o, lowest, d);
            if (n.IsValid() && n.m_pixel->m_paintingIndexD == s1) push(n);
        }
        const auto stamped = [s2](const NavRasterPixel &q) { return q.m_paintingIndexD == s2; };
        while (!m_heapPixels.IsEmpty() && !m_failed) {
            const PixelRef x = pop();
            // ReleaseLine may have withdrawn a pixel that was still waiting in the heap; it must
            // not spread the region further.
            if (x.m_pixel->m_paintingIndexD == -1) continue;
            for (u32 d = 0; d < 4; ++d) {
                const PixelRef y = Neighbour(o, x, d);
                // Stamp s1 means within reach and not yet judged, so gathered, released and
                // earlier painted pixels all drop out here.
                if (!y.IsValid() || y.m_pixel->m_paintingIndexD != s1) continue;
                bool joins = true;
                // Looks along both sides of the step from x to y, much as NextRun does at the ends
                // of a run: a change of floor beside the step refuses y. Gathered pixels are not
                // painted yet, so the floors seen are those of earlier regions and of the lowest
                // pixel.
                for (u32 t : {Turn(d, 3), Turn(d, 1)}) {
                    const PixelRef xs = Neighbour(o, x, t), ys = Neighbour(o, y, t);
                    if (!xs.IsValid() || !ys.IsValid()) continue;
                    const i32 fx = xs.m_pixel->m_floorIndex, fy = ys.m_pixel->m_floorIndex;
                    if (fx != fy && !(fx == id && fy == -1)) joins = false;
                }
                // The layer test takes the stamp as its mark and includes unlinked sides, which is
                // stricter than in the border sweeps. A refused pixel withdraws the whole line at
                // right angles to d, not just itself.
                if (joins && CanPaintWith(o, y, stamped, true))
                    push(y);
                else
                    ReleaseLine(y, Turn(d, 3));
            }
        }
        if (m_failed) return;

        // Released lines may have cut gathered pixels off from the lowest one. This second flood
        // starts there and paints what can still be reached, so the region stays connected; the
        // rest keeps floor -1 for a later round or fill. The lowest pixel is stamped anew because
        // its own line may have been released.
        const i32 s3 = ++m_stamp;
        lowest.m_pixel->m_paintingIndexD = s3;
        m_stack.Clear();
        if (!m_stack.PushBack(lowest)) m_failed = true;
        while (!m_stack.IsEmpty() && !m_failed) {
            const PixelRef p = m_stack.Back();
            m_stack.PopBack();
            for (u32 d = 0; d < 4; ++d) {
                const PixelRef n = Neighbour(o, p, d);
                if (!n.IsValid() || n.m_pixel->m_paintingIndexD != s2) continue;
                n.m_pixel->m_paintingIndexD = s3;
                PaintPixel(u32(id), n);
                if (!m_stack.PushBack(n)) m_failed = true;
            }
        }
    }
}

bool NavRasterCellScanlinePainter::BuildMatrices() {
    // Builds two relations over the regions: adjacency, where linked pixels carry different
    // floors, and conflict, where joining two regions would put overlapping layers into one floor
    // or mix components. False means that memory was refused.
    const u32 n = u32(m_regions.GetSize());
    if (!m_conflict.Init(n) || !m_adjacency.Init(n)) return false;
    // Regions of different components never merge: per component, its regions conflict with every
    // region outside it.
    Array<u32> byComponent, starts;
    if (!byComponent.Resize(n) || !starts.Resize(uptr(m_nextComponent) + 2)) return false;
    for (u32 &s : starts)
        s = 0;
    // A counting sort by component, shifted by one so that -1 has a slot. Regions 0, 1 and 2 in
    // components 0, 0 and 1 give starts 0, 0, 2, 3: component 0 reads entries 0 and 1, and
    // component 1 reads entry 2.
    for (const Region &r : m_regions)
        ++starts[uptr(r.m_component + 1) + 1];
    for (uptr c = 1; c < starts.GetSize(); ++c)
        starts[c] += starts[c - 1];
    {
        // The positions advance in a copy while the entries are placed, as starts is still needed
        // unchanged for the ranges below.
        Array<u32> fill;
        if (!fill.Resize(starts.GetSize())) return false;
        for (uptr c = 0; c < starts.GetSize(); ++c)
            fill[c] = starts[c];
        for (const Region &r : m_regions)
            byComponent[fill[uptr(r.m_component + 1)]++] = r.m_id;
    }
    for (const Region &r : m_regions) {
        // The whole row is set first, then the region's own component is cleared from it, the
        // region itself included.
        for (u32 j = 0; j < n; ++j)
            m_conflict.Set(r.m_id, j);
        const uptr c = uptr(r.m_component + 1);
        for (u32 i = starts[c]; i < starts[c + 1]; ++i)
            m_conflict.Clear(r.m_id, byComponent[i]);
    }
    // Only columns holding another region's pixel need the link looked up.
    const auto conflictOthers = [&](i32 region, i32 x, i32 y, auto &&allowedIndex) {
        const NavRasterColumn *column = m_cell->GetColumn(x, y);
        if (!column) return;
        bool other = false;
        for (u32 i = 0; i < column->m_count && !other; ++i) {
            const i32 f = column->m_pixels[i].m_floorIndex;
            other = f >= 0 && f != region;
        }
        if (!other) return;
        // The linked pixel is the next step of the same surface and no overlap, whatever region it
        // has, so it is left out. Each other painted pixel of the column with a different floor is
        // on another layer, and its region conflicts.
        const i32 allowed = allowedIndex();
        for (u32 i = 0; i < column->m_count; ++i) {
            const i32 f = column->m_pixels[i].m_floorIndex;
            if (i32(i) != allowed && f >= 0 && f != region) m_conflict.SetBoth(u32(region), u32(f));
        }
    };
    // Per output column the one region its painted pixels carry (-1 none, -2 several): a pixel
    // whose column and eight neighbour columns hold no other region has no conflict and no
    // adjacency to record, as away from region borders.
    Array<i32> only;
    const Array<NavRasterColumn> &all = m_cell->GetColumns();
    // The summaries save time and do not change the result. If their memory is refused, the pass
    // below still runs and checks each painted pixel in full.
    const bool summarised = all.GetSize() == uptr(m_width) * uptr(m_height) && only.Resize(all.GetSize());
    for (uptr c = 0; summarised && c < all.GetSize(); ++c) {
        i32 r = -1;
        for (u32 k = 0; k < all[c].m_count; ++k) {
            const i32 f = all[c].m_pixels[k].m_floorIndex;
            // -2 stays once reached, as it equals neither -1 nor a floor: floors 3, -1, 3 give 3,
            // while 3, 5, 3 give -2.
            if (f >= 0) r = r == -1 || r == f ? f : -2;
        }
        only[c] = r;
    }
    // A column is alone when its nine columns hold its one region or none: the largest of their
    // summaries and the smallest but for the empty ones (-1) are both its region. Both come from
    // rows of three then columns of three.
    const iptr w = m_width;
    Array<i32> rowHigh, rowLow;
    Array<u8> alone;
    const bool separable = summarised && rowHigh.Resize(all.GetSize()) && rowLow.Resize(all.GetSize()) &&
                           alone.Resize(all.GetSize());
    if (separable) {
        // An unpainted column must not lower the minimum, so -1 counts as INT_MAX, while -2 stays
        // below any region. Summaries 4, -1, 4 give a high and a low of 4, so one region; 4, -2, 4
        // give 4 and -2, so more than one.
        const auto low = [](i32 v) { return v == -1 ? INT_MAX : v; };
        for (iptr y = 0; y < m_height; ++y)
            for (iptr x = 1; x + 1 < w; ++x) {
                const i32 *r = only.GetData() + (y * w + x);
                const i32 a = r[-1], b = r[0], c = r[1];
                rowHigh[uptr(y * w + x)] = a > b ? (a > c ? a : c) : (b > c ? b : c);
                const i32 la = low(a), lb = low(b), lc = low(c);
                rowLow[uptr(y * w + x)] = la < lb ? (la < lc ? la : lc) : (lb < lc ? lb : lc);
            }
        for (i32 y = m_cellBox.minY; y <= m_cellBox.maxY; ++y)
            for (i32 x = m_cellBox.minX; x <= m_cellBox.maxX; ++x) {
                const iptr c = iptr(y - m_outputBox.minY) * w + iptr(x - m_outputBox.minX);
                const i32 *h = rowHigh.GetData() + c, *l = rowLow.GetData() + c;
                const i32 high = h[-w] > h[0] ? (h[-w] > h[w] ? h[-w] : h[w]) : (h[0] > h[w] ? h[0] : h[w]);
                const i32 lowest = l[-w] < l[0] ? (l[-w] < l[w] ? l[-w] : l[w]) : (l[0] < l[w] ? l[0] : l[w]);
                // Nine unpainted columns give -1 and INT_MAX, which differ, so the column is not
                // marked; its pixels have no region and are skipped further down anyway.
                alone[uptr(c)] = high == lowest && lowest >= 0 ? 1 : 0;
            }
    }
    const iptr around[9] = {0, 1, -1, w, -w, w + 1, w - 1, -w + 1, -w - 1};
    for (i32 y = m_cellBox.minY; y <= m_cellBox.maxY; ++y)
        for (i32 x = m_cellBox.minX; x <= m_cellBox.maxX; ++x) {
            const NavRasterColumn *column = m_cell->GetColumn(x, y);
            const iptr at = iptr(y - m_outputBox.minY) * w + iptr(x - m_outputBox.minX);
            if (separable && alone[uptr(at)]) continue;
            // The test of nine summaries is the fallback for when the row arrays could not be had.
            // The cell box lies one pixel inside the output box, so the offsets stay within the
            // array.
            const i32 *summary = summarised && !separable ? only.GetData() + at : nullptr;
            for (u32 k = 0; column && k < column->m_count; ++k) {
                const PixelRef p = Column(x, y, i32(k));
                const i32 region = p.m_pixel->m_floorIndex;
                if (region < 0) continue;
                if (summary) {
                    bool lone = true;
                    for (iptr offset : around)
                        lone = lone && (summary[offset] == -1 || summary[offset] == region);
                    if (lone) continue;
                }
                if (column->m_count > 1) conflictOthers(region, x, y, [&] { return i32(k); });
                for (u32 d = 0; d < 3; ++d)
                    conflictOthers(region, x + StepX[d], y + StepY[d],
                                   [&] { return Neighbour(m_outputBox, p, d).m_index; });
                for (u32 d = 0; d < 4; ++d) {
                    const u32 e = Turn(d, 1);
                    conflictOthers(region, x + StepX[d] + StepX[e], y + StepY[d] + StepY[e],
                                   [&] { return DiagonalIndex(m_outputBox, p, d); });
                }
                for (u32 d = 0; d < 4; ++d) {
                    const PixelRef nb = Neighbour(m_outputBox, p, d);
                    // Adjacency needs a link: two regions that lie side by side without one are
                    // not recorded and cannot be joined directly.
                    const i32 other = nb.IsValid() ? nb.m_pixel->m_floorIndex : -1;
                    if (other >= 0 && other != region) m_adjacency.SetBoth(u32(region), u32(other));
                }
            }
        }
    // Space for MergeRegions is taken here, where a refusal can still be reported, because it
    // fills the heap without looking at the result of PushBack.
    return m_mapping.Resize(n) && m_heap.Reserve(n);
}

bool NavRasterCellScanlinePainter::HeapLess(u32 a, u32 b) const {
    // Orders the merges: single pixels first, then lines one pixel wide, then the rest, by pixel
    // count within a rank and by id on a tie, so no two regions compare equal. A line of 40 pixels
    // comes before a block of 2 by 2.
    const Region &ra = m_regions[a], &rb = m_regions[b];
    const auto rank = [](const Region &r) {
        if (r.m_width == 1 && r.m_height == 1) return 0;
        return r.m_width == 1 || r.m_height == 1 ? 1 : 2;
    };
    const int ka = rank(ra), kb = rank(rb);
    if (ka != kb) return ka < kb;
    if (ra.m_pixelCount != rb.m_pixelCount) return ra.m_pixelCount < rb.m_pixelCount;
    return ra.m_id < rb.m_id;
}
void NavRasterCellScanlinePainter::HeapSwap(u32 i, u32 j) {
    const u32 t = m_heap[i];
    m_heap[i] = m_heap[j];
    m_heap[j] = t;
    // m_heapPosition mirrors the heap, because MergeRegions must find a region that has grown
    // while it waits somewhere in the middle.
    m_regions[m_heap[i]].m_heapPosition = i32(i);
    m_regions[m_heap[j]].m_heapPosition = i32(j);
}
void NavRasterCellScanlinePainter::HeapUp(u32 i) {
    while (i > 0 && HeapLess(m_heap[i], m_heap[(i - 1) / 2])) {
        HeapSwap(i, (i - 1) / 2);
        i = (i - 1) / 2;
    }
}
void NavRasterCellScanlinePainter::HeapDown(u32 i) {
    const u32 n = u32(m_heap.GetSize());
    for (;;) {
        u32 m = i;
        const u32 l = 2 * i + 1, r = l + 1;
        if (l < n && HeapLess(m_heap[l], m_heap[m])) m = l;
        if (r < n && HeapLess(m_heap[r], m_heap[m])) m = r;
        if (m == i) return;
        HeapSwap(i, m);
        i = m;
    }
}
u32 NavRasterCellScanlinePainter::HeapPop() {
    // The top is swapped to the end before it is dropped, so HeapSwap keeps the other positions
    // right; -1 then marks the region as out of the heap.
    const u32 top = m_heap[0];
    HeapSwap(0, u32(m_heap.GetSize() - 1));
    m_heap.PopBack();
    m_regions[top].m_heapPosition = -1;
    if (!m_heap.IsEmpty()) HeapDown(0);
    return top;
}

void NavRasterCellScanlinePainter::MergeRegions() {
    // Takes the regions from the smallest up and joins each to at most one neighbour. m_mapping
    // names in one step the region that now holds i, because each merge rewrites all entries that
    // named the merged one.
    const u32 n = u32(m_regions.GetSize());
    for (u32 i = 0; i < n; ++i) {
        m_mapping[i] = i;
        m_regions[i].m_heapPosition = i32(i);
        m_heap.PushBack(i);
        HeapUp(i);
    }
    const auto spanWith = [&](const Region &c, const Region &t) {
        const float lo = c.m_lowest < t.m_lowest ? c.m_lowest : t.m_lowest;
        const float hi = c.m_highest > t.m_highest ? c.m_highest : t.m_highest;
        return hi - lo;
    };
    while (!m_heap.IsEmpty()) {
        const u32 c = HeapPop();
        Region &rc = m_regions[c];
        if (rc.m_pixelCount == 0) OSTRA_LOG_ERROR("This color should have been at least one pixel !");
        if (m_mapping[c] != c) OSTRA_LOG_ERROR("This color should have been removed from the heap");
        // A merge can leave its target adjacent to itself, since the target was among the
        // neighbours it took over. Without this a region could pick itself.
        m_adjacency.Clear(c, c);
        i32 target = -1;
        float targetSpan = 0.0f;
        for (u32 t = 0; t < n; ++t) {
            if (!m_adjacency.Get(c, t) || m_conflict.Get(c, t)) continue;
            const Region &rt = m_regions[t];
            const float span = spanWith(rc, rt);
            bool better = target < 0;
            if (!better) {
                const Region &rb = m_regions[u32(target)];
                const float gap = span - targetSpan;
                // Spans within 0.01 count as equal: 1.200 and 1.205 leave the choice to the
                // smaller pixel count, then to the smaller id.
                if (gap > 0.01f || gap < -0.01f)
                    better = span < targetSpan;
                else
                    better = rt.m_pixelCount < rb.m_pixelCount ||
                             (rt.m_pixelCount == rb.m_pixelCount && rt.m_id < rb.m_id);
            }
            if (better) {
                target = i32(t);
                targetSpan = span;
            }
        }
        // A region left without a target conflicts with all its neighbours. Merges pass conflicts
        // on together with adjacencies, so it is not chosen later either, and a chosen target is
        // still in the heap.
        if (target < 0) continue;
        const u32 t = u32(target);
        Region &rt = m_regions[t];
        // The target takes over the pixels and the altitude range. Its width and height are not
        // touched, so its rank in HeapLess holds and the larger count can only move it down;
        // HeapDown is enough.
        rt.m_pixelCount += rc.m_pixelCount;
        rt.m_openSides += rc.m_openSides;
        rt.m_lowest = rc.m_lowest < rt.m_lowest ? rc.m_lowest : rt.m_lowest;
        rt.m_highest = rc.m_highest > rt.m_highest ? rc.m_highest : rt.m_highest;
        // A count of 0 tells Renumber that this region was merged and must look up its number
        // through m_mapping.
        rc.m_pixelCount = 0;
        rc.m_openSides = 0;
        rc.m_lowest = FLT_MAX;
        rc.m_highest = -FLT_MAX;
        if (rt.m_heapPosition < 0)
            OSTRA_LOG_ERROR("This color should be in the heap !");
        else
            HeapDown(u32(rt.m_heapPosition));
        // The target inherits both relations, so a later merge into it is still tested against all
        // its parts. The merged region's adjacencies are cleared both ways, which keeps it from
        // being chosen again.
        for (u32 i = 0; i < n; ++i) {
            if (m_adjacency.Get(c, i)) m_adjacency.SetBoth(t, i);
            if (m_conflict.Get(c, i)) m_conflict.SetBoth(t, i);
            m_adjacency.Clear(c, i);
            m_adjacency.Clear(i, c);
        }
        for (u32 &m : m_mapping)
            if (m == c) m = t;
    }
}

void NavRasterCellScanlinePainter::Renumber() {
    const u32 n = u32(m_regions.GetSize());
    Array<u32> numbers;
    if (!numbers.Resize(n)) {
        m_failed = true;
        return;
    }
    // Surviving regions get consecutive numbers first, then merged ones take their target's; two
    // passes, since a target may have the higher id. With region 1 of three merged into 2, regions
    // 0 and 2 become floors 0 and 1, and region 1 becomes floor 1.
    m_floorCount = 0;
    for (u32 i = 0; i < n; ++i)
        numbers[i] = m_regions[i].m_pixelCount > 0 ? m_floorCount++ : 0;
    for (u32 i = 0; i < n; ++i)
        if (m_regions[i].m_pixelCount == 0) numbers[i] = numbers[m_mapping[i]];
    for (NavRasterColumn &column : m_cell->GetColumns())
        for (u32 k = 0; k < column.m_count; ++k) {
            i32 &floor = column.m_pixels[k].m_floorIndex;
            if (floor >= 0 && u32(floor) < n) floor = i32(numbers[u32(floor)]);
        }
}

void NavRasterCellScanlinePainter::FloodColour(const PixelRef &start, const GeneratorIntBox &box,
                                               i32 colour) {
    // start gets its colour here because Flood does not offer it to the test. A colour stops where
    // the floor or the tag changes, so one floor can hold several colours.
    const i32 floor = start.m_pixel->m_floorIndex, tag = start.m_pixel->m_navTagIndex;
    start.m_pixel->m_colour = colour;
    Flood(start, box, [floor, tag, colour](NavRasterPixel &q) {
        if (q.m_colour != -1 || q.m_floorIndex != floor || q.m_navTagIndex != tag) return false;
        q.m_colour = colour;
        return true;
    });
}

void NavRasterCellScanlinePainter::PaintColours() {
    Array<i32> *table = m_cell->GetColourToNavTag();
    Array<i32> local;
    // A colour is an index into the table, so without a caller's table a local one still counts
    // them.
    if (!table) table = &local;
    table->Clear();
    const auto paintIn = [&](const GeneratorIntBox &box) {
        for (i32 y = box.minY; y <= box.maxY && !m_failed; ++y)
            for (i32 x = box.minX; x <= box.maxX && !m_failed; ++x) {
                const NavRasterColumn *column = m_cell->GetColumn(x, y);
                for (u32 k = 0; column && k < column->m_count && !m_failed; ++k) {
                    const PixelRef p = Column(x, y, i32(k));
                    if (p.m_pixel->m_colour != -1 || p.m_pixel->m_floorIndex < 0) continue;
                    const i32 colour = i32(table->GetSize());
                    // The entry goes in before the flood, which spreads over this one tag, so the
                    // table gives the right tag for each pixel of the colour.
                    if (!table->PushBack(p.m_pixel->m_navTagIndex)) {
                        m_failed = true;
                        return;
                    }
                    FloodColour(p, box, colour);
                }
            }
    };
    // The cell comes first, so that the ring can copy finished colours from it.
    paintIn(m_cellBox);
    // A ring pixel linked to a cell pixel of its floor and tag carries that pixel's colour, so that
    // a colour does not end at the cell's edge; the others get colours of their own, line by line.
    const GeneratorIntBox &o = m_outputBox, &c = m_cellBox;
    // The lines follow the side directions 0 to 3, so that Inward, the opposite side, takes the
    // same index. They stop short of the corners, so the four corner columns of the output box are
    // in none of them.
    const GeneratorIntBox ring[4] = {{o.maxX, c.minY, o.maxX, c.maxY},
                                     {c.minX, o.maxY, c.maxX, o.maxY},
                                     {o.minX, c.minY, o.minX, c.maxY},
                                     {c.minX, o.minY, c.maxX, o.minY}};
    static constexpr u32 Inward[4] = {2, 3, 0, 1};
    for (u32 side = 0; side < 4; ++side)
        for (i32 y = ring[side].minY; y <= ring[side].maxY; ++y)
            for (i32 x = ring[side].minX; x <= ring[side].maxX; ++x) {
                const NavRasterColumn *column = m_cell->GetColumn(x, y);
                for (u32 k = 0; column && k < column->m_count; ++k) {
                    NavRasterPixel &p = column->m_pixels[k];
                    const PixelRef in = Neighbour(m_outputBox, Column(x, y, i32(k)), Inward[side]);
                    if (in.IsValid() && p.m_floorIndex >= 0 && in.m_pixel->m_floorIndex == p.m_floorIndex &&
                        in.m_pixel->m_navTagIndex == p.m_navTagIndex)
                        p.m_colour = in.m_pixel->m_colour;
                }
            }
    // Each line is flooded within itself, so a new colour neither crosses the cell nor passes from
    // one line to another.
    for (const GeneratorIntBox &line : ring)
        paintIn(line);
}

} // namespace Ostra
