/*
 * Answers where a travelled distance or a world position falls on a path of straight segments
 * split into sections. A path is set up in order: resize sizes and clears the arrays, the caller
 * fills in points, distances and section ids, and compute_sections derives the breaks and ends
 * from them. After that point_at and closest only read. Neither gives a position between two
 * points of different sections; both settle on one of the two.
 */
#include "application/extensions/main_path.h"

#include <cmath>

namespace tarrowen::main_path {

namespace {

Vector3 sub(const Vector3 &a, const Vector3 &b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(const Vector3 &a, const Vector3 &b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

Vector3 closest_point_on_line(const Vector3 &p, const Vector3 &a, const Vector3 &b) {
    const Vector3 d = sub(b, a);
    // t is the projection times the squared length, which saves a division when an end is the
    // answer. For a = (0, 0, 0), b = (4, 0, 0) and p = (1, 2, 0), t is 4 of 16, so s is 0.25 and
    // the point (1, 0, 0).
    const float t = dot(sub(p, a), d);
    if (t <= 0.0f) return a;
    const float length2 = dot(d, d);
    if (length2 > t) {
        const float s = t / length2;
        return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s};
    }
    return b;
}

void resize(MainPath &path, u32 n, u32 k) {
    path.point_count = n;
    path.section_count = k;
    path.points.resize(n);
    path.distances.resize(n);
    path.section_ids.resize(n);
    // Slot 1 exists even for K = 0: a path given without section ids is one section.
    const u32 slots = (k ? k : 1) + 1;
    path.break_distances.resize(slots);
    path.section_ends.resize(slots);
    for (u32 i = 0; i < n; ++i) {
        path.points[i] = {0, 0, 0};
        path.distances[i] = 0.0f;
        path.section_ids[i] = 1;
    }
    for (u32 s = 0; s < slots; ++s) {
        path.break_distances[s] = 0.0f;
        path.section_ends[s] = 0;
    }
    // Until compute_sections runs, section 1 spans the whole path; the test keeps n - 1 from
    // wrapping for an empty one.
    path.section_ends[1] = n ? n - 1 : 0;
}

const char *compute_sections(MainPath &path, u32 &bad_index) {
    const u32 n = path.point_count, k = path.section_count;
    if (n == 0) return nullptr;
    if (k == 0) {
        bad_index = 0;
        return "section count is 0";
    }
    if (path.section_ids[0] != 1) {
        bad_index = 0;
        return "the first section id is not 1";
    }
    u32 current = 1;
    for (u32 i = 1; i < n; ++i) {
        const u32 id = path.section_ids[i];
        if (id < 1 || id > k) {
            bad_index = i;
            return "section id outside 1 to the section count";
        }
        if (id == current) continue;
        // The break lies halfway across the gap between sections: points at 10 and 14 give 12.
        path.break_distances[current] = (path.distances[i - 1] + path.distances[i]) * 0.5f;
        path.section_ends[current] = i - 1;
        current = id;
    }
    // The loop closes a section only on meeting the next, so the last one is closed here.
    path.section_ends[current] = n - 1;
    return nullptr;
}

bool point_at(const MainPath &path, float d, Vector3 &position, u32 &section) {
    const u32 n = path.point_count;
    if (n < 2) return false;
    u32 i = 1;
    // Stops at the first point strictly beyond d, which passes over points with equal distances. A
    // NaN d runs to the end and returns false.
    while (i < n && !(path.distances[i] > d))
        ++i;
    if (i == n) return false;
    const u32 previous = path.section_ids[i - 1];
    if (previous != path.section_ids[i]) {
        position = path.points[i];
        section = path.section_ids[i];
        return true;
    }
    const Vector3 &a = path.points[i - 1], &b = path.points[i];
    const float t = (d - path.distances[i - 1]) / (path.distances[i] - path.distances[i - 1]);
    position = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    section = previous;
    return true;
}

bool closest(const MainPath &path, const Vector3 &x, u32 first, u32 last, MainPathPosition &out) {
    if (first + 1 > last || last >= path.point_count) return false;
    float best = INFINITY;
    u32 i = first;
    Vector3 c = path.points[first];
    for (u32 j = first + 1; j <= last; ++j) {
        const Vector3 p = closest_point_on_line(x, path.points[j - 1], path.points[j]);
        const Vector3 w = sub(p, x);
        const float d2 = dot(w, w);
        // On a tie the earlier segment stays, so a point shared by two segments is reported on the
        // first.
        if (d2 < best) {
            best = d2;
            i = j - 1;
            c = p;
        }
    }
    const u32 sec = path.section_ids[i], next = path.section_ids[i + 1];
    const Vector3 along_vector = sub(c, path.points[i]);
    const float along = path.distances[i] + std::sqrt(dot(along_vector, along_vector));
    if (sec == next || along == path.distances[i]) {
        out = {c, along, i, sec};
    } else if (along > path.break_distances[sec]) {
        // Past the break the position jumps to the next section's first point, while the segment
        // stays i. With points at 10 and 14 and the break at 12, 13 gives 14 and 11 gives 10.
        out = {path.points[i + 1], path.distances[i + 1], i, next};
    } else {
        out = {path.points[i], path.distances[i], i, sec};
    }
    return true;
}

} // namespace tarrowen::main_path
