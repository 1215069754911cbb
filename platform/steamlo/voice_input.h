#pragma once
// A user's microphone in this process: samples a harness injects, then, for engine runs, the file
// `STEAMLO_VOICE_INPUT` (16-bit mono PCM at 11025 Hz) read at the pace of the performance counter
// while recording, in frames of at least 40 ms. Only the start and stop calls reach the core (counted there).
#include "foundation/collection/array.h"
#include "foundation/thread/mutex.h"

#include <cstdio>

namespace steamlo {

using namespace tarrowen;

struct VoiceInput {
    explicit VoiceInput(Allocator &a) : injected(a) {}
    ~VoiceInput() {
        if (file) fclose(file);
    }
    VoiceInput(const VoiceInput &) = delete;
    VoiceInput &operator=(const VoiceInput &) = delete;

    Mutex lock;
    bool recording = false;
    Array<i16> injected; // waiting samples from `read` on
    u32 read = 0;
    FILE *file = nullptr;
    bool file_opened = false; // tried once
    u64 started = 0;          // counter value when recording began
    u64 file_samples = 0;     // file samples taken since then
};

} // namespace steamlo
