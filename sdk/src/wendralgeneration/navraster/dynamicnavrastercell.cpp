/*
 * Converts a cell's rasterised spans into a compact raster of walkable pixels linked to their four
 * side neighbours. GenerateNavRaster runs Build and then the painter. Build works on temporary
 * columns: it fills missing NavTags, links neighbours, drops one-sided links, computes distances
 * to holes and walls, cuts the pixels inside the margins and copies the linked rest to the output.
 * Each stage reads what the previous ones left in the shared working pixels, so their order
 * matters.
 */
#include "wendralgeneration/navraster/dynamicnavrastercell.h"

#include "wendralgeneration/common/generatorsystem.h"
#include "wendralgeneration/raster/rastercell.h"
#include "wendralruntime/base/timer.h"
#include "wendralruntime/log/log.h"

#include <cfloat>
#include <cstdint>

namespace Ostra {

namespace {
// Directions 0 to 3 are the sides +X, +Y, -X, -Y, so the opposite of side d is (d + 2) % 4.
// Diagonal q, from 4 to 7, lies between sides q - 4 and (q + 1) % 4: diagonal 5 is (-1, +1),
// between +Y and -X. The index arithmetic in the stages below depends on this order.
constexpr i32 StepX[8] = {1, 0, -1, 0, 1, -1, -1, 1};
constexpr i32 StepY[8] = {0, 1, 0, -1, 1, 1, -1, -1};

float MinF(float a, float b) {
    return a < b ? a : b;
}
float MaxF(float a, float b) {
    return a > b ? a : b;
}
// A neighbour's distance one step further; FLT_MAX stays FLT_MAX, as FLT_MAX + 1 rounds to it.
float StepFrom(float d) {
    return d + 1.0f;
}

// Adds the lifetime of the object to the accumulator, so a stage is timed on whichever return it
// leaves by and repeated runs add up. A null accumulator turns the timing off.
class ElapsedMs {
public:
    explicit ElapsedMs(float *accumulator)
        : m_accumulator(accumulator), m_start(accumulator ? Timer::GetTicks() : 0) {}
    ~ElapsedMs() {
        if (m_accumulator) *m_accumulator += float(double(Timer::GetTicks() - m_start) / 1000.0);
    }

private:
    float *m_accumulator;
    u64 m_start;
};
} // namespace

DynamicNavRasterCell::DynamicNavRasterCell(const GeneratorSystem &system, const RasterCell &rasterCell,
                                           const GeneratorCellDescriptor &descriptor,
                                           Array<i32> *colourToNavTag)
    : m_system(system), m_rasterCell(rasterCell), m_descriptor(descriptor),
      m_workBox(rasterCell.GetColumnBox()), m_workWidth(rasterCell.GetWidth()),
      m_workHeight(rasterCell.GetHeight()), m_colourToNavTag(colourToNavTag), m_painter(*this),
      m_hasSeveralNavTags(rasterCell.HasSeveralNavTags()) {
    const GeneratorIntBox &c = descriptor.cellPixelBox;
    // One pixel more than the cell on every side: a cell of pixels 0 to 63 gives an output box of
    // -1 to 64, which is 66 wide.
    m_outputBox = {c.minX - 1, c.minY - 1, c.maxX + 1, c.maxY + 1};
    m_width = c.maxX - c.minX + 3;
    m_height = c.maxY - c.minY + 3;
    if (m_width < 0) m_width = 0;
    if (m_height < 0) m_height = 0;
}

// The columns hold pointers into the pixel buffers, so each column array is dropped together with
// its buffer.
void DynamicNavRasterCell::Release() {
    m_columns.ClearAndRelease();
    m_pixelBuffer.Release();
    m_work.ClearAndRelease();
    m_workBuffer.Release();
    m_painter.Release();
}

inline DynamicNavRasterCell::Neighbourhood DynamicNavRasterCell::NeighbourhoodOf(i32 x, i32 y) const {
    Neighbourhood n;
    // The pointer steps must list the neighbours in the order of StepX and StepY, as the slower
    // path for the box's ring does. On that ring a column may be null, which Connect reports as
    // outside.
    if (x > m_workBox.minX && x < m_workBox.maxX && y > m_workBox.minY && y < m_workBox.maxY) {
        // Inside the working box's ring every neighbour exists: steps along the row-major columns.
        WorkColumn *c = &WorkAt(x, y);
        const iptr w = m_workWidth;
        n.columns[0] = c + 1;
        n.columns[1] = c + w;
        n.columns[2] = c - 1;
        n.columns[3] = c - w;
        n.columns[4] = c + w + 1;
        n.columns[5] = c + w - 1;
        n.columns[6] = c - w - 1;
        n.columns[7] = c - w + 1;
        return n;
    }
    for (u32 d = 0; d < 8; ++d)
        n.columns[d] = Work(x + StepX[d], y + StepY[d]);
    return n;
}

bool DynamicNavRasterCell::GenerateNavRaster() {
    // An empty source raster is a success: neither the stages nor the painter run.
    if (m_rasterCell.IsEmpty()) return true;
    if (!Build()) return false;
    m_painter.SetTimer(m_paintingTimer);
    return m_painter.Paint();
}

bool DynamicNavRasterCell::Build() {
    ElapsedMs timing(m_navRasterTimer);
    Release();
    const GeneratorParameters &parameters = m_system.GetParameters();
    m_stepMax = parameters.m_stepMax;
    m_climbMax = parameters.m_advanced.m_climbMax;
    m_entityHeight = parameters.m_entityHeight;
    // Tags are completed before linking, because an untagged pixel neither gets links nor serves
    // as a link's target.
    bool ok = InitWorkingColumns() && FillUntaggedPixels();
    if (ok) {
        ConnectNeighbours();
        RemoveAsymmetricLinks();
        if (m_system.GetParameters().m_advanced.m_navRasterDistanceMapMetric == 0)
            ComputeDistanceMap<false>();
        else
            ComputeDistanceMap<true>();
        Erode();
        ok = CompactToOutput();
    }
    // The output holds its own copies by now, so the working memory goes on success and failure
    // alike.
    m_work.ClearAndRelease();
    m_workBuffer.Release();
    if (!ok) {
        OSTRA_LOG_ERROR("Not enough memory for the navigation raster of cell %d ; %d", m_descriptor.cellX,
                        m_descriptor.cellY);
        m_columns.ClearAndRelease();
        m_pixelBuffer.Release();
        m_isEmpty = true;
    }
    return ok;
}

bool DynamicNavRasterCell::InitWorkingColumns() {
    m_largestWorkColumn = 0;
    const uptr count = uptr(m_workWidth) * uptr(m_workHeight);
    if (!m_work.Resize(count)) return false;
    for (uptr p = 0; p < count; ++p) {
        const RasterCell::PixelList<float> &spans = m_rasterCell.GetAltitudes(u32(p));
        const RasterCell::PixelList<i32> &tags = m_rasterCell.GetNavTagIndices(u32(p));
        // Spans come as bottom and top pairs. The walkable altitude is a span's top and the
        // ceiling is the next span's bottom: values {0, 1, 4, 5} give a pixel at 1 with ceiling 4
        // and a pixel at 5 with ceiling FLT_MAX.
        const u32 n = spans.m_count / 2;
        m_work[p] = {0, 0, nullptr};
        if (n == 0) continue;
        NavRasterWorkPixel *pixels = m_workBuffer.AllocArray<NavRasterWorkPixel>(n);
        if (!pixels) return false;
        for (u32 k = 0; k < n; ++k) {
            NavRasterWorkPixel &w = pixels[k];
            w.m_altitude = spans.m_values[2 * k + 1];
            w.m_ceiling = 2 * (k + 1) < spans.m_count ? spans.m_values[2 * (k + 1)] : FLT_MAX;
            w.m_holeDistance = FLT_MAX;
            w.m_index = i32(k);
            // A tag list shorter than the span list leaves the remaining pixels untagged.
            w.m_navTagIndex = k < tags.m_count ? tags.m_values[k] : -1;
            for (u32 d = 0; d < 4; ++d) {
                w.m_borderFlags[d] = 0;
                w.m_links[d] = NavRasterLink();
            }
        }
        m_work[p] = {n, 0, pixels};
        if (n > m_largestWorkColumn) m_largestWorkColumn = n;
    }
    return true;
}

inline DynamicNavRasterCell::Scan DynamicNavRasterCell::ScanNeighbourColumn(float b, float c,
                                                                            const WorkColumn &neighbour,
                                                                            bool taggedOnly, float tolerance,
                                                                            float entityHeight) const {
    // Returns the first fitting pixel from the start of the column; if none fits, the status of
    // the last one rejected stays. Take b = 1, c = 4, a tolerance of 0.5, an entity height of 2
    // and open sky over the neighbour: a neighbour at 1.3 has 2.7 of shared clearance and
    // connects, one at 1.8 is a wall, and one at 0 is a hole.
    Scan scan{{-1, NavRasterLink_Hole, 0}, nullptr};
    for (u32 j = 0; j < neighbour.m_count; ++j) {
        const NavRasterWorkPixel &q = neighbour.m_pixels[j];
        const float a = q.m_altitude, e = q.m_ceiling;
        // Too little shared height counts as a wall even when the neighbour is lower.
        if (!(MinF(c, e) - MaxF(a, b) > entityHeight) || a - b >= tolerance) {
            scan.m_link.m_status = NavRasterLink_Wall;
        } else if (a - b > -tolerance) {
            // An untagged pixel within reach acts as an obstacle: a wall when it is at least 0.01
            // higher, otherwise a hole. The scan goes on, as a later pixel may still connect.
            if (taggedOnly && q.m_navTagIndex == -1) {
                scan.m_link.m_status = a - b >= 0.01f ? NavRasterLink_Wall : NavRasterLink_Hole;
                continue;
            }
            return {{i32(j), NavRasterLink_Connected, 0}, &q};
        } else {
            scan.m_link.m_status = NavRasterLink_Hole;
        }
    }
    return scan;
}

// The link from the pixel of altitude b and ceiling c towards direction.
inline DynamicNavRasterCell::Scan DynamicNavRasterCell::Connect(const Neighbourhood &around, float b, float c,
                                                                u32 direction, bool taggedOnly) const {
    const WorkColumn *neighbour = around.columns[direction];
    if (!neighbour) return {{-1, NavRasterLink_Outside, 0}, nullptr};
    if (neighbour->m_count == 0) return {{-1, NavRasterLink_Hole, 0}, nullptr};
    Scan scan = ScanNeighbourColumn(b, c, *neighbour, taggedOnly, m_stepMax, m_entityHeight);
    // The larger climb is tried only after the normal step found nothing, so a pixel within step
    // reach is preferred. The second scan's status replaces the first one's, even when it fails
    // too. A climb of 0 disables it.
    if (!scan.m_pixel && m_climbMax != 0.0f)
        scan = ScanNeighbourColumn(b, c, *neighbour, taggedOnly, m_climbMax, m_entityHeight);
    return scan;
}

// Gives an untagged pixel a tag only when it is surrounded: all eight directions must connect,
// opposite neighbours must be level within the tolerance, and at least one opposite pair must be
// tagged on both ends. Otherwise the result is -1.
i32 DynamicNavRasterCell::TagFromNeighbours(i32 x, i32 y, u32 k) const {
    const NavRasterWorkPixel *found[8] = {};
    const Neighbourhood around = NeighbourhoodOf(x, y);
    const float b = Work(x, y)->m_pixels[k].m_altitude, c = Work(x, y)->m_pixels[k].m_ceiling;
    bool any = false;
    for (u32 d = 0; d < 8; ++d) {
        // A diagonal is not tried when neither of its two sides connected. It then stays null, and
        // the pair test below rejects the pixel.
        if (d >= 4 && !found[d - 4] && !found[(d - 3) % 4]) continue;
        // Untagged neighbours are accepted here, so a gap wider than one pixel can still count as
        // surrounded.
        found[d] = Connect(around, b, c, d, false).m_pixel;
        any = any || found[d];
    }
    if (!any) return -1;
    static constexpr u32 Pairs[4][2] = {{1, 3}, {0, 2}, {4, 6}, {5, 7}};
    bool taggedPair = false;
    const GeneratorParameters &parameters = m_system.GetParameters();
    const float tolerance = MaxF(parameters.m_stepMax, parameters.m_advanced.m_climbMax);
    for (const auto &pair : Pairs) {
        const NavRasterWorkPixel *a = found[pair[0]], *b = found[pair[1]];
        if (!a || !b) return -1;
        const float diff = a->m_altitude - b->m_altitude;
        if (diff > tolerance || -diff > tolerance) return -1;
        if (a->m_navTagIndex != -1 && b->m_navTagIndex != -1) taggedPair = true;
    }
    if (!taggedPair) return -1;
    const float altitude = Work(x, y)->m_pixels[k].m_altitude;
    i32 best = -1;
    float bestGap = FLT_MAX;
    for (const NavRasterWorkPixel *n : found) {
        if (!n || n->m_navTagIndex == -1) continue;
        const float gap = n->m_altitude > altitude ? n->m_altitude - altitude : altitude - n->m_altitude;
        // The tag comes from the neighbour closest in altitude, the first one on ties. For a pixel
        // at 1.0 with tag 3 at 1.2 and tag 5 at 0.9, the gaps are 0.2 and 0.1, so tag 5 is taken.
        if (best == -1 || gap < bestGap) {
            best = n->m_navTagIndex;
            bestGap = gap;
        }
    }
    return best;
}

bool DynamicNavRasterCell::FillUntaggedPixels() {
    // Decided over the whole box first and assigned after, so that a filled pixel never serves as
    // a tagged neighbour in the same pass.
    struct Pending {
        NavRasterWorkPixel *pixel;
        i32 tag;
    };
    Array<Pending> pending;
    // Pixels on the edge of the working box are visited but never filled, since at least one of
    // their neighbours lies outside.
    for (i32 y = m_workBox.minY; y <= m_workBox.maxY; ++y)
        for (i32 x = m_workBox.minX; x <= m_workBox.maxX; ++x) {
            WorkColumn &column = WorkAt(x, y);
            for (u32 k = 0; k < column.m_count; ++k) {
                if (column.m_pixels[k].m_navTagIndex != -1) continue;
                const i32 tag = TagFromNeighbours(x, y, k);
                if (tag != -1 && !pending.PushBack({&column.m_pixels[k], tag})) return false;
            }
        }
    for (const Pending &p : pending)
        p.pixel->m_navTagIndex = p.tag;
    return true;
}

// Each link stores the position of the reached pixel in the neighbour's column and, when there is
// none, the status that tells why. The later stages tell walls from holes by that status.
void DynamicNavRasterCell::ConnectNeighbours() {
    for (i32 y = m_workBox.minY; y <= m_workBox.maxY; ++y)
        for (i32 x = m_workBox.minX; x <= m_workBox.maxX; ++x) {
            WorkColumn &column = WorkAt(x, y);
            if (column.m_count == 0) continue;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            for (u32 k = 0; k < column.m_count; ++k) {
                NavRasterWorkPixel &p = column.m_pixels[k];
                if (p.m_navTagIndex == -1) continue;
                const float c = p.m_ceiling;
                p.m_links[0] = Connect(around, p.m_altitude, c, 0, true).m_link;
                p.m_links[1] = Connect(around, p.m_altitude, c, 1, true).m_link;
                p.m_links[2] = Connect(around, p.m_altitude, c, 2, true).m_link;
                p.m_links[3] = Connect(around, p.m_altitude, c, 3, true).m_link;
            }
        }
}

inline NavRasterWorkPixel *DynamicNavRasterCell::Linked(i32 x, i32 y, const NavRasterWorkPixel &p,
                                                        u32 side) const {
    const i32 index = p.m_links[side].m_index;
    if (index < 0) return nullptr;
    WorkColumn *column = Work(x + StepX[side], y + StepY[side]);
    return column && u32(index) < column->m_count ? &column->m_pixels[index] : nullptr;
}

// Keeps a link only when the other pixel links back to this one. The later stages edit both ends
// of a link and count on this. Only one-sided links are removed, so editing in place cannot break
// a mutual link further along the sweep.
void DynamicNavRasterCell::RemoveAsymmetricLinks() {
    for (i32 y = m_workBox.minY; y <= m_workBox.maxY; ++y)
        for (i32 x = m_workBox.minX; x <= m_workBox.maxX; ++x) {
            WorkColumn &column = WorkAt(x, y);
            if (column.m_count == 0) continue;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            for (u32 k = 0; k < column.m_count; ++k) {
                NavRasterWorkPixel &p = column.m_pixels[k];
                for (u32 d = 0; d < 4; ++d) {
                    const NavRasterWorkPixel *n = around.Linked(p, d);
                    if (!n) {
                        // The status from the scan is kept here; only the index is reset.
                        p.m_links[d].m_index = -1;
                        continue;
                    }
                    if (n->m_links[(d + 2) % 4].m_index == i32(k)) continue;
                    p.m_links[d].m_index = -1;
                    // A cut link needs a new status, because it still says connected: the
                    // neighbour is a wall when at least 0.01 higher, and a hole when level or
                    // lower.
                    p.m_links[d].m_status =
                        n->m_altitude - p.m_altitude >= 0.01f ? NavRasterLink_Wall : NavRasterLink_Hole;
                }
            }
        }
}

// Distance 0 beside a hole or a wall, through a side or a corner; the diagonals found are kept
// for the passes. Links and statuses are final here, and nothing reads a neighbour's distances.
inline void DynamicNavRasterCell::SeedPixel(const Neighbourhood &around, NavRasterWorkPixel &p) {
    p.m_holeDistance = FLT_MAX;
    p.m_wallDistance = FLT_MAX;
    // Wall and hole distances are seeded separately, since Erode compares each with its own
    // margin.
    for (const NavRasterLink &link : p.m_links) {
        if (link.m_status == NavRasterLink_Hole) p.m_holeDistance = 0.0f;
        if (link.m_status == NavRasterLink_Wall) p.m_wallDistance = 0.0f;
    }
    // Unrolled: each diagonal's sides are constants.
    const auto diagonal = [&](u32 q) {
        const NavRasterWorkPixel *n = around.Diagonal(p, q);
        // The diagonal pixel's position in its column is kept as 16 bits. A larger position is
        // stored as DiagonalFar, which makes the passes look the pixel up again.
        const i32 at = n ? i32(n - around.columns[q]->m_pixels) : -1;
        p.m_links[q - 4].m_diagonal = at <= INT16_MAX ? i16(at) : DiagonalFar;
        if (n) return;
        const u32 s1 = q - 4, s2 = (q + 1) % 4;
        const NavRasterWorkPixel *n1 = around.Kept(p, s1), *n2 = around.Kept(p, s2);
        const i16 status1 = n1 ? n1->m_links[(q + 3) % 4].m_status : i16(-1);
        const i16 status2 = n2 ? n2->m_links[(q + 2) % 4].m_status : i16(-1);
        if (status1 == NavRasterLink_Hole || status2 == NavRasterLink_Hole) p.m_holeDistance = 0.0f;
        if (status1 == NavRasterLink_Wall || status2 == NavRasterLink_Wall) p.m_wallDistance = 0.0f;
    };
    diagonal(4);
    diagonal(5);
    diagonal(6);
    diagonal(7);
}

inline NavRasterWorkPixel *DynamicNavRasterCell::Neighbourhood::Diagonal(const NavRasterWorkPixel &p,
                                                                         u32 q) const {
    // A diagonal is reached by two side links. For diagonal 5, that is the +Y neighbour and then
    // its -X link.
    const u32 sx = (q == 4 || q == 7) ? 0 : 2, sy = (q == 4 || q == 5) ? 1 : 3;
    const auto via = [&](const NavRasterWorkPixel &n, u32 side) {
        const i32 index = n.m_links[side].m_index;
        return index >= 0 ? &columns[q]->m_pixels[index] : nullptr;
    };
    // The Y side decides whenever it is linked, even if its own link onwards is missing; the X
    // side is tried only without a Y link.
    if (const NavRasterWorkPixel *ny = Kept(p, sy)) return via(*ny, sx);
    if (const NavRasterWorkPixel *nx = Kept(p, sx)) return via(*nx, sy);
    return nullptr;
}

// Computes distances in pixels along links in two sweeps, one from each corner of the box. With
// four neighbours a diagonal move costs 2, with eight it costs 1. For five linked pixels in a row
// with a hole beside both ends, the forward sweep gives 0, 1, 2, 3, 0 and the backward sweep
// lowers the fourth to 1.
template <bool EightNeighbours> void DynamicNavRasterCell::ComputeDistanceMap() {
    const auto relax = [](const Neighbourhood &around, NavRasterWorkPixel &p, u32 direction) {
        const NavRasterWorkPixel *n;
        if (direction < 4) {
            n = around.Kept(p, direction);
        } else {
            // Reads the position stored by SeedPixel, which must therefore have run on this pixel
            // first. Other negative values than DiagonalFar mean no diagonal neighbour.
            const i16 at = p.m_links[direction - 4].m_diagonal;
            n = at >= 0             ? &around.columns[direction]->m_pixels[at]
                : at == DiagonalFar ? around.Diagonal(p, direction)
                                    : nullptr;
        }
        if (!n) return;
        p.m_wallDistance = MinF(p.m_wallDistance, StepFrom(n->m_wallDistance));
        p.m_holeDistance = MinF(p.m_holeDistance, StepFrom(n->m_holeDistance));
    };
    // The neighbours already swept: -X, -Y and their diagonals forward, +X, +Y and theirs backward.
    // Unrolled, so that each direction's links are constants.
    const auto forward = [&](const Neighbourhood &around, NavRasterWorkPixel &p) {
        // These directions match a sweep of rising x within rising y. In another order the pass
        // would read distances that have not been seeded yet.
        relax(around, p, 2);
        if (EightNeighbours) relax(around, p, 6);
        relax(around, p, 3);
        if (EightNeighbours) relax(around, p, 7);
    };
    const auto backward = [&](const Neighbourhood &around, NavRasterWorkPixel &p) {
        relax(around, p, 0);
        if (EightNeighbours) relax(around, p, 4);
        relax(around, p, 1);
        if (EightNeighbours) relax(around, p, 5);
    };
    for (i32 y = m_workBox.minY; y <= m_workBox.maxY; ++y)
        for (i32 x = m_workBox.minX; x <= m_workBox.maxX; ++x) {
            WorkColumn &column = WorkAt(x, y);
            if (column.m_count == 0) continue;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            // Seeded on the way: the forward pass reads only pixels already swept.
            for (u32 k = 0; k < column.m_count; ++k) {
                SeedPixel(around, column.m_pixels[k]);
                forward(around, column.m_pixels[k]);
            }
        }
    // Runs the rows and columns in exact reverse, so that +X, +Y and their diagonals are already
    // final when read.
    for (i32 y = m_workBox.maxY; y >= m_workBox.minY; --y)
        for (i32 x = m_workBox.maxX; x >= m_workBox.minX; --x) {
            WorkColumn &column = WorkAt(x, y);
            if (column.m_count == 0) continue;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            for (u32 k = 0; k < column.m_count; ++k)
                backward(around, column.m_pixels[k]);
        }
}

// Disconnects the pixels closer to a wall or a hole than the margins. The distances are complete
// and no longer change, so cutting links here does not affect which other pixels are cut.
void DynamicNavRasterCell::Erode() {
    const GeneratorParameters &parameters = m_system.GetParameters();
    const float rw = float(parameters.m_borderMarginInPixel), rh = float(parameters.m_erosionMarginInPixel);
    for (i32 y = m_workBox.minY; y <= m_workBox.maxY; ++y)
        for (i32 x = m_workBox.minX; x <= m_workBox.maxX; ++x) {
            WorkColumn &column = WorkAt(x, y);
            if (column.m_count == 0) continue;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            for (u32 k = 0; k < column.m_count; ++k) {
                NavRasterWorkPixel &p = column.m_pixels[k];
                // Bit 2 stands for the wall margin and bit 1 for the hole margin, so 3 means both.
                // The comparison is strict: a margin of 2 cuts distances 0 and 1 and keeps 2, and
                // a margin of 0 cuts nothing.
                const u8 f = u8((rw > p.m_wallDistance ? 2 : 0) + (rh > p.m_holeDistance ? 1 : 0));
                if (f == 0) continue;
                for (u32 d = 0; d < 4; ++d) {
                    // The neighbour has to be fetched before the index that leads to it is
                    // cleared.
                    NavRasterWorkPixel *n = around.Kept(p, d);
                    p.m_links[d].m_index = -1;
                    if (!n) continue;
                    // The neighbour records on its facing side why the link was lost, then drops
                    // its own end, which keeps the links mutual.
                    n->m_borderFlags[(d + 2) % 4] |= f;
                    n->m_links[(d + 2) % 4].m_index = -1;
                }
            }
        }
}

// Numbers the surviving pixels over the whole output box first and copies them after. A single
// pass would not work, because the +X and +Y neighbours would not have their final numbers when a
// pixel is written.
bool DynamicNavRasterCell::CompactToOutput() {
    m_isEmpty = true;
    const uptr count = uptr(m_width) * uptr(m_height);
    if (!m_columns.Resize(count)) return false;
    for (NavRasterColumn &column : m_columns)
        column = {};
    // A pixel without links is dropped, whether it was eroded or isolated from the start.
    const auto keeps = [](const NavRasterWorkPixel &p) {
        return p.m_links[0].m_index >= 0 || p.m_links[1].m_index >= 0 || p.m_links[2].m_index >= 0 ||
               p.m_links[3].m_index >= 0;
    };
    for (i32 y = m_outputBox.minY; y <= m_outputBox.maxY; ++y)
        for (i32 x = m_outputBox.minX; x <= m_outputBox.maxX; ++x) {
            WorkColumn *column = Work(x, y);
            if (!column) continue;
            i32 next = 0;
            for (u32 k = 0; k < column->m_count; ++k) {
                NavRasterWorkPixel &p = column->m_pixels[k];
                // Renumbers without gaps: if the middle one of three pixels has no links, the
                // numbers become 0, -1, 1.
                p.m_index = keeps(p) ? next++ : -1;
            }
            column->m_kept = u32(next);
            if (next == 0) continue;
            m_isEmpty = false;
        }
    NavRasterColumn *out = m_columns.GetData();
    // The output pointer advances in the loop header, so it stays in step with x and y when a
    // column is skipped. Skipped columns keep the empty value set above.
    for (i32 y = m_outputBox.minY; y <= m_outputBox.maxY; ++y)
        for (i32 x = m_outputBox.minX; x <= m_outputBox.maxX; ++x, ++out) {
            const WorkColumn *column = Work(x, y);
            if (!column || column->m_kept == 0) continue;
            const u32 kept = column->m_kept;
            const Neighbourhood around = NeighbourhoodOf(x, y);
            NavRasterPixel *pixels = m_pixelBuffer.AllocArray<NavRasterPixel>(kept);
            if (!pixels) return false;
            u32 at = 0;
            for (u32 k = 0; k < column->m_count; ++k) {
                const NavRasterWorkPixel &p = column->m_pixels[k];
                if (p.m_index < 0) continue;
#ifdef WENDRAL_DEV
                // Development check of link symmetry; it stops after the pixel's first linked
                // side.
                for (u32 d = 0; d < 4; ++d) {
                    const NavRasterWorkPixel *n = around.Kept(p, d);
                    if (!n) continue;
                    if (n->m_links[(d + 2) % 4].m_index != i32(k))
                        OSTRA_LOG_ERROR("Connection is not symmetric");
                    break;
                }
#endif
                NavRasterPixel &o = pixels[at++];
                o = NavRasterPixel();
                o.m_altitude = p.m_altitude;
                o.m_navTagIndex = p.m_navTagIndex;
                for (u32 d = 0; d < 4; ++d) {
                    o.m_borderFlags[d] = p.m_borderFlags[d];
                    const NavRasterWorkPixel *n = around.Kept(p, d);
                    // The link is translated from the position in the working column to the
                    // neighbour's new number. Links are mutual, so a linked neighbour has a link
                    // itself and was not dropped.
                    o.m_neighbours[d] = n ? n->m_index : -1;
                }
            }
            *out = {kept, pixels};
        }
    return true;
}

} // namespace Ostra
