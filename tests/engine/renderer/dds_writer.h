#pragma once

#include "foundation/types.h"

#include <cstring>
#include <functional>
#include <vector>

namespace tarrowen::test {

// The bytes of a DDS file: the magic, the 31 header words (after the magic) as the fields say, the
// extended header when `dx10` is set, and `data` bytes of surface data (counting up from 1).
struct DdsWriter {
    u32 width = 4, height = 4, depth = 0, mips = 1;
    u32 four_cc = 0; // as written; see `code`
    u32 bit_count = 0, masks[4] = {};
    u32 caps2 = 0;
    bool dx10 = false;
    u32 extended[5] = {}; // DXGI format, dimension, misc flag, array size, misc flags 2
    u64 data = 0;
    std::function<void(u32 *)> edit; // changes the header words last

    static u32 code(const char *text) {
        u32 v;
        memcpy(&v, text, 4);
        return v;
    }

    std::vector<u8> bytes() const {
        u32 h[31] = {};
        h[0] = 124;
        h[1] = 0x1007;
        h[2] = height;
        h[3] = width;
        h[5] = depth;
        h[6] = mips;
        h[18] = 32;
        h[20] = dx10 ? code("DX10") : four_cc;
        h[21] = bit_count;
        memcpy(&h[22], masks, sizeof masks);
        h[26] = 0x1000;
        h[27] = caps2;
        if (edit) edit(h);
        std::vector<u8> out = {'D', 'D', 'S', ' '};
        const u8 *p = reinterpret_cast<const u8 *>(h);
        out.insert(out.end(), p, p + sizeof h);
        if (dx10) {
            const u8 *x = reinterpret_cast<const u8 *>(extended);
            out.insert(out.end(), x, x + sizeof extended);
        }
        for (u64 i = 0; i < data; ++i)
            out.push_back(u8(i + 1));
        return out;
    }
};

} // namespace tarrowen::test
