#pragma once

#include "wendralruntime/containers/array.h"
#include "wendralruntime/math/vec2f.h"

namespace Ostra {

class GeneratorSystem;

// A vertex of an input triangle: its position in metres and its integer coordinates (128 per
// pixel).
struct InputVertex {
    Vec3f m_position;
    i32 m_coords[3] = {0, 0, 0};
};
static_assert(sizeof(InputVertex) == 24);

// Every coordinate strictly inside (-p * 2^24, p * 2^24), p the pixel size: below 2^31 once
// quantised.
bool IsPointInCoordinateRange(float pixelSize, const Vec3f &p);
bool IsTriangleInCoordinateRange(float pixelSize, const Vec3f &a, const Vec3f &b, const Vec3f &c);

// The range of quantised x and y that the cell arithmetic tolerates. A vertex pulls in the cells
// its box plus the overlap touches, and each cell's enlarged box reaches one cell and one overlap
// further: an |x| below 2^31 - 1 - 2 * (cell size + overlap) integer units keeps every one of those
// coordinates inside i32 (with the defaults |x| < 3355401.2 m instead of the plain 3355443.2 m).
i64 GetMaxInputCoordinate(const GeneratorSystem &system);
bool IsQuantizedTriangleInRange(const GeneratorSystem &system, const InputVertex *vertices);

// An integer extent (max - min + 1) of 46340 or more on x or y: products of two coordinate
// differences would overflow 32 bits.
bool IsTriangleTooLarge(const InputVertex &a, const InputVertex &b, const InputVertex &c);

// position * (128 / p) rounded half away from zero, in double precision; values beyond the i32
// range are clamped (and then refused by the range test).
void QuantizeInputVertex(InputVertex &vertex, float pixelSize);
void QuantizeInputVertex(InputVertex &vertex, const GeneratorSystem &system);

// Four sub-triangles keeping the winding: (m1, m2, m3), (R, m3, m2), (Q, m2, m1), (P, m1, m3);
// the midpoints' integer coordinates are 0 until quantised.
void SubdivideTriangle(const InputVertex &p, const InputVertex &q, const InputVertex &r, InputVertex *out12);

// Splits a too large triangle until no piece is, appending the pieces' vertices (depth first: the
// last sub-triangle of a split is refined first). Nothing is appended for a triangle that is not
// too large.
bool SplitInputTriangle(const InputVertex &a, const InputVertex &b, const InputVertex &c,
                        const GeneratorSystem &system, Array<InputVertex> &output);

} // namespace Ostra
