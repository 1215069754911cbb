/*
 * Turns OBJ text into a triangle mesh, adjusts such a mesh, and packs it into bytes for the
 * physics. The parser walks the text line by line, collects positions, texture coordinates and
 * normals, and resolves each face against what has been read up to that line. Corners with the
 * same indices share a vertex, and a normal of exactly zero marks one that still has to be
 * computed. After the last line smooth_normals fills those in, using one key per vertex to decide
 * which vertices are averaged together. Errors in the source are thrown as SourceError.
 */
#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"
#include "pxl/pxl_physics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace game_data {

using tarrowen::i64;
using tarrowen::u16;
using tarrowen::u32;
using tarrowen::u64;
using tarrowen::u8;

namespace {

// Holds the file name by reference, so the string must outlive the reader. The parse loop raises
// `line` before it looks at a line's words, so that fail names the line being read.
struct ObjReader {
    const std::string &file;
    u32 line = 0;

    [[noreturn]] void fail(const std::string &what) const {
        throw SourceError{file + ": line " + std::to_string(line) + ": " + what};
    }

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // The line's words, up to the end or a comment.
    static std::vector<std::string> words(const std::string &text) {
        std::vector<std::string> out;
        size_t at = 0;
        // A '#' ends the line even inside a word: "f 1/2 3#x" gives "f", "1/2" and "3". Trailing
        // blanks leave start equal to at, and nothing is added.
        while (at < text.size() && text[at] != '#') {
            while (at < text.size() && space(text[at]))
                ++at;
            const size_t start = at;
            while (at < text.size() && !space(text[at]) && text[at] != '#')
                ++at;
            if (at > start) out.push_back(text.substr(start, at - start));
        }
        return out;
    }

    float number(const std::string &word, const char *what) const {
        char *end = nullptr;
        const float v = strtof(word.c_str(), &end);
        // The whole word has to be consumed, so "1.5x" fails, and so do "nan", "inf" and values
        // too large for a float.
        if (end == word.c_str() || *end || !std::isfinite(v))
            fail(std::string(what) + " `" + word + "` is not a number");
        return v;
    }

    // A 1-based index, or negative counting back from the last of `count`, as 0-based.
    u32 index(const std::string &word, size_t count, const char *what) const {
        char *end = nullptr;
        const long long v = strtoll(word.c_str(), &end, 10);
        if (end == word.c_str() || *end)
            fail(std::string(what) + " index `" + word + "` is not a whole number");
        // With 5 entries read, "2" gives 1, "-1" gives 4 and "-5" gives 0, while "0", "6" and "-6"
        // fail. strtoll clamps a huge number to its limits, and the range check then rejects it.
        const i64 k = v < 0 ? i64(count) + v : i64(v) - 1;
        if (v == 0 || k < 0 || k >= i64(count))
            fail(std::string(what) + " index " + word + " names none of the " + std::to_string(count) +
                 " read so far");
        return u32(k);
    }
};

} // namespace

MeshTriangles parse_obj_mesh(const std::string &file, const std::string &text) {
    ObjReader r{file};
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<u8, 4>> colours; // one a position
    bool coloured = false;
    // Each (position, texture coordinate, normal, smoothing group) once; a missing one is ~0u.
    std::map<std::array<u32, 4>, u32> vertices;
    // Runs parallel to out.positions: each new vertex adds one entry to both.
    std::vector<u64> smoothing; // a vertex's key among the vertices it is smoothed with
    // The smoothing group of the faces read next; 0 draws each face flat.
    u32 group = 1;
    MeshTriangles out;
    size_t at = 0;
    // The comparison is <= so that a last line without a newline, or an empty text, still gets its
    // pass; at then becomes size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++r.line;
        const std::vector<std::string> w = ObjReader::words(text.substr(at, end - at));
        at = end + 1;
        if (w.empty()) continue;
        if (w[0] == "v") {
            // A modelling tool may add the vertex's weight, or its colour.
            if (w.size() < 4 || w.size() == 6 || w.size() > 7)
                r.fail("a vertex is not \"v <x> <y> <z>\" or \"v <x> <y> <z> <red> <green> <blue>\"");
            positions.push_back({r.number(w[1], "x"), r.number(w[2], "y"), r.number(w[3], "z")});
            // Positions without a colour stay white, so a file that colours only some of them
            // still has one entry for each.
            std::array<u8, 4> colour = {255, 255, 255, 255};
            if (w.size() == 7) {
                coloured = true;
                for (size_t k = 4; k < 7; ++k) {
                    const float c = r.number(w[k], k == 4 ? "red" : k == 5 ? "green" : "blue");
                    colour[k - 4] = colour_byte(c);
                }
            }
            colours.push_back(colour);
        } else if (w[0] == "vt") {
            if (w.size() < 2 || w.size() > 4) r.fail("a texture coordinate is not \"vt <u> <v>\"");
            uvs.push_back({r.number(w[1], "u"), w.size() > 2 ? r.number(w[2], "v") : 0.0f});
        } else if (w[0] == "vn") {
            if (w.size() != 4) r.fail("a normal is not \"vn <x> <y> <z>\"");
            std::array<float, 3> n = {r.number(w[1], "x"), r.number(w[2], "y"), r.number(w[3], "z")};
            // A normal of no length leaves its corners smooth.
            if (!normalise(n)) n = {0, 0, 0};
            normals.push_back(n);
        } else if (w[0] == "s") {
            if (w.size() != 2) r.fail("a smoothing group is not \"s <number>\" or \"s off\"");
            char *end_of_number = nullptr;
            // "s 0" gives group 0 and so means the same as "s off".
            const unsigned long g = strtoul(w[1].c_str(), &end_of_number, 10);
            if (w[1] == "off")
                group = 0;
            else if (end_of_number != w[1].c_str() && !*end_of_number && g <= 0xFFFFFFFFul)
                group = u32(g);
            else
                r.fail("smoothing group `" + w[1] + "` is neither a whole number nor off");
        } else if (w[0] == "f") {
            if (w.size() < 4) r.fail("a face has fewer than 3 corners");
            std::vector<u32> corners;
            for (size_t k = 1; k < w.size(); ++k) {
                const std::string &c = w[k];
                const size_t slash = c.find('/');
                const u32 p = r.index(c.substr(0, slash), positions.size(), "position");
                // ~0u means the corner leaves that index out. The forms are "7", "7/2", "7//3" and
                // "7/2/3"; in "7//3" the text between the slashes is empty, so t stays ~0u and n
                // becomes 2.
                u32 t = ~0u, n = ~0u;
                if (slash != std::string::npos) {
                    const size_t second = c.find('/', slash + 1);
                    const std::string uv = c.substr(
                        slash + 1, second == std::string::npos ? std::string::npos : second - slash - 1);
                    if (!uv.empty()) t = r.index(uv, uvs.size(), "texture coordinate");
                    const std::string normal = second == std::string::npos ? "" : c.substr(second + 1);
                    if (!normal.empty()) n = r.index(normal, normals.size(), "normal");
                }
                // A flat face's corners without normals are its own.
                const bool flat = n == ~0u && group == 0;
                // The group is part of the key only when the normal has to be computed. A corner
                // with its own normal looks the same in every group, so it can be shared across
                // them.
                const std::array<u32, 4> key = {p, t, n, n == ~0u ? group : 0};
                const auto found = flat ? vertices.end() : vertices.find(key);
                if (found != vertices.end()) {
                    corners.push_back(found->second);
                    continue;
                }
                if (out.positions.size() == MAX_MESH_VERTICES)
                    r.fail("the mesh has more than " + std::to_string(MAX_MESH_VERTICES) + " vertices");
                const u32 v = u32(out.positions.size());
                // A flat corner is left out of the map, so that no later corner can find and share
                // it.
                if (!flat) vertices[key] = v;
                out.positions.push_back(positions[p]);
                out.normals.push_back(n == ~0u ? std::array<float, 3>{0, 0, 0} : normals[n]);
                // Without a texture coordinate, the position's x and y take its place.
                out.uvs.push_back(t == ~0u ? std::array<float, 2>{positions[p][0], positions[p][1]} : uvs[t]);
                out.colours.push_back(colours[p]);
                // Position 5 in group 1 gets 0x0000000500000001, whatever its texture coordinate,
                // so normals stay smooth across a texture seam. A flat vertex 7 gets
                // 0x8000000000000007: the top bit and its own number keep it apart from the
                // others.
                smoothing.push_back(flat ? (u64(1) << 63) | v : u64(p) << 32 | group);
                corners.push_back(v);
            }
            // Cuts the face into a fan around its first corner: 5 corners give (0,1,2), (0,2,3)
            // and (0,3,4). The fan covers a convex face exactly.
            for (size_t k = 2; k < corners.size(); ++k) {
                const std::array<u32, 3> triangle = {corners[0], corners[k - 1], corners[k]};
                const std::array<float, 3> normal = triangle_normal(out, triangle);
                // Written as !(x > 0) so that a NaN is dropped along with a zero area.
                if (!(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2] > 0)) {
                    // A face's fan may hold several; its line is named once.
                    if (out.lines_without_area.empty() || out.lines_without_area.back() != r.line)
                        out.lines_without_area.push_back(r.line);
                    continue;
                }
                if (out.indices.size() == MAX_MESH_TRIANGLES)
                    r.fail("the mesh has more than " + std::to_string(MAX_MESH_TRIANGLES) + " triangles");
                out.indices.push_back(triangle);
            }
        }
    }
    if (out.indices.empty())
        throw SourceError{file + (out.lines_without_area.empty()
                                      ? ": has no faces (expected lines \"f <a> <b> <c>\")"
                                      : ": has no faces with an area (each has its corners on one line)")};
    // Has to wait until all faces are read, since a later face may still add to a vertex's sum.
    smooth_normals(out, smoothing);
    if (!coloured) out.colours.clear();
    return out;
}

// The cross product of the edges from the first corner, not normalised: its length is twice the
// area, and its direction follows the corner order. Corners (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1).
std::array<float, 3> triangle_normal(const MeshTriangles &m, const std::array<u32, 3> &corner) {
    const auto &a = m.positions[corner[0]], &b = m.positions[corner[1]], &c = m.positions[corner[2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]},
                v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Returns false and leaves n as it was when the length is zero, NaN or infinite, so callers can
// choose a fallback.
bool normalise(std::array<float, 3> &n) {
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (float &x : n)
        x /= length;
    return true;
}

// Values outside 0 to 1 are clamped first; 0.5 becomes 127.5 and rounds up to 128.
u8 colour_byte(float c) {
    return u8(std::lround(std::clamp(c, 0.0f, 1.0f) * 255));
}

namespace {

bool has_length(const std::array<float, 3> &n) {
    return n[0] != 0 || n[1] != 0 || n[2] != 0;
}

} // namespace

// The angle at corner `at` of the triangle, between its edges to the other two corners.
float corner_angle(const MeshTriangles &m, const std::array<u32, 3> &corners, int at) {
    const auto &p = m.positions[corners[at]], &a = m.positions[corners[(at + 1) % 3]],
               &b = m.positions[corners[(at + 2) % 3]];
    std::array<float, 3> u = {a[0] - p[0], a[1] - p[1], a[2] - p[2]},
                         v = {b[0] - p[0], b[1] - p[1], b[2] - p[2]};
    if (!normalise(u) || !normalise(v)) return 0;
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN; the clamp prevents that.
    return std::acos(std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0f, 1.0f));
}

// The first pass adds up face normals per key, the second writes the results. Normals are written
// only in the second pass, so has_length gives the same answer for a vertex in both. Needs one key
// per vertex.
void smooth_normals(MeshTriangles &m, const std::vector<u64> &keys) {
    std::map<u64, std::array<float, 3>> sums;
    // A vertex that no counted triangle uses ends up with this upward default.
    std::vector<std::array<float, 3>> own(m.positions.size(), {0, 0, 1});
    std::vector<bool> placed(m.positions.size(), false);
    for (const std::array<u32, 3> &corners : m.indices) {
        std::array<float, 3> n = triangle_normal(m, corners);
        if (!normalise(n)) continue;
        for (int c = 0; c < 3; ++c) {
            const u32 v = corners[c];
            if (has_length(m.normals[v])) continue;
            // Weighted by the angle at the corner, so that how a face is cut into triangles
            // does not change its share.
            const float weight = corner_angle(m, corners, c);
            std::array<float, 3> &sum = sums[keys[v]];
            for (int k = 0; k < 3; ++k)
                sum[k] += weight * n[k];
            // The first face's normal is the fallback for a sum that cancels out, as when two
            // faces lie back to back on the same corners.
            if (!placed[v]) placed[v] = true, own[v] = n;
        }
    }
    for (u32 v = 0; v < m.positions.size(); ++v) {
        if (has_length(m.normals[v])) continue;
        std::array<float, 3> sum = sums[keys[v]];
        m.normals[v] = normalise(sum) ? sum : own[v];
    }
}

// A quarter turn about x: (0,1,0) becomes (0,0,1). As a rotation it mirrors nothing, so the
// triangles keep their corner order.
void turn_y_up_to_z_up(MeshTriangles &m) {
    for (auto *list : {&m.positions, &m.normals})
        for (std::array<float, 3> &p : *list)
            p = {p[0], -p[2], p[1]};
}

// No factor may be 0, since the normals are divided by them. With scale (2,1,1), the normal
// (0.707, 0.707, 0) becomes (0.354, 0.707, 0) and then, at unit length, (0.447, 0.894, 0).
void scale_mesh(MeshTriangles &m, const std::array<float, 3> &scale) {
    for (std::array<float, 3> &p : m.positions)
        for (int i = 0; i < 3; ++i)
            p[i] *= scale[i];
    // Normals go by the inverse scale, so that they stay at right angles to the stretched faces.
    for (std::array<float, 3> &n : m.normals) {
        for (int i = 0; i < 3; ++i)
            n[i] /= scale[i];
        normalise(n);
    }
}

std::vector<u8> cooked_triangle_mesh(const MeshTriangles &m) {
    // Corners that only their normals or texture coordinates part are one point to the physics.
    std::map<std::array<float, 3>, u16> welded;
    std::vector<std::array<float, 3>> points;
    std::vector<u16> corners;
    for (const std::array<u32, 3> &triangle : m.indices)
        for (u32 v : triangle) {
            // emplace leaves an existing entry alone, so a repeated position yields the number it
            // got first. Numbers are 16-bit, so the mesh may have at most 65536 distinct
            // positions.
            const auto [at, added] = welded.emplace(m.positions[v], u16(points.size()));
            if (added) points.push_back(m.positions[v]);
            corners.push_back(at->second);
        }
    std::vector<u8> out;
    const auto put = [&out](const void *data, size_t size) {
        const u8 *p = static_cast<const u8 *>(data);
        out.insert(out.end(), p, p + size);
    };
    // The leading 0 only reserves room for the tag, which is copied over it once the header is in
    // the vector.
    const u32 header[5] = {0, 1, 1, u32(points.size()), u32(m.indices.size())}; // version 1, 16-bit
    put(header, sizeof header);
    memcpy(out.data(), "PXLT", 4);
    put(points.data(), points.size() * sizeof points[0]);
    put(corners.data(), corners.size() * sizeof corners[0]);
    // Pads to a multiple of 4: one triangle takes 20 + 36 + 6 = 62 bytes and becomes 64. More
    // triangles can leave the 16-bit corners ending on a half word too.
    out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

// Only the positions go in; the hull is computed from them and the triangles are ignored. An empty
// result means that cooking failed.
std::vector<u8> cooked_convex_mesh(const MeshTriangles &m) {
    struct Bytes : physx::PxOutputStream {
        std::vector<u8> bytes;
        // Returning the full size tells the cooker that every byte was taken.
        physx::PxU32 write(const void *data, physx::PxU32 size) override {
            const u8 *p = static_cast<const u8 *>(data);
            bytes.insert(bytes.end(), p, p + size);
            return size;
        }
    } out;
    physx::PxConvexMeshDesc desc;
    desc.points = {physx::PxU32(m.positions.size()), sizeof m.positions[0], m.positions.data()};
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    if (!physx::PxlCookConvexHull(desc, out)) return {};
    return out.bytes;
}

} // namespace game_data
