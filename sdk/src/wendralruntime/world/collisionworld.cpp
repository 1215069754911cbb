/*
 * Answers whether a straight segment is free of collision by looking only at elements in nearby
 * grid cells. AddElement turns a height field's extent into a cell range, enlarges the grid to
 * hold it and lists the element in each of those cells. CanGo collects the elements between the
 * segment's ends, asks each height field, and lastly asks the external interface. Cell ranges
 * include both ends everywhere. The external interface is a raw pointer that Clear, and so the
 * destructor, still calls, so it must outlive the world or be unset first.
 */
#include "wendralruntime/world/collisionworld.h"

#include "wendralruntime/base/quicksort.h"
#include "wendralruntime/log/log.h"
#include "wendralruntime/world/worldelementlist.h"

#include <cmath>

namespace Ostra {

namespace {
// Whole cell coordinates that an i32 holds, so that later widths stay exact.
constexpr double CellLimit = 1 << 30;

bool ToCell(double v, i32 &cell) {
    // Written as a negated test so that NaN, which fails both comparisons, is refused too. The
    // widest range that passes has 2^31 - 1 cells, which still fits an i32.
    if (!(v > -CellLimit && v < CellLimit)) return false;
    // The cast truncates toward zero, so -0.5 becomes cell 0 and not -1. Element ranges run from
    // floor to ceil, both included, so a point within a field still lands in a cell that lists it.
    cell = i32(v);
    return true;
}
} // namespace

bool CollisionWorld::ComputeCellRange(const HeightField &field, CellBox &range) const {
    const double s = field.GetTileSize();
    const double minX = field.GetOriginX();
    const double minY = field.GetOriginY();
    const double maxX = minX + double(field.GetTileCountX()) * s;
    const double maxY = minY + double(field.GetTileCountY()) * s;
    const double inv = m_invCellSize;
    // A field from x = -50 to 250 takes cells -1 to 3.
    if (!ToCell(std::floor(minX * inv), range.m_minX) || !ToCell(std::floor(minY * inv), range.m_minY) ||
        !ToCell(std::ceil(maxX * inv), range.m_maxX) || !ToCell(std::ceil(maxY * inv), range.m_maxY))
        return false;
    range.UpdateCounts();
    return true;
}

bool CollisionWorld::GrowBox(const CellBox &range) {
    CellBox grown = m_box;
    grown.ExpandByPos(range.m_minX, range.m_minY);
    grown.ExpandByPos(range.m_maxX, range.m_maxY);
    if (!m_box.IsEmpty() && m_box.Contains(grown)) return true;
    // Multiplied as i64, since two i32 counts can overflow an i32 long before the limit is
    // checked. The limit equals a grid of 4096 by 4096 cells.
    const i64 cellCount = i64(grown.m_countX) * grown.m_countY;
    if (cellCount > i64(MaxCellCount)) return false;
    Array<CellList> cells;
    // The new grid is allocated before the old one is touched, so a failure here leaves the world
    // as it was.
    if (!cells.Resize(uptr(cellCount))) return false;
    // Growing changes the row width and the origin, so each list moves to a new index. With x from
    // 0 to 2, cell (2, 1) has index 5; once x starts at -1 it has index 7. CellAt indexes by
    // m_box, so m_box may change only after this copy.
    for (i32 y = m_box.m_minY; !m_box.IsEmpty() && y <= m_box.m_maxY; ++y)
        for (i32 x = m_box.m_minX; x <= m_box.m_maxX; ++x)
            cells[uptr(y - grown.m_minY) * uptr(grown.m_countX) + uptr(x - grown.m_minX)].Assign(
                CellAt(x, y));
    m_cells.ClearAndRelease();
    m_cells.Append(cells.GetData(), cells.GetSize());
    m_box = grown;
    m_cellCount = u32(cellCount);
    return true;
}

bool CollisionWorld::AddElement(ColData *element) {
    if (!element) return false;
    const HeightField *field = element->GetHeightField();
    CellBox range;
    // The grid grows before the interface is told or a list is changed, so a refused element
    // leaves no trace in them. An element without a valid field skips this and is kept in
    // m_elements without cells.
    if (field && field->IsValid() && !(ComputeCellRange(*field, range) && GrowBox(range))) {
        OSTRA_LOG_ERROR(
            "This ColData can not be added to the CollisionWorld: its extent is too large or not finite.");
        return false;
    }
    if (m_external) m_external->OnElementAdded(element);
    if (field && field->IsValid())
        for (i32 y = range.m_minY; y <= range.m_maxY; ++y)
            for (i32 x = range.m_minX; x <= range.m_maxX; ++x) {
                CellList &list = CellAt(x, y);
                bool listed = false;
                for (const Ptr<ColData> &e : list)
                    listed = listed || e.Get() == element;
                if (!listed) list.PushBack(Ptr<ColData>(element));
            }
    if (!IsWorldElementListed(m_elements, element)) PushWorldElement(m_elements, element);
    return true;
}

void CollisionWorld::RemoveElement(ColData *element) {
    if (!element || !IsWorldElementListed(m_elements, element)) return;
    // The lists may hold the last references, and the element is still needed for its field and
    // for the final notification.
    Ptr<ColData> keep(element);
    TakeWorldElement(m_elements, element);
    CellBox range;
    const HeightField *field = element->GetHeightField();
    // The range is worked out again from the field as it is now, so the field must not be replaced
    // or moved between adding and removing the element, or cells would keep listing it.
    if (field && field->IsValid() && ComputeCellRange(*field, range))
        for (i32 y = range.m_minY; y <= range.m_maxY; ++y)
            for (i32 x = range.m_minX; x <= range.m_maxX; ++x) {
                if (!m_box.ContainsPos(x, y)) continue;
                CellList &list = CellAt(x, y);
                for (uptr i = 0; i < list.GetSize(); ++i)
                    if (list[i].Get() == element) {
                        // Filling the gap with the last entry changes the order, which does not
                        // matter because collecting sorts the result.
                        list[i] = list.Back();
                        list.PopBack();
                        break;
                    }
            }
    if (m_external) m_external->OnElementRemoved(element);
}

void CollisionWorld::Clear() {
    for (Ptr<ColData> &element : m_elements) {
        if (m_external) m_external->OnElementRemoved(element.Get());
        // The list is dropped as a whole, so each index is reset here to mark the element as
        // unlisted.
        element->SetCollectionIndex(-1);
    }
    m_elements.ClearAndRelease();
    m_cells.ClearAndRelease();
    m_box.Clear();
    m_cellCount = 0;
}

const CollisionWorld::CellList *CollisionWorld::GetCell(i32 x, i32 y) const {
    if (m_box.IsEmpty() || !m_box.ContainsPos(x, y)) return nullptr;
    return &m_cells[uptr(y - m_box.m_minY) * uptr(m_box.m_countX) + uptr(x - m_box.m_minX)];
}

// Gives the cell of p, or, if p is outside the grid, the cell where the segment first meets the
// grid's rectangle on its way to q. With cells 0 to 3 on both axes, p = (-300, 150) and q = (100,
// 150) meet the left edge at t = 0.75, in cell (0, 1).
bool CollisionWorld::CellOfSegmentEnd(const Vec3f &p, const Vec3f &q, i32 &x, i32 &y) const {
    if (m_box.IsEmpty()) return false;
    const double inv = m_invCellSize;
    if (ToCell(double(p.x) * inv, x) && ToCell(double(p.y) * inv, y) && m_box.ContainsPos(x, y)) return true;
    // Where the segment enters the rectangle of the box's corner cells.
    const double x0 = double(m_box.m_minX) * m_cellSize, x1 = double(m_box.m_maxX) * m_cellSize;
    const double y0 = double(m_box.m_minY) * m_cellSize, y1 = double(m_box.m_maxY) * m_cellSize;
    const double corners[5][2] = {{x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
    // Above the valid range of 0 to 1, so it still means "no edge hit" after the loop.
    double best = 2.0;
    for (u32 s = 0; s < 4; ++s) {
        const double ex = corners[s + 1][0] - corners[s][0], ey = corners[s + 1][1] - corners[s][1];
        const double denom = dx * ey - dy * ex;
        // The segment is parallel to this edge or has no length in x and y; dividing would give no
        // usable t.
        if (denom == 0.0) continue;
        const double wx = corners[s][0] - p.x, wy = corners[s][1] - p.y;
        // t is the position along p to q and u the position along the edge; both must lie in 0 to
        // 1 for a real crossing.
        const double t = (wx * ey - wy * ex) / denom;
        const double u = (wx * dy - wy * dx) / denom;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0 && t < best) best = t;
    }
    if (best > 1.0) return false;
    return ToCell((p.x + best * dx) * inv, x) && ToCell((p.y + best * dy) * inv, y) &&
           m_box.ContainsPos(x, y);
}

// Takes the whole rectangle of cells between the two ends, not just those the segment crosses:
// ends in (0, 0) and (9, 9) visit 100 cells. Results are appended to out.
void CollisionWorld::CollectElementsOnSegment(const Vec3f &p, const Vec3f &q, Array<ColData *> &out) const {
    i32 px, py;
    if (!CellOfSegmentEnd(p, q, px, py)) return;
    i32 qx, qy;
    if (!CellOfSegmentEnd(q, p, qx, qy)) qx = qy = 0;
    // Without a cell for q the rectangle reaches for cell (0, 0), clamped to the box.
    auto clamp = [](i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; };
    const i32 minX = clamp(px < qx ? px : qx, m_box.m_minX, m_box.m_maxX);
    const i32 maxX = clamp(px < qx ? qx : px, m_box.m_minX, m_box.m_maxX);
    const i32 minY = clamp(py < qy ? py : qy, m_box.m_minY, m_box.m_maxY);
    const i32 maxY = clamp(py < qy ? qy : py, m_box.m_minY, m_box.m_maxY);
    const uptr first = out.GetSize();
    for (i32 y = minY; y <= maxY; ++y)
        for (i32 x = minX; x <= maxX; ++x)
            for (const Ptr<ColData> &element : *GetCell(x, y))
                out.PushBack(element.Get());
    // An element spans several cells and so turns up repeatedly; sorting puts its copies side by
    // side for the pass below. Entries that were in out before the call are neither sorted nor
    // compared.
    QuickSort(out.GetData(), first, out.GetSize(), [](ColData *a, ColData *b) { return uptr(a) < uptr(b); });
    uptr kept = first;
    for (uptr i = first; i < out.GetSize(); ++i)
        if (kept == first || out[kept - 1] != out[i]) out[kept++] = out[i];
    out.Resize(kept);
}

// One blocked height field is enough to refuse. A segment that meets no elements is free unless
// the external interface objects.
bool CollisionWorld::CanGo(const Vec3f &p, const Vec3f &q) const {
    Array<ColData *> elements;
    CollectElementsOnSegment(p, q, elements);
    for (ColData *element : elements)
        if (const HeightField *field = element->GetHeightField(); field && !field->IsSegmentFree(p, q))
            return false;
    return m_external ? m_external->CanGo(p, q) : true;
}

} // namespace Ostra
