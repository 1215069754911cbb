#include "steamlo/voice_codec.h"

#include <cstring>

namespace steamlo {

u32 encode_voice(const i16 *samples, u32 count, u8 *out, u32 capacity, u32 &taken) {
    taken = 0;
    if (capacity > VOICE_PACKET_LIMIT) capacity = VOICE_PACKET_LIMIT;
    if (capacity < VOICE_HEADER + 2 || count == 0) return 0;
    u32 n = (capacity - VOICE_HEADER) / 2;
    if (n > count) n = count;
    out[0] = 'V';
    out[1] = 1;
    out[2] = u8(n);
    out[3] = u8(n >> 8);
    for (u32 i = 0; i < n; ++i) {
        const u16 v = u16(samples[i]);
        out[VOICE_HEADER + 2 * i] = u8(v);
        out[VOICE_HEADER + 2 * i + 1] = u8(v >> 8);
    }
    taken = n;
    return VOICE_HEADER + 2 * n;
}

EVoiceResult decode_voice(const void *packet, u32 size, void *out, u32 capacity, u32 *written, u32 rate) {
    if (written) *written = 0;
    const u8 *p = static_cast<const u8 *>(packet);
    if (!p || size < VOICE_HEADER || size > VOICE_PACKET_LIMIT || p[0] != 'V' || p[1] != 1)
        return k_EVoiceResultDataCorrupted;
    const u32 n = u32(p[2]) | u32(p[3]) << 8;
    if (n == 0 || size != VOICE_HEADER + 2 * n) return k_EVoiceResultDataCorrupted;
    if (rate != VOICE_SAMPLE_RATE) return k_EVoiceResultUnsupportedCodec;
    if (!out || capacity < 2 * n) return k_EVoiceResultBufferTooSmall;
    // Little-endian on the wire and in memory here.
    memcpy(out, p + VOICE_HEADER, 2 * n);
    if (written) *written = 2 * n;
    return k_EVoiceResultOK;
}

} // namespace steamlo
