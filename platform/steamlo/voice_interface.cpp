// ISteamUser's voice calls. Recording and the codec are answered here, in the calling process,
// in both backends; the core only counts the start and stop calls.
#include "steamlo/hooks.h"
#include "steamlo/op_calls.h"
#include "steamlo/user_layouts.h"
#include "steamlo/voice_codec.h"

#include "foundation/os/clock.h"

#include <cstdlib>

using namespace steamlo;

namespace {

// The file's samples due since recording began, at most `capacity`, into `out`; nothing until a
// frame's worth is due.
u32 read_voice_file(VoiceInput &v, i16 *out, u32 capacity) {
    if (!v.file_opened) {
        v.file_opened = true;
        const char *path = getenv("STEAMLO_VOICE_INPUT");
        if (path && *path) v.file = fopen(path, "rb");
    }
    if (!v.file) return 0;
    const u64 elapsed = os::performance_counter() - v.started;
    const u64 frequency = os::performance_frequency();
    const u64 due = u64((unsigned __int128)elapsed * VOICE_SAMPLE_RATE / frequency);
    // Like a microphone's codec, whole frames only: a fast game loop must not cut the voice into
    // packets of a few samples each.
    if (due < v.file_samples + VOICE_FRAME_SAMPLES) return 0;
    u64 want = due - v.file_samples;
    if (want > capacity) want = capacity;
    const size_t n = fread(out, 2, size_t(want), v.file);
    v.file_samples += n;
    return u32(n);
}

} // namespace

void ISteamUser::StartVoiceRecording() {
    {
        ScopedLock lock(context->voice.lock);
        VoiceInput &v = context->voice;
        if (!v.recording) {
            v.recording = true;
            v.started = os::performance_counter();
            v.file_samples = 0;
        }
    }
    send_op(*context, StartVoiceRequest{});
}

void ISteamUser::StopVoiceRecording() {
    {
        ScopedLock lock(context->voice.lock);
        context->voice.recording = false;
    }
    send_op(*context, StopVoiceRequest{});
}

EVoiceResult ISteamUser::GetVoice(bool want_compressed, void *destination, uint32_t capacity,
                                  uint32_t *written, bool want_uncompressed, void *, uint32_t,
                                  uint32_t *uncompressed_written, uint32_t) {
    if (written) *written = 0;
    if (uncompressed_written) *uncompressed_written = 0;
    if (!want_compressed || want_uncompressed || !destination || !written)
        return k_EVoiceResultNotInitialized;
    if (capacity < VOICE_HEADER + 2) return k_EVoiceResultBufferTooSmall;
    ScopedLock lock(context->voice.lock);
    VoiceInput &v = context->voice;
    if (!v.recording) return k_EVoiceResultNotRecording;
    i16 samples[VOICE_PACKET_SAMPLES];
    u32 count = 0;
    while (count < VOICE_PACKET_SAMPLES && v.read < v.injected.size())
        samples[count++] = v.injected[v.read++];
    if (v.read == v.injected.size()) {
        v.injected.clear();
        v.read = 0;
    }
    count += read_voice_file(v, samples + count, VOICE_PACKET_SAMPLES - count);
    if (count == 0) return k_EVoiceResultNoData;
    u32 taken = 0;
    const u32 size = encode_voice(samples, count, static_cast<u8 *>(destination), capacity, taken);
    // What did not fit waits for the next call.
    if (taken < count) {
        Array<i16> rest(v.injected.allocator());
        for (u32 i = taken; i < count; ++i)
            rest.push_back(samples[i]);
        for (u32 i = v.read; i < v.injected.size(); ++i)
            rest.push_back(v.injected[i]);
        v.injected = rest;
        v.read = 0;
    }
    *written = size;
    return k_EVoiceResultOK;
}

EVoiceResult ISteamUser::DecompressVoice(const void *compressed, uint32_t size, void *destination,
                                         uint32_t capacity, uint32_t *written, uint32_t sample_rate) {
    return decode_voice(compressed, size, destination, capacity, written, sample_rate);
}

void hooks::inject_voice(UserContext &user, const i16 *samples, u32 count) {
    ScopedLock lock(user.voice.lock);
    for (u32 i = 0; i < count; ++i)
        user.voice.injected.push_back(samples[i]);
}
