#pragma once

// Writes compiled scenes and the geometry records inside them, for tests and fuzz seeds.

#include "engine/scene_resource/scene_resource.h"
#include "game_data/engine_names.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace game_data {

// Little-endian bytes, appended field by field.
struct Bytes {
    std::vector<u8> data;

    Bytes &raw(const void *p, size_t n) {
        const u8 *b = static_cast<const u8 *>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    Bytes &u32s(std::initializer_list<u32> values) {
        for (u32 v : values)
            raw(&v, 4);
        return *this;
    }
    Bytes &u16s(std::initializer_list<u16> values) {
        for (u16 v : values)
            raw(&v, 2);
        return *this;
    }
    Bytes &floats(u32 n, float first, float step = 1.0f) {
        for (u32 i = 0; i < n; ++i) {
            const float v = first + step * float(i);
            raw(&v, 4);
        }
        return *this;
    }
    // A u32 byte count, then the bytes.
    Bytes &byte_array(const std::vector<u8> &b) {
        u32s({u32(b.size())});
        return raw(b.data(), b.size());
    }
    // A u32 count, then the values.
    Bytes &u32_list(const std::vector<u32> &v) {
        u32s({u32(v.size())});
        return raw(v.data(), 4 * v.size());
    }
};

// A mesh geometry record; the description words are given in their stored order.
struct MeshRecord {
    struct Stream {
        std::vector<u8> bytes;
        std::array<u32, 4> stored_words;
    };
    struct Channel {
        u32 semantic, format, set, stream;
        u8 flag;
    };
    std::vector<Stream> streams;
    std::vector<Channel> channels;
    std::array<u32, 4> stored_index_words = {};
    std::vector<u8> index_bytes;
    std::vector<std::array<u32, 4>> ranges;
    std::array<u32, 7> bounds = {};
    std::vector<u32> materials;

    std::vector<u8> write() const {
        Bytes b;
        b.u32s({u32(streams.size())});
        for (const Stream &s : streams)
            b.byte_array(s.bytes).raw(s.stored_words.data(), 16);
        b.u32s({u32(channels.size())});
        for (const Channel &c : channels)
            b.u32s({c.semantic, c.format, c.set, c.stream}).raw(&c.flag, 1);
        b.raw(stored_index_words.data(), 16).byte_array(index_bytes);
        b.u32s({u32(ranges.size())});
        for (const auto &r : ranges)
            b.raw(r.data(), 16);
        b.raw(bounds.data(), 28).u32_list(materials);
        return b.data;
    }
};

// A scene graph record of nodes with {link kind, parent} each. Node i's floats count up from
// 100 * i, and its name is 1000 + i.
inline std::vector<u8> scene_graph_record(const std::vector<std::array<u16, 2>> &links) {
    const u32 n = u32(links.size());
    Bytes b;
    b.u32s({n});
    for (u32 i = 0; i < n; ++i)
        b.floats(15, 100.0f * float(i));
    for (u32 i = 0; i < n; ++i)
        b.floats(16, 100.0f * float(i) + 50.0f);
    for (const auto &l : links)
        b.u16s({l[0], l[1]});
    for (u32 i = 0; i < n; ++i)
        b.u32s({1000 + i});
    return b.data;
}

// A scene graph record of one root node at rest, named 1000: identity rotation and scale, no
// offset, and an identity world pose.
inline std::vector<u8> identity_scene_graph_record() {
    const float local[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Bytes b;
    b.u32s({1}).raw(local, sizeof local).raw(world, sizeof world).u16s({0, 0}).u32s({1000});
    return b.data;
}

// A skin record; matrix i holds the floats 16 * i to 16 * i + 15.
inline std::vector<u8> skin_record(u32 matrices, const std::vector<u32> &node_ids,
                                   const std::vector<std::vector<u32>> &sets) {
    Bytes b;
    b.u32s({matrices});
    b.floats(16 * matrices, 0.0f);
    b.u32_list(node_ids);
    b.u32s({u32(sets.size())});
    for (const auto &s : sets)
        b.u32_list(s);
    return b.data;
}

// A compiled scene: the bytes the engine skips, the four counts, then the records.
struct SceneWriter {
    struct Record {
        u32 id;
        std::vector<u8> data;
    };
    std::vector<Record> meshes, triangle_meshes, convex_meshes, skins;
    std::vector<u8> graph = scene_graph_record({});

    // A mesh record's data: the skin id, then the geometry.
    SceneWriter &mesh(u32 id, u32 skin_id, const MeshRecord &geometry = {}) {
        Bytes b;
        b.u32s({skin_id});
        const std::vector<u8> g = geometry.write();
        b.raw(g.data(), g.size());
        meshes.push_back({id, b.data});
        return *this;
    }

    std::vector<u8> write() const {
        Bytes b;
        b.data.assign(scene_resource::HEADER_SKIPPED, 0xEE);
        b.u32s(
            {u32(meshes.size()), u32(triangle_meshes.size()), u32(convex_meshes.size()), u32(skins.size())});
        auto put = [&](const Record &r) {
            b.u32s({r.id, u32(r.data.size())}).raw(r.data.data(), r.data.size());
        };
        for (const Record &r : meshes)
            put(r);
        for (const Record &r : triangle_meshes)
            put(r);
        for (const Record &r : convex_meshes)
            put(r);
        put({0, graph});
        for (const Record &r : skins)
            put(r);
        return b.data;
    }
};

} // namespace game_data
