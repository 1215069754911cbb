#pragma once

// Writes "bundle_database.data" for tests: u32 version, the package table (u32 count; per package a
// u64 key, u32 bundle count and the bundle records) and, from version 5, the second table (u32
// count, then u64 key and u64 value pairs). A bundle record: u32 tag, path and stream path (u32
// length, bytes), u8 flag, 20 skipped bytes, u32 value_a, u32 value_b.

#include "game_data/compressed_stream_writer.h"

#include <utility>
#include <vector>

namespace tarrowen::test {
using namespace game_data;

struct BundleDatabaseFixture {
    struct Record {
        std::string path, stream_path;
        uint8_t flag = 0;
        uint32_t value_a = 0, value_b = 0;
        uint32_t tag = 4;
    };
    struct Package {
        uint64_t key;
        std::vector<Record> records;
    };

    uint32_t version = 5;
    std::vector<Package> packages;
    std::vector<std::pair<uint64_t, uint64_t>> second;

    static std::string string_bytes(const std::string &s) { return u32_bytes(uint32_t(s.size())) + s; }

    static std::string record(const Record &r) {
        return u32_bytes(r.tag) + string_bytes(r.path) + string_bytes(r.stream_path) +
               std::string(1, char(r.flag)) + std::string(20, '\xEE') + u32_bytes(r.value_a) +
               u32_bytes(r.value_b);
    }

    std::string file() const {
        std::string out = u32_bytes(version) + u32_bytes(uint32_t(packages.size()));
        for (const Package &p : packages) {
            out += u64_bytes(p.key) + u32_bytes(uint32_t(p.records.size()));
            for (const Record &r : p.records)
                out += record(r);
        }
        if (version >= 5) {
            out += u32_bytes(uint32_t(second.size()));
            for (const auto &[key, value] : second)
                out += u64_bytes(key) + u64_bytes(value);
        }
        return out;
    }
};

} // namespace tarrowen::test
