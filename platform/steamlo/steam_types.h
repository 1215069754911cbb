#pragma once
// Plain types of the stand-in's Steam-shaped interface. Steam ids are 64-bit words: account 0-31,
// instance 32-51, account type 52-55, universe 56-63.
#include <cstdint>

using SteamAPICall_t = uint64_t; // 0: not issued
using HAuthTicket = uint32_t;    // 0: none
using HServerQuery = int32_t;    // all bits set: invalid
using AppId_t = uint32_t;
using HServerListRequest = uint32_t; // 0: none

constexpr SteamAPICall_t k_uAPICallInvalid = 0;
constexpr HAuthTicket k_HAuthTicketInvalid = 0;
constexpr HServerQuery HSERVERQUERY_INVALID = -1;

// Send types of SendP2PPacket.
enum EP2PSend : int32_t {
    k_EP2PSendUnreliable = 0,
    k_EP2PSendUnreliableNoDelay = 1,
    k_EP2PSendReliable = 2,
};

// Results of the voice calls of ISteamUser.
enum EVoiceResult : int32_t {
    k_EVoiceResultOK = 0,
    k_EVoiceResultNotInitialized = 1,
    k_EVoiceResultNotRecording = 2,
    k_EVoiceResultNoData = 3,
    k_EVoiceResultBufferTooSmall = 4,
    k_EVoiceResultDataCorrupted = 5,
    k_EVoiceResultUnsupportedCodec = 7,
};

// Flags of a callback registration: a game-server registration hears game-server users only.
enum : uint8_t {
    k_ECallbackFlagsRegistered = 1,
    k_ECallbackFlagsGameServer = 2,
};

namespace steamlo {

enum AccountType : uint32_t {
    ACCOUNT_INDIVIDUAL = 1,
    ACCOUNT_GAME_SERVER = 3,
    ACCOUNT_ANONYMOUS_GAME_SERVER = 4,
    ACCOUNT_LOBBY = 8, // the ids of lobbies
};

constexpr uint64_t make_steam_id(uint32_t account, uint32_t type, uint32_t instance = 1,
                                 uint32_t universe = 1) {
    return uint64_t(account) | (uint64_t(instance & 0xFFFFF) << 32) | (uint64_t(type & 0xF) << 52) |
           (uint64_t(universe & 0xFF) << 56);
}
constexpr uint32_t account_of(uint64_t id) {
    return uint32_t(id);
}
constexpr uint32_t instance_of(uint64_t id) {
    return uint32_t(id >> 32) & 0xFFFFF;
}
constexpr uint32_t account_type_of(uint64_t id) {
    return uint32_t(id >> 52) & 0xF;
}
constexpr uint32_t universe_of(uint64_t id) {
    return uint32_t(id >> 56);
}
constexpr bool is_game_server_id(uint64_t id) {
    return account_type_of(id) == ACCOUNT_GAME_SERVER || account_type_of(id) == ACCOUNT_ANONYMOUS_GAME_SERVER;
}

} // namespace steamlo
