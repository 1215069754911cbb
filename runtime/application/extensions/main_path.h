#pragma once

#include "foundation/collection/array.h"
#include "foundation/types.h"
#include "foundation/utility/math_types.h"

namespace tarrowen {

// A level's main path: a polyline with the travelled distance at every point, split into sections
// 1..K. Point indices are 0-based; the per-section arrays are indexed by section id (slot 0 unused).
struct MainPath {
    explicit MainPath(Allocator &a)
        : points(a), distances(a), section_ids(a), break_distances(a), section_ends(a) {}

    u32 point_count = 0;
    u32 section_count = 0;
    float total_length = 0.0f;
    Array<Vector3> points;
    Array<float> distances;
    Array<u32> section_ids;
    Array<float> break_distances;
    Array<u32> section_ends;
};

struct MainPathPosition {
    Vector3 position;
    float distance;
    u32 segment;
    u32 section;
};

namespace main_path {

// The point of the segment a-b nearest to p; a for a degenerate segment.
Vector3 closest_point_on_line(const Vector3 &p, const Vector3 &a, const Vector3 &b);

// Sizes the arrays for n points and K sections (every registration, so a larger second path fits).
void resize(MainPath &path, u32 n, u32 k);

// Breaks and ends from the section ids. Null when they are consistent; otherwise the fault, with
// `bad_index` the offending point (ids outside 1..K, a first id other than 1).
const char *compute_sections(MainPath &path, u32 &bad_index);

// The point at travelled distance d, and its section; false with fewer than 2 points or at or
// beyond the last point's distance.
bool point_at(const MainPath &path, float d, Vector3 &position, u32 &section);

// The nearest position over the segments ending at points first+1..last (0-based); false when the
// range holds no segment.
bool closest(const MainPath &path, const Vector3 &x, u32 first, u32 last, MainPathPosition &out);

} // namespace main_path
} // namespace tarrowen
