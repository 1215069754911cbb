#pragma once

#include "wendralruntime/base/types.h"

#include <climits>

namespace Ostra {

// A cell of the navigation grid.
struct CellPos {
    i32 x = 0;
    i32 y = 0;
    bool operator==(const CellPos &) const = default;
};

// Integer coordinates, used inside one cell.
struct CoordPos {
    i32 x = 0;
    i32 y = 0;
    bool operator==(const CoordPos &) const = default;
};

// Integer coordinates from the world origin, for sums that span cells.
struct CoordPos64 {
    i64 x = 0;
    i64 y = 0;
    bool operator==(const CoordPos64 &) const = default;
};

// A cell and a position inside it; it stands for cell x cellSizeInCoord + position, per axis.
struct WorldIntegerPos {
    CellPos m_cellPos;
    CoordPos m_posInCell;
    bool operator==(const WorldIntegerPos &) const = default;
};
// A position that lies in no cell.
inline constexpr WorldIntegerPos InvalidWorldIntegerPos{{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}};

// An inclusive integer box with its per-axis counts (max - min + 1); empty while a count is below 1.
struct Box2i {
    i32 m_minX = INT_MAX;
    i32 m_minY = INT_MAX;
    i32 m_maxX = -INT_MAX;
    i32 m_maxY = -INT_MAX;
    i32 m_countX = -1;
    i32 m_countY = -1;

    Box2i() = default;
    Box2i(i32 minX, i32 minY, i32 maxX, i32 maxY) : m_minX(minX), m_minY(minY), m_maxX(maxX), m_maxY(maxY) {
        UpdateCounts();
    }

    bool IsEmpty() const { return m_countX < 1 || m_countY < 1; }
    void Clear() { *this = Box2i(); }
    void UpdateCounts() {
        m_countX = i32(i64(m_maxX) - m_minX + 1);
        m_countY = i32(i64(m_maxY) - m_minY + 1);
    }
    void ExpandByPos(i32 x, i32 y) {
        m_minX = x < m_minX ? x : m_minX;
        m_minY = y < m_minY ? y : m_minY;
        m_maxX = x > m_maxX ? x : m_maxX;
        m_maxY = y > m_maxY ? y : m_maxY;
        UpdateCounts();
    }
    // The cells both boxes hold, from their bounds alone (out may be a or b); false, out empty, when
    // they share none.
    static bool Intersect(const Box2i &a, const Box2i &b, Box2i &out) {
        out = Box2i(a.m_minX > b.m_minX ? a.m_minX : b.m_minX, a.m_minY > b.m_minY ? a.m_minY : b.m_minY,
                    a.m_maxX < b.m_maxX ? a.m_maxX : b.m_maxX, a.m_maxY < b.m_maxY ? a.m_maxY : b.m_maxY);
        return !out.IsEmpty();
    }
    bool ContainsPos(i32 x, i32 y) const { return x >= m_minX && x <= m_maxX && y >= m_minY && y <= m_maxY; }
    bool Contains(const Box2i &inner) const {
        return inner.m_minX >= m_minX && inner.m_maxX <= m_maxX && inner.m_minY >= m_minY &&
               inner.m_maxY <= m_maxY && inner.m_minX <= inner.m_maxX && inner.m_minY <= inner.m_maxY;
    }
};
static_assert(sizeof(Box2i) == 24);

using CellBox = Box2i;

} // namespace Ostra
