#pragma once

// Writes loose ("exploded") data, for the game data writer and the tests: the index "exploded_database.db"
// (u32 version; u32 entry count and 36-byte entries of u64 type, u64 name, u32 property mask, u64 data id,
// u64 stream id; u32 property count and u64 property ids; from version 5 a u32 header value; from version 7 a
// u32 pair count and u64 pairs) and the resource files "data/%02x/%016llx" named by file id.

#include "foundation/resource/exploded_database.h"
#include "game_data/compressed_stream_writer.h"
#include "game_data/engine_names.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace game_data {

struct ExplodedDatabaseFixture {
    struct Entry {
        uint64_t type, name;
        uint32_t property_mask = 0;
        uint64_t data_id = 0, stream_id = 0;
    };

    uint32_t version = ExplodedDatabase::VERSION;
    std::vector<Entry> entries; // written in this order: keep them sorted by type, then name
    std::vector<uint64_t> properties;
    uint32_t header_value = 0x12345678;
    std::vector<std::pair<uint64_t, uint64_t>> pairs;

    std::string file() const {
        std::string out = u32_bytes(version) + u32_bytes(uint32_t(entries.size()));
        for (const Entry &e : entries)
            out += u64_bytes(e.type) + u64_bytes(e.name) + u32_bytes(e.property_mask) + u64_bytes(e.data_id) +
                   u64_bytes(e.stream_id);
        out += u32_bytes(uint32_t(properties.size()));
        for (uint64_t p : properties)
            out += u64_bytes(p);
        if (version >= 5) out += u32_bytes(header_value);
        if (version >= 7) {
            out += u32_bytes(uint32_t(pairs.size()));
            for (const auto &[a, b] : pairs)
                out += u64_bytes(a) + u64_bytes(b);
        }
        return out;
    }

    // Sorts the entries as the data compiler stores them; equal pairs keep their order.
    void sort() {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            return a.type != b.type ? a.type < b.type : a.name < b.name;
        });
    }

    static std::string data_path(uint64_t id) {
        char path[32];
        snprintf(path, sizeof path, "data/%02x/%016llx", unsigned(id >> 56), (unsigned long long)id);
        return path;
    }

    // Writes the index and makes the data folder of a folder that has `write(name, bytes)` and
    // `file(name)` (the tests' temporary folders).
    template <typename Folder> void write(const Folder &dir) const {
        dir.write("exploded_database.db", file());
        mkdir(dir.file("data").c_str(), 0755);
    }

    template <typename Folder>
    static void write_data(const Folder &dir, uint64_t id, const std::string &bytes) {
        char folder[16];
        snprintf(folder, sizeof folder, "data/%02x", unsigned(id >> 56));
        mkdir(dir.file("data").c_str(), 0755);
        mkdir(dir.file(folder).c_str(), 0755);
        dir.write(data_path(id), bytes);
    }
};

} // namespace game_data
