// Any bytes as a voice packet, into a destination of any size: the decoder writes within it, says
// how much, and what it accepts encodes back to the same bytes.
#include "steamlo/voice_codec.h"

#include <cstring>

using namespace steamlo;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 2) return 0;
    const u32 capacity = (u32(data[0]) << 8 | data[1]) % 1300;
    data += 2;
    size -= 2;
    static i16 out[700];
    u32 written = 12345;
    const EVoiceResult r = decode_voice(data, u32(size), out, capacity, &written, VOICE_SAMPLE_RATE);
    if (r != k_EVoiceResultOK) {
        if (written != 0) __builtin_trap();
        return 0;
    }
    if (written > capacity || written == 0 || written % 2) __builtin_trap();
    u8 again[VOICE_PACKET_LIMIT];
    u32 taken = 0;
    const u32 n = encode_voice(out, written / 2, again, sizeof again, taken);
    if (taken != written / 2 || n != size || memcmp(again, data, n) != 0) __builtin_trap();
    return 0;
}
