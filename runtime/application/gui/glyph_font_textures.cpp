/*
 * Decodes a font's curve and band texels into buffers the caller has sized from the header. Raw
 * texels are copied; others are unpacked from literal runs and back references, and plane-split
 * ones then have their bytes summed and interleaved row by row. That last step needs a scratch
 * row, either the caller's or a static one guarded by a mutex. Faults come back as string
 * literals, null meaning success. The font data must already have passed glyph_font_fault, since
 * the raw copy and the shared row rely on its size limits.
 */
#include "application/gui/glyph_font.h"
#include "application/gui/glyph_font_check.h"
#include "foundation/thread/mutex.h"

#include <cstring>

namespace tarrowen {

namespace {

// For callers without a scratch row: one row of the widest texture a font may have.
struct SharedTexelRow {
    Mutex lock;
    u8 bytes[u64(GLYPH_FONT_MAX_TEXTURE_WIDTH) * GLYPH_TEXEL_BYTES];
};

// Built on the first call, so the row takes no set-up until a caller comes without scratch.
SharedTexelRow &shared_texel_row() {
    static SharedTexelRow row;
    return row;
}

struct TexelFaults {
    const char *truncated, *before_start, *short_output;
};
const TexelFaults CURVE_FAULTS = {"has curve texels that end inside a run",
                                  "has curve texels that copy from before their start",
                                  "has curve texels that decode to less than the texture"};
const TexelFaults BAND_FAULTS = {"has band texels that end inside a run",
                                 "has band texels that copy from before their start",
                                 "has band texels that decode to less than the texture"};

// Literal runs and back references; writing stops once the texture is full.
const char *decompress_texels(const u8 *in, u32 n, u8 *out, u64 out_size, const TexelFaults &faults) {
    u64 written = 0;
    u32 i = 0;
    while (i < n && written < out_size) {
        // The top three bits pick the kind of run and the low five its length or, in the long
        // kinds, the operand width. For example 0x43 is kind 2 with m = 3: a match of 7 bytes.
        const u32 c = in[i++], t = c >> 5, m = c & 31;
        static const u8 OPERANDS[8][2] = {{0, 0}, {1, 2}, {1, 1}, {2, 3}, {2, 2}, {3, 4}, {0, 0}, {0, 0}};
        // Kinds 6 and 7 end the stream; as the texture is not full at this point, the result is
        // the short-output fault.
        if (t >= 6) break;
        const u32 operands = OPERANDS[t][m != 0];
        if (n - i < operands) return faults.truncated;
        const u8 *b = in + i;
        i += operands;
        u64 length = 0, distance = 0;
        bool literal = false;
        switch (t) {
        case 0:
            length = m + 1;
            literal = true;
            break;
        case 1:
            // Continues where the shorter forms stop: kind 0 covers 1 to 32 bytes, one operand
            // byte 33 to 288, two operand bytes 289 and up. Matches step the same way at 4, 36 and
            // 292.
            length = m ? (b[0] * 256u + b[1]) + 289u : b[0] + 33u;
            literal = true;
            break;
        case 2:
            length = m + 4;
            distance = b[0];
            break;
        case 3:
            length = m ? (b[0] * 256u + b[1]) + 292u : b[0] + 36u;
            distance = m ? b[2] : b[1];
            break;
        case 4:
            length = m + 4;
            distance = b[0] * 256u + b[1];
            break;
        default:
            length = m ? (b[0] * 256u + b[1]) + 292u : b[0] + 36u;
            distance = m ? b[2] * 256u + b[3] : b[1] * 256u + b[2];
            break;
        }
        const u64 room = out_size - written;
        // The last run may be longer than the texture has room for; it is clipped, not rejected.
        const u64 copied = length < room ? length : room;
        if (literal) {
            // Tests the full length, so a clipped literal must still be wholly present in the
            // input.
            if (n - i < length) return faults.truncated;
            memcpy(out + written, in + i, copied);
            i += u32(length);
        } else {
            // Distances are stored less one: 0 means the byte just written, so a match needs at
            // least distance + 1 bytes of output before it.
            if (distance + 1 > written) return faults.before_start;
            // Byte by byte: a match may read what it has just written.
            const u8 *from = out + written - distance - 1;
            for (u64 k = 0; k < copied; ++k)
                out[written + k] = from[k];
        }
        written += copied;
    }
    return written < out_size ? faults.short_output : nullptr;
}

// Each row holds four planes of width x 2 bytes, each stored as differences: byte i of plane k
// becomes byte 4i + k of the row.
void join_planes(u8 *texels, u32 width, u32 height, u8 *scratch) {
    const u64 row_bytes = u64(width) * GLYPH_TEXEL_BYTES, plane_bytes = u64(width) * 2;
    for (u32 y = 0; y < height; ++y) {
        u8 *row = texels + y * row_bytes;
        // The row is rebuilt in place, so its planes are copied out before the interleaved bytes
        // overwrite them.
        memcpy(scratch, row, row_bytes);
        for (u32 k = 0; k < 4; ++k) {
            u8 *plane = scratch + k * plane_bytes;
            // Restarts for each plane of each row and wraps at 256: stored bytes 5, 3, 255 in
            // plane 0 become 5, 8, 7 at row bytes 0, 4 and 8.
            u8 sum = 0;
            for (u64 i = 0; i < plane_bytes; ++i) {
                sum = u8(sum + plane[i]);
                row[4 * i + k] = sum;
            }
        }
    }
}

const char *fill_texture(const GlyphFontHeader *header, const GlyphTextureData &d, u8 *texels, u8 *scratch,
                         const TexelFaults &faults) {
    const u64 bytes = u64(d.width) * d.height * GLYPH_TEXEL_BYTES;
    const u8 *stored = glyph_font_bytes(header, d.offset);
    if (d.encoding == GLYPH_TEXELS_RAW) {
        memcpy(texels, stored, bytes);
        return nullptr;
    }
    if (const char *fault = decompress_texels(stored, d.stored_size, texels, bytes, faults)) return fault;
    if (d.encoding != GLYPH_TEXELS_PLANE_SPLIT) return nullptr;
    // A caller's scratch must hold one full row of this texture; it avoids waiting on the shared
    // lock.
    if (scratch) {
        join_planes(texels, d.width, d.height, scratch);
    } else {
        SharedTexelRow &shared = shared_texel_row();
        ScopedLock lock(shared.lock);
        join_planes(texels, d.width, d.height, shared.bytes);
    }
    return nullptr;
}

} // namespace

const char *GlyphFont::fill_textures(const GlyphFontHeader *header, u8 *curve_texels, u8 *band_texels,
                                     u8 *scratch) {
    if (const char *fault = fill_texture(header, header->textures[GlyphFontHeader::CURVE], curve_texels,
                                         scratch, CURVE_FAULTS))
        return fault;
    return fill_texture(header, header->textures[GlyphFontHeader::BAND], band_texels, scratch, BAND_FAULTS);
}

} // namespace tarrowen
