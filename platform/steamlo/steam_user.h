#pragma once
// Identity and tickets of a user, and of a game-server user.
#include "steamlo/steam_types.h"

namespace steamlo {
struct UserContext;
}

class ISteamUser {
public:
    explicit ISteamUser(steamlo::UserContext &context) : context(&context) {}
    uint64_t GetSteamID();
    bool BLoggedOn();
    // At most `capacity` (up to 1024) bytes; 0 when no ticket could be made. Callback 163 follows.
    HAuthTicket GetAuthSessionTicket(void *ticket, int32_t capacity, uint32_t *size);
    void CancelAuthTicket(HAuthTicket ticket);
    // 0 for bytes issued to `steam_id` and not cancelled (callback 143 follows), else 1.
    int32_t BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id);
    void EndAuthSession(uint64_t steam_id);
    // Call result 154 follows.
    SteamAPICall_t RequestEncryptedAppTicket(void *data, int32_t size);
    bool GetEncryptedAppTicket(void *ticket, int32_t capacity, uint32_t *size);
    bool GetUserDataFolder(char *buffer, int32_t capacity);
    // Voice: the microphone is this process's (voice_input.h), the codec ours (voice_codec.h).
    void StartVoiceRecording();
    void StopVoiceRecording();
    // Compressed voice only: the uncompressed arguments must ask for nothing.
    EVoiceResult GetVoice(bool want_compressed, void *destination, uint32_t capacity, uint32_t *written,
                          bool want_uncompressed, void *uncompressed, uint32_t uncompressed_capacity,
                          uint32_t *uncompressed_written, uint32_t uncompressed_rate);
    EVoiceResult DecompressVoice(const void *compressed, uint32_t size, void *destination, uint32_t capacity,
                                 uint32_t *written, uint32_t sample_rate);

private:
    steamlo::UserContext *context;
};

class ISteamGameServer {
public:
    explicit ISteamGameServer(steamlo::UserContext &context) : context(&context) {}
    uint64_t GetSteamID();
    int32_t BeginAuthSession(const void *ticket, int32_t size, uint64_t steam_id);
    void EndAuthSession(uint64_t steam_id);

private:
    steamlo::UserContext *context;
};
