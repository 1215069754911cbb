#pragma once
// Our lossless voice codec: a 4-byte header ('V', version 1, u16 little-endian sample count) and the
// 16-bit mono samples at 11025 Hz, little-endian. Exact samples come back, so tests compare them.
#include "foundation/types.h"
#include "steamlo/steam_types.h"

namespace steamlo {

using namespace tarrowen;

enum : u32 {
    VOICE_SAMPLE_RATE = 11025,
    VOICE_HEADER = 4,
    VOICE_PACKET_LIMIT = 1150, // a packet never exceeds this
    VOICE_PACKET_SAMPLES = (VOICE_PACKET_LIMIT - VOICE_HEADER) / 2,
    VOICE_FRAME_SAMPLES = VOICE_SAMPLE_RATE / 25, // what the file microphone hands out at least: 40 ms
};

// Encodes up to VOICE_PACKET_SAMPLES of `samples` (fewer when `capacity` is smaller); the packet's
// size, 0 when not even one sample fits. `taken` gets the samples used.
u32 encode_voice(const i16 *samples, u32 count, u8 *out, u32 capacity, u32 &taken);

// Decodes one packet into `out`; `written` gets the PCM bytes (0 on failure). A packet whose
// header or size is wrong is k_EVoiceResultDataCorrupted, a rate other than ours
// k_EVoiceResultUnsupportedCodec, a destination too small k_EVoiceResultBufferTooSmall.
EVoiceResult decode_voice(const void *packet, u32 size, void *out, u32 capacity, u32 *written, u32 rate);

} // namespace steamlo
