/*
 * Steps through an inner box row by row, advancing its position, inner index and outer index
 * together by additions alone. An inner index of -1 marks the end, and the constructor's early
 * returns leave it there.
 */
#include "wendralruntime/math/box2iiterator.h"

#include "wendralruntime/log/log.h"

namespace Ostra {

Box2iRowMajorIterator::Box2iRowMajorIterator(const Box2i *outer, const Box2i *inner) {
    if (!outer || !inner || outer->IsEmpty() || inner->IsEmpty()) return;
    if (!outer->Contains(*inner)) {
        OSTRA_LOG_ERROR(
            "Error in boxes provided for Box2iRowMajorIterator. the innerBox must be fully included "
            "in the outerBox");
        return;
    }
    m_outer = *outer;
    m_inner = *inner;
    m_x = inner->m_minX;
    m_y = inner->m_minY;
    m_innerIdx = 0;
    m_outerIdx = (inner->m_minY - outer->m_minY) * outer->m_countX + (inner->m_minX - outer->m_minX);
}

void Box2iRowMajorIterator::Next() {
    if (IsFinished()) return;
    ++m_innerIdx;
    if (m_x < m_inner.m_maxX) {
        ++m_x;
        ++m_outerIdx;
    } else if (m_y < m_inner.m_maxY) {
        m_x = m_inner.m_minX;
        ++m_y;
        // Moves from a row's last cell to the next row's first: outer width 10 and inner width 3
        // add 8.
        m_outerIdx += m_outer.m_countX - m_inner.m_countX + 1;
    } else {
        m_innerIdx = -1;
        m_outerIdx = -1;
    }
}

} // namespace Ostra
