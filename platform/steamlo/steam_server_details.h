#pragma once
// What a server query reports of a game server.
#include "steamlo/steam_types.h"

struct SteamServerAddress {
    uint32_t ip; // a.b.c.d as (a << 24) | (b << 16) | (c << 8) | d
    uint16_t connection_port;
    uint16_t query_port;
};

struct SteamServerDetails {
    SteamServerAddress address;
    int32_t ping; // milliseconds
    AppId_t app_id;
    int32_t players;
    int32_t max_players;
    int32_t bots;
    int32_t server_version;
    uint8_t password;
    uint8_t secure;
    char map[32];
    char game_description[256];
    char server_name[64];
    char tags[128];
    uint64_t steam_id;
};
