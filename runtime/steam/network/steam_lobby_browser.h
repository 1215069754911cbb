#pragma once

#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "steamlo/steam_callbacks.h"

namespace tarrowen {

// Searches the platform's lobby list with filters and keeps the result with each lobby's name.
// The filters stay set for later refreshes.
class SteamLobbyBrowser {
public:
    enum : u32 {
        MAX_FILTERS = 16,
        DEFAULT_RESULT_COUNT = 50,
        NAME_SIZE = 256,
        KEY_SIZE = 32,
        VALUE_SIZE = 256
    };

    struct LobbyEntry {
        u64 id;
        char name[NAME_SIZE];
    };

    struct LobbyFilter {
        u8 is_string;
        u8 is_near;
        i32 comparison;
        char key[KEY_SIZE];
        union {
            char text[VALUE_SIZE];
            i32 number;
        } value;
    };

    explicit SteamLobbyBrowser(Allocator &backing);
    // A lobby's name text (outside bytes) cut into its field on a character boundary.
    static void set_name(LobbyEntry &entry, const char *name);
    SteamLobbyBrowser(const SteamLobbyBrowser &) = delete;
    SteamLobbyBrowser &operator=(const SteamLobbyBrowser &) = delete;

    // Nothing while a request runs.
    void refresh();
    void clear_filters();
    // Each ignored past the 16th filter.
    void add_string_filter(const char *key, const char *value, i32 comparison);
    void add_numeric_filter(const char *key, i32 value, i32 comparison);
    void add_near_filter(const char *key, i32 value);
    void set_slots_filter(u32 count);
    void set_distance_filter(u32 distance);
    void set_result_count(u32 count);

    SteamCallResult<SteamLobbyBrowser, LobbyMatchList_t> list_call;
    SteamCallback<SteamLobbyBrowser, LobbyDataUpdate_t> data_update;
    ChildAllocator allocator;
    Array<LobbyEntry> lobbies;
    u8 refreshing;
    u32 filter_count;
    LobbyFilter filters[MAX_FILTERS];
    u8 slots_filter_set;
    u32 slots;
    u8 distance_filter_set;
    u32 distance;
    u32 result_count;

private:
    LobbyFilter *add_filter(const char *key, bool is_string, bool is_near, i32 comparison);
    void on_list(LobbyMatchList_t *list, bool io_failure);
    void on_data_update(LobbyDataUpdate_t *update);
};

} // namespace tarrowen
