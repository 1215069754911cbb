#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/integerpos.h"
#include "wendralruntime/world/coldata.h"

namespace Ostra {

// The game's own collision, told of every element and asked last in a can-go test.
class ICollisionInterface {
public:
    virtual ~ICollisionInterface() = default;
    virtual void OnElementAdded(ColData *element) = 0;
    virtual void OnElementRemoved(ColData *element) = 0;
    virtual bool CanGo(const Vec3f &from, const Vec3f &to) = 0;
};

// A coarse grid of 100-unit cells listing the collision elements over each, so that a segment is
// tested only against the elements near it. Its box only grows, up to MaxCellCount cells.
class CollisionWorld : public RefCountImpl {
public:
    using CellList = Array<Ptr<ColData>>;
    static constexpr u32 MaxCellCount = 1u << 24;

    CollisionWorld() = default;
    ~CollisionWorld() override { Clear(); }
    CollisionWorld(const CollisionWorld &) = delete;
    CollisionWorld &operator=(const CollisionWorld &) = delete;

    // False (reported) for an element whose field has a non-finite extent or would stretch the
    // grid past MaxCellCount cells; it is then not added.
    bool AddElement(ColData *element);
    // An element that is not listed changes nothing.
    void RemoveElement(ColData *element);
    virtual void Clear();
    // Each element over the cells between the segment's ends, once, sorted by address.
    void CollectElementsOnSegment(const Vec3f &p, const Vec3f &q, Array<ColData *> &out) const;
    bool CanGo(const Vec3f &p, const Vec3f &q) const;

    void SetCollisionInterface(ICollisionInterface *external) { m_external = external; }
    u32 GetElementCount() const { return u32(m_elements.GetSize()); }
    ColData *GetElement(u32 i) const { return m_elements[i].Get(); }
    const CellBox &GetCellBox() const { return m_box; }
    i32 GetWidth() const { return m_box.m_countX; }
    i32 GetHeight() const { return m_box.m_countY; }
    // The list of a cell inside the box, else null.
    const CellList *GetCell(i32 x, i32 y) const;

private:
    bool ComputeCellRange(const HeightField &field, CellBox &range) const;
    bool GrowBox(const CellBox &range);
    bool CellOfSegmentEnd(const Vec3f &p, const Vec3f &q, i32 &x, i32 &y) const;
    CellList &CellAt(i32 x, i32 y) {
        return m_cells[uptr(y - m_box.m_minY) * uptr(m_box.m_countX) + uptr(x - m_box.m_minX)];
    }

    Array<Ptr<ColData>> m_elements;
    ICollisionInterface *m_external = nullptr;
    CellBox m_box; // width and height are its counts, -1 while empty
    float m_cellSize = 100.0f;
    float m_invCellSize = 0.01f;
    Array<CellList> m_cells;
    u32 m_cellCount = 0;
};

} // namespace Ostra
