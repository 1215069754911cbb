#pragma once

// Writes bundle files for tests: a u32 version, then a segment-compressed stream holding the table
// of contents (u32 count, 32 u64 property slots, then per entry type, name and, by version, mode and
// a reserved word) and the resource records (type, name, u32 variant count, u32 stream offset, per
// variant u32 property mask, size and stream size, then the variants' data).

#include "game_data/compressed_stream_writer.h"

#include <vector>

namespace tarrowen::test {
using namespace game_data;

struct BundleFixture {
    struct Entry {
        uint64_t type, name;
        uint32_t mode = 0;
    };
    struct Variant {
        uint32_t property_mask;
        std::string data;
        uint32_t stream_size = 0;
    };
    struct Record {
        uint64_t type, name;
        uint32_t stream_offset = 0;
        std::vector<Variant> variants;
    };

    uint32_t version = 0xF0000006;
    std::vector<uint64_t> property_slots; // up to 32; the rest are empty
    std::vector<Entry> entries;
    std::vector<Record> records;

    std::string table() const {
        std::string out = u32_bytes(uint32_t(entries.size()));
        for (size_t i = 0; i < 32; ++i)
            out += u64_bytes(i < property_slots.size() ? property_slots[i] : 0);
        for (const Entry &e : entries) {
            out += u64_bytes(e.type) + u64_bytes(e.name);
            if (version >= 0xF0000005) out += u32_bytes(e.mode);
            if (version >= 0xF0000006) out += u32_bytes(0xDEADBEEF);
        }
        return out;
    }

    static std::string record(const Record &r) {
        std::string out = u64_bytes(r.type) + u64_bytes(r.name) + u32_bytes(uint32_t(r.variants.size())) +
                          u32_bytes(r.stream_offset);
        for (const Variant &v : r.variants)
            out += u32_bytes(v.property_mask) + u32_bytes(uint32_t(v.data.size())) + u32_bytes(v.stream_size);
        for (const Variant &v : r.variants)
            out += v.data;
        return out;
    }

    // The uncompressed content of the stream.
    std::string content() const {
        std::string out = table();
        for (const Record &r : records)
            out += record(r);
        return out;
    }

    std::string file() const { return u32_bytes(version) + compressed_stream(content()); }
};

} // namespace tarrowen::test
