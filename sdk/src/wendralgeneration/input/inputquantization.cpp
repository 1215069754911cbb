/*
 * Turns input positions into integer coordinates and cuts up triangles whose extent would overflow
 * 32-bit products. The float range test is for raw positions; quantising clamps what still lies
 * outside, and IsQuantizedTriangleInRange applies the tighter bound that cell arithmetic needs.
 * Splitting works on the float positions and quantises each piece anew, so IsTriangleTooLarge must
 * be given vertices that are already quantised.
 */
#include "wendralgeneration/input/inputquantization.h"

#include "wendralgeneration/common/generatorsystem.h"

namespace Ostra {

namespace {
constexpr float CoordinateRangeInPixels = 16777216.0f; // 2^24
constexpr i64 MaxExtent = 46340;                       // the truncated square root of 2^31

bool InRange(float limit, float v) {
    // Both comparisons are false for NaN, so a NaN coordinate counts as out of range.
    return -limit < v && v < limit;
}

Vec3f Midpoint(const Vec3f &a, const Vec3f &b) {
    // Swapping a and b gives the same sum, so two triangles that split a shared edge get the same
    // midpoint whichever way each runs along it.
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

InputVertex MidVertex(const InputVertex &a, const InputVertex &b) {
    InputVertex m;
    m.m_position = Midpoint(a.m_position, b.m_position);
    return m;
}

i64 Magnitude(i32 v) {
    // Negating in 64 bits matters for -2147483648, a value clamping can produce, whose magnitude
    // does not fit in i32.
    return v < 0 ? -i64(v) : i64(v);
}
} // namespace

bool IsPointInCoordinateRange(float pixelSize, const Vec3f &p) {
    const float limit = pixelSize * CoordinateRangeInPixels;
    return InRange(limit, p.x) && InRange(limit, p.y) && InRange(limit, p.z);
}

bool IsTriangleInCoordinateRange(float pixelSize, const Vec3f &a, const Vec3f &b, const Vec3f &c) {
    return IsPointInCoordinateRange(pixelSize, a) && IsPointInCoordinateRange(pixelSize, b) &&
           IsPointInCoordinateRange(pixelSize, c);
}

i64 GetMaxInputCoordinate(const GeneratorSystem &system) {
    const GeneratorPixelMetrics &m = system.GetPixelMetrics();
    return i64(0x7FFFFFFF) - 2 * (i64(m.m_cellSizeInCoord) + i64(m.m_overlapInCoord));
}

bool IsQuantizedTriangleInRange(const GeneratorSystem &system, const InputVertex *vertices) {
    const i64 bound = GetMaxInputCoordinate(system);
    for (u32 i = 0; i < 3; ++i)
        if (Magnitude(vertices[i].m_coords[0]) >= bound || Magnitude(vertices[i].m_coords[1]) >= bound)
            return false;
    return true;
}

bool IsTriangleTooLarge(const InputVertex &a, const InputVertex &b, const InputVertex &c) {
    for (u32 axis = 0; axis < 2; ++axis) {
        i64 lo = a.m_coords[axis], hi = lo;
        for (const InputVertex *v : {&b, &c}) {
            lo = v->m_coords[axis] < lo ? v->m_coords[axis] : lo;
            hi = v->m_coords[axis] > hi ? v->m_coords[axis] : hi;
        }
        // Coordinates 0 and 46338 pass with an extent of 46339, while 0 and 46339 are too large.
        // The difference is taken in 64 bits, as two i32 values can lie almost 2^32 apart.
        if (hi - lo + 1 >= MaxExtent) return true;
    }
    return false;
}

void QuantizeInputVertex(InputVertex &vertex, float pixelSize) {
    const double scale = 128.0 / double(pixelSize);
    const float *position = &vertex.m_position.x;
    for (u32 i = 0; i < 3; ++i) {
        double a = double(position[i]) * scale;
        // The cast below truncates towards zero, so the half is added away from it: with pixel
        // size 0.5 the scale is 256, and 0.01 gives 2.56, then 3.06, then 3, while -0.01 gives -3.
        a = a >= 0.0 ? a + 0.5 : a - 0.5;
        if (!(a > -2147483648.0)) // also NaN
            vertex.m_coords[i] = i32(0x80000000u);
        else if (a >= 2147483647.0)
            vertex.m_coords[i] = 0x7FFFFFFF;
        else
            vertex.m_coords[i] = i32(a);
    }
}

void QuantizeInputVertex(InputVertex &vertex, const GeneratorSystem &system) {
    QuantizeInputVertex(vertex, system.GetParameters().m_pixelSize);
}

void SubdivideTriangle(const InputVertex &p, const InputVertex &q, const InputVertex &r, InputVertex *out) {
    const InputVertex m1 = MidVertex(p, q), m2 = MidVertex(q, r), m3 = MidVertex(r, p);
    const InputVertex pieces[12] = {m1, m2, m3, r, m3, m2, q, m2, m1, p, m1, m3};
    for (u32 i = 0; i < 12; ++i)
        out[i] = pieces[i];
}

bool SplitInputTriangle(const InputVertex &a, const InputVertex &b, const InputVertex &c,
                        const GeneratorSystem &system, Array<InputVertex> &output) {
    if (!IsTriangleTooLarge(a, b, c)) return true;
    Array<InputVertex> work;
    work.PushBack(a);
    work.PushBack(b);
    work.PushBack(c);
    InputVertex pieces[12];
    while (work.GetSize() >= 3) {
        const uptr at = work.GetSize() - 3;
        const InputVertex p = work[at], q = work[at + 1], r = work[at + 2];
        work.Resize(at);
        SubdivideTriangle(p, q, r, pieces);
        for (u32 t = 0; t < 4; ++t) {
            InputVertex *v = pieces + 3 * t;
            // Quantising has to come before the size test, since new midpoints still hold 0. Each
            // split halves the extent, so the loop ends: about 100000 units become 50000, still
            // too large, then 25000, giving 16 pieces.
            for (u32 k = 0; k < 3; ++k)
                QuantizeInputVertex(v[k], system);
            Array<InputVertex> &to = IsTriangleTooLarge(v[0], v[1], v[2]) ? work : output;
            for (u32 k = 0; k < 3; ++k)
                if (!to.PushBack(v[k])) return false;
        }
    }
    return true;
}

} // namespace Ostra
