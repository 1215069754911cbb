#pragma once

// Writes glyph font texels in the stored forms the engine decodes: literal runs and back
// references behind control bytes (control >> 5 the form, control & 31 a short length or the
// choice between a form's short and long operands), and the per-row byte-plane split of the
// "TCMP" encoding. A match's distance d copies from d + 1 bytes back.

#include "foundation/types.h"
#include "game_data/engine_names.h"

#include <vector>

namespace game_data {

struct GlyphTexelCompressor {
    std::vector<u8> out;

    enum : u32 {
        LONGEST_LITERAL = 65535 + 289,
        LONGEST_MATCH = 65535 + 292,
        FARTHEST_MATCH = 65535,
        SHORTEST_MATCH = 4,
    };

    // Form 0 up to 32 bytes, form 1 with one length byte up to 288, with two above; longer runs
    // are split.
    void literal(const u8 *bytes, u64 n) {
        while (n) {
            const u32 run = n < LONGEST_LITERAL ? u32(n) : u32(LONGEST_LITERAL);
            if (run <= 32) {
                out.push_back(u8(run - 1));
            } else if (run <= 288) {
                out.push_back(0x20);
                out.push_back(u8(run - 33));
            } else {
                out.push_back(0x21);
                out.push_back(u8((run - 289) >> 8));
                out.push_back(u8(run - 289));
            }
            out.insert(out.end(), bytes, bytes + run);
            bytes += run;
            n -= run;
        }
    }

    // The shortest form for the length and distance (distance <= 65535); longer matches are
    // split, and a remainder under 4 bytes is left to the caller (returned).
    u32 match(u32 length, u32 distance) {
        while (length >= SHORTEST_MATCH) {
            const u32 part = length < LONGEST_MATCH ? length : u32(LONGEST_MATCH);
            const bool near = distance < 256;
            if (part <= 35) {
                out.push_back(u8((near ? 2 : 4) << 5 | (part - 4)));
                if (!near) out.push_back(u8(distance >> 8));
            } else if (part <= 291) {
                out.push_back(u8((near ? 3 : 5) << 5));
                out.push_back(u8(part - 36));
                if (!near) out.push_back(u8(distance >> 8));
            } else {
                out.push_back(u8((near ? 3 : 5) << 5 | 1));
                out.push_back(u8((part - 292) >> 8));
                out.push_back(u8(part - 292));
                if (!near) out.push_back(u8(distance >> 8));
            }
            out.push_back(u8(distance));
            length -= part;
            // A remainder too short for a match of its own joins the next literal.
            if (length && length < SHORTEST_MATCH) break;
        }
        return length;
    }

    void stop() { out.push_back(0xC0); }

    // Greedy matching over a hash of 4-byte prefixes, a bounded number of candidates each.
    static std::vector<u8> compress(const std::vector<u8> &in) {
        GlyphTexelCompressor c;
        const u64 n = in.size();
        const u32 BUCKETS = 1u << 16, NONE = ~0u, CANDIDATES = 32;
        std::vector<u32> head(BUCKETS, NONE), previous(n, NONE);
        const auto hash = [&](u64 i) {
            const u32 v = u32(in[i]) | u32(in[i + 1]) << 8 | u32(in[i + 2]) << 16 | u32(in[i + 3]) << 24;
            return (v * 2654435761u) >> 16;
        };
        const auto insert = [&](u64 i) {
            if (i + 4 > n) return;
            const u32 h = hash(i);
            previous[i] = head[h];
            head[h] = u32(i);
        };
        u64 literal_start = 0, i = 0;
        while (i < n) {
            u32 best = 0, best_distance = 0;
            if (i + 4 <= n) {
                u32 tried = 0;
                for (u32 j = head[hash(i)]; j != NONE && i - j - 1 <= FARTHEST_MATCH && tried < CANDIDATES;
                     j = previous[j], ++tried) {
                    u32 length = 0;
                    while (i + length < n && length < LONGEST_MATCH && in[j + length] == in[i + length])
                        ++length;
                    if (length > best) {
                        best = length;
                        best_distance = u32(i - j - 1);
                    }
                }
            }
            if (best < SHORTEST_MATCH) {
                insert(i++);
                continue;
            }
            c.literal(in.data() + literal_start, i - literal_start);
            const u32 left = c.match(best, best_distance);
            for (u64 k = 0; k < best - left; ++k)
                insert(i + k);
            i += best - left;
            literal_start = i;
        }
        c.literal(in.data() + literal_start, n - literal_start);
        return c.out;
    }

    // The inverse of the decoder's plane join: per row of `width` texels, byte 4i + k goes to byte
    // i of plane k, and each plane is stored as differences.
    static std::vector<u8> split_planes(const std::vector<u8> &texels, u32 width, u32 height) {
        std::vector<u8> out(texels.size());
        const u64 row_bytes = u64(width) * 8, plane_bytes = u64(width) * 2;
        for (u64 y = 0; y < height; ++y) {
            const u8 *row = texels.data() + y * row_bytes;
            u8 *to = out.data() + y * row_bytes;
            for (u32 k = 0; k < 4; ++k) {
                u8 previous_byte = 0;
                for (u64 i = 0; i < plane_bytes; ++i) {
                    const u8 b = row[4 * i + k];
                    to[k * plane_bytes + i] = u8(b - previous_byte);
                    previous_byte = b;
                }
            }
        }
        return out;
    }
};

} // namespace game_data
