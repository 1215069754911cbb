#pragma once

#include "wendralruntime/math/integerpos.h"

namespace Ostra {

// Walks the cells of an inner box row by row, giving each cell's index in an array laid out
// row-major over an outer box and its index in the inner box.
class Box2iRowMajorIterator {
public:
    // A missing or empty box gives no step. An inner box not inside the outer one is logged and
    // walked nowhere: its outer indices would fall outside the outer array.
    Box2iRowMajorIterator(const Box2i *outer, const Box2i *inner);

    bool IsFinished() const { return m_innerIdx < 0; }
    void Next();
    i32 GetX() const { return m_x; }
    i32 GetY() const { return m_y; }
    i32 GetInnerIdx() const { return m_innerIdx; }
    i32 GetOuterIdx() const { return m_outerIdx; }

private:
    Box2i m_outer;
    Box2i m_inner;
    i32 m_x = 0;
    i32 m_y = 0;
    i32 m_innerIdx = -1;
    i32 m_outerIdx = -1;
};

} // namespace Ostra
