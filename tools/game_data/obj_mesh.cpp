#include "game_data/mesh_triangles.h"
#include "game_data/source_file.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace game_data {

using tarrowen::i64;
using tarrowen::u32;

namespace {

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
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    // Each (position, texture coordinate) pair once; no coordinate is ~0u.
    std::map<std::pair<u32, u32>, u32> vertices;
    MeshTriangles out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++r.line;
        const std::vector<std::string> w = ObjReader::words(text.substr(at, end - at));
        at = end + 1;
        if (w.empty()) continue;
        if (w[0] == "v") {
            if (w.size() < 4 || w.size() > 5) r.fail("a vertex is not \"v <x> <y> <z>\"");
            positions.push_back({r.number(w[1], "x"), r.number(w[2], "y"), r.number(w[3], "z")});
        } else if (w[0] == "vt") {
            if (w.size() < 2 || w.size() > 4) r.fail("a texture coordinate is not \"vt <u> <v>\"");
            uvs.push_back({r.number(w[1], "u"), w.size() > 2 ? r.number(w[2], "v") : 0.0f});
        } else if (w[0] == "f") {
            if (w.size() < 4) r.fail("a face has fewer than 3 corners");
            std::vector<u32> corners;
            for (size_t k = 1; k < w.size(); ++k) {
                const std::string &c = w[k];
                const size_t slash = c.find('/');
                const u32 p = r.index(c.substr(0, slash), positions.size(), "position");
                u32 t = ~0u;
                if (slash != std::string::npos) {
                    const size_t second = c.find('/', slash + 1);
                    const std::string uv = c.substr(
                        slash + 1, second == std::string::npos ? std::string::npos : second - slash - 1);
                    if (!uv.empty()) t = r.index(uv, uvs.size(), "texture coordinate");
                }
                const auto found = vertices.find({p, t});
                if (found != vertices.end()) {
                    corners.push_back(found->second);
                    continue;
                }
                if (out.positions.size() == MAX_MESH_VERTICES)
                    r.fail("the mesh has more than " + std::to_string(MAX_MESH_VERTICES) + " vertices");
                const u32 v = u32(out.positions.size());
                vertices[{p, t}] = v;
                out.positions.push_back(positions[p]);
                out.uvs.push_back(t == ~0u ? std::array<float, 2>{positions[p][0], positions[p][1]} : uvs[t]);
                corners.push_back(v);
            }
            for (size_t k = 2; k < corners.size(); ++k) {
                if (out.indices.size() == MAX_MESH_TRIANGLES)
                    r.fail("the mesh has more than " + std::to_string(MAX_MESH_TRIANGLES) + " triangles");
                out.indices.push_back({corners[0], corners[k - 1], corners[k]});
            }
        }
    }
    if (out.indices.empty()) throw SourceError{file + ": has no faces (expected lines \"f <a> <b> <c>\")"};
    return out;
}

} // namespace game_data
