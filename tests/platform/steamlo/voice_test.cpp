// The stand-in's microphone and codec: injected and file samples come back exactly through
// GetVoice and DecompressVoice, the file at the counter's pace, and malformed packets fail.
#include "steamlo/hooks.h"
#include "steamlo/ops.h"
#include "steamlo/voice_codec.h"
#include "support/steam/steam_world.h"

#include "foundation/os/clock.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tarrowen::test;
using namespace steamlo;

namespace {

u64 fake_counter = 0;
u64 read_fake_counter() {
    return fake_counter;
}

// GetVoice then DecompressVoice; the samples, empty when GetVoice gave `expected` other than OK.
std::vector<i16> take_voice(EVoiceResult expected = k_EVoiceResultOK) {
    u8 packet[VOICE_PACKET_LIMIT];
    u32 size = 0;
    EXPECT_EQ(SteamUser()->GetVoice(true, packet, sizeof packet, &size, false, nullptr, 0, nullptr, 11025),
              expected);
    if (expected != k_EVoiceResultOK) return {};
    EXPECT_LE(size, u32(VOICE_PACKET_LIMIT));
    std::vector<i16> pcm(11025);
    u32 written = 0;
    EXPECT_EQ(SteamUser()->DecompressVoice(packet, size, pcm.data(), u32(pcm.size() * 2), &written, 11025),
              k_EVoiceResultOK);
    pcm.resize(written / 2);
    return pcm;
}

} // namespace

TEST(SteamloVoice, InjectedSamplesComeBackExactlyWhileRecording) {
    SteamWorld world;
    UserContext &ana = world.add_user("ana");
    ScopedSteamUser scope(ana);
    const i16 samples[] = {0, 1, -1, 32767, -32768, 1234};
    hooks::inject_voice(ana, samples, 6);
    take_voice(k_EVoiceResultNotRecording);
    SteamUser()->StartVoiceRecording();
    EXPECT_EQ(take_voice(), std::vector<i16>(samples, samples + 6));
    take_voice(k_EVoiceResultNoData);

    // More than one packet holds comes out in order over several calls.
    std::vector<i16> ramp(1500);
    for (u32 i = 0; i < ramp.size(); ++i)
        ramp[i] = i16(i);
    hooks::inject_voice(ana, ramp.data(), u32(ramp.size()));
    std::vector<i16> got;
    for (int i = 0; i < 3; ++i) {
        const std::vector<i16> part = take_voice();
        EXPECT_LE(part.size(), u32(VOICE_PACKET_SAMPLES));
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, ramp);
    SteamUser()->StopVoiceRecording();
    SteamUser()->StartVoiceRecording();
    SteamUser()->StopVoiceRecording();
    EXPECT_EQ(hooks::call_count(ana.id, OP_START_VOICE), 2u);
    EXPECT_EQ(hooks::call_count(ana.id, OP_STOP_VOICE), 2u);
}

TEST(SteamloVoice, TheInputFileIsReadAtTheCountersPace) {
    char path[] = "/tmp/steamlo_voice_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<i16> file(11025);
    for (u32 i = 0; i < file.size(); ++i)
        file[i] = i16(i * 3);
    ASSERT_EQ(write(fd, file.data(), file.size() * 2), ssize_t(file.size() * 2));
    close(fd);
    setenv("STEAMLO_VOICE_INPUT", path, 1);
    tarrowen::os::set_performance_counter_override(read_fake_counter);
    const u64 hz = tarrowen::os::performance_frequency();
    {
        SteamWorld world;
        UserContext &ana = world.add_user("ana");
        ScopedSteamUser scope(ana);
        fake_counter = 5 * hz;
        SteamUser()->StartVoiceRecording();
        take_voice(k_EVoiceResultNoData);
        fake_counter += hz / 100; // 10 ms: less than a frame is due
        take_voice(k_EVoiceResultNoData);
        fake_counter += hz / 20; // 60 ms: 661 samples due, one packet's worth taken
        const std::vector<i16> first = take_voice();
        EXPECT_EQ(first, std::vector<i16>(file.begin(), file.begin() + VOICE_PACKET_SAMPLES));
        take_voice(k_EVoiceResultNoData); // the 88 samples left wait for a frame's worth
        fake_counter += 10 * hz;          // far more than the file holds: packets until its end
        std::vector<i16> rest;
        for (int i = 0; i < 40; ++i) {
            u8 packet[VOICE_PACKET_LIMIT];
            u32 size = 0;
            if (SteamUser()->GetVoice(true, packet, sizeof packet, &size, false, nullptr, 0, nullptr,
                                      11025) != k_EVoiceResultOK)
                break;
            i16 pcm[VOICE_PACKET_SAMPLES];
            u32 written = 0;
            ASSERT_EQ(decode_voice(packet, size, pcm, sizeof pcm, &written, 11025), k_EVoiceResultOK);
            rest.insert(rest.end(), pcm, pcm + written / 2);
        }
        EXPECT_EQ(rest, std::vector<i16>(file.begin() + VOICE_PACKET_SAMPLES, file.end()));
    }
    tarrowen::os::set_performance_counter_override(nullptr);
    unsetenv("STEAMLO_VOICE_INPUT");
    unlink(path);
}

TEST(SteamloVoice, TheDecoderRefusesMalformedPacketsAndSmallDestinations) {
    const i16 samples[] = {7, -7, 300};
    u8 good[16];
    u32 taken = 0;
    const u32 size = encode_voice(samples, 3, good, sizeof good, taken);
    ASSERT_EQ(size, 10u);
    ASSERT_EQ(taken, 3u);
    i16 out[8];
    u32 written = 99;
    EXPECT_EQ(decode_voice(good, size, out, sizeof out, &written, 11025), k_EVoiceResultOK);
    EXPECT_EQ(written, 6u);

    struct Case {
        const char *what;
        std::vector<u8> packet;
        u32 capacity;
        u32 rate;
        EVoiceResult result;
    };
    const std::vector<u8> ok(good, good + size);
    std::vector<u8> bad_magic = ok, bad_version = ok, long_count = ok, zero_count = ok;
    bad_magic[0] = 'X';
    bad_version[1] = 2;
    long_count[2] = 4;
    zero_count[2] = 0;
    const Case cases[] = {
        {"empty", {}, 16, 11025, k_EVoiceResultDataCorrupted},
        {"header cut", {'V', 1, 3}, 16, 11025, k_EVoiceResultDataCorrupted},
        {"magic", bad_magic, 16, 11025, k_EVoiceResultDataCorrupted},
        {"version", bad_version, 16, 11025, k_EVoiceResultDataCorrupted},
        {"count past the end", long_count, 16, 11025, k_EVoiceResultDataCorrupted},
        {"zero count", zero_count, 16, 11025, k_EVoiceResultDataCorrupted},
        {"trailing byte",
         [&] {
             auto p = ok;
             p.push_back(0);
             return p;
         }(),
         16, 11025, k_EVoiceResultDataCorrupted},
        {"rate", ok, 16, 48000, k_EVoiceResultUnsupportedCodec},
        {"destination too small", ok, 5, 11025, k_EVoiceResultBufferTooSmall},
    };
    for (const Case &c : cases) {
        written = 99;
        EXPECT_EQ(decode_voice(c.packet.data(), u32(c.packet.size()), out, c.capacity, &written, c.rate),
                  c.result)
            << c.what;
        EXPECT_EQ(written, 0u) << c.what;
    }
}
