/*
 * Keeps a set of search filters and the list of lobbies last found with them. refresh passes the
 * filters to the platform and starts an asynchronous request, whose result arrives in on_list and
 * replaces the list. Names not yet known get a placeholder, which on_data_update replaces when the
 * lobby's data comes in. The refreshing flag is held from the request until its result, so filters
 * changed meanwhile apply from the next refresh.
 */
#include "steam/network/steam_lobby_browser.h"

#include "foundation/utility/format_bounded_utf8.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstring>

namespace tarrowen {

SteamLobbyBrowser::SteamLobbyBrowser(Allocator &backing)
    : data_update(this, &SteamLobbyBrowser::on_data_update), allocator("steam_lobby_browser", backing),
      lobbies(allocator), refreshing(0), filter_count(0), filters(), slots_filter_set(0), slots(0),
      distance_filter_set(0), distance(0), result_count(DEFAULT_RESULT_COUNT) {}

void SteamLobbyBrowser::set_name(LobbyEntry &entry, const char *name) {
    format_bounded_utf8(entry.name, sizeof entry.name, "%s", name);
}

void SteamLobbyBrowser::refresh() {
    if (refreshing) return;
    if (ISteamMatchmaking *mm = SteamMatchmaking()) {
        // The platform applies these filters only to the next list request, so the whole set is
        // handed over again each time, before RequestLobbyList.
        for (u32 i = 0; i < filter_count; ++i) {
            const LobbyFilter &f = filters[i];
            if (f.is_string)
                mm->AddRequestLobbyListStringFilter(f.key, f.value.text, f.comparison);
            else if (f.is_near)
                mm->AddRequestLobbyListNearValueFilter(f.key, f.value.number);
            else
                mm->AddRequestLobbyListNumericalFilter(f.key, f.value.number, f.comparison);
        }
        if (slots_filter_set) mm->AddRequestLobbyListFilterSlotsAvailable(i32(slots));
        if (distance_filter_set) mm->AddRequestLobbyListDistanceFilter(i32(distance));
        mm->AddRequestLobbyListResultCountFilter(i32(result_count));
        list_call.set(mm->RequestLobbyList(), this, &SteamLobbyBrowser::on_list);
    }
    refreshing = 1;
}

// Old entries stay in the array but are out of reach with the count at 0; add_filter zeroes a slot
// before using it again.
void SteamLobbyBrowser::clear_filters() {
    filter_count = 0;
    slots_filter_set = 0;
    distance_filter_set = 0;
    result_count = DEFAULT_RESULT_COUNT;
}

SteamLobbyBrowser::LobbyFilter *SteamLobbyBrowser::add_filter(const char *key, bool is_string, bool is_near,
                                                              i32 comparison) {
    // With the table full the caller gets null and the new filter is left out; those already added
    // stay.
    if (filter_count >= MAX_FILTERS) return nullptr;
    LobbyFilter &f = filters[filter_count++];
    memset(&f, 0, sizeof f);
    f.is_string = is_string;
    f.is_near = is_near;
    f.comparison = comparison;
    format_bounded_utf8(f.key, sizeof f.key, "%s", key);
    return &f;
}

void SteamLobbyBrowser::add_string_filter(const char *key, const char *value, i32 comparison) {
    if (LobbyFilter *f = add_filter(key, true, false, comparison))
        format_bounded_utf8(f->value.text, sizeof f->value.text, "%s", value);
}

void SteamLobbyBrowser::add_numeric_filter(const char *key, i32 value, i32 comparison) {
    if (LobbyFilter *f = add_filter(key, false, false, comparison)) f->value.number = value;
}

void SteamLobbyBrowser::add_near_filter(const char *key, i32 value) {
    if (LobbyFilter *f = add_filter(key, false, true, 0)) f->value.number = value;
}

void SteamLobbyBrowser::set_slots_filter(u32 count) {
    slots_filter_set = 1;
    slots = count;
}

void SteamLobbyBrowser::set_distance_filter(u32 value) {
    distance_filter_set = 1;
    distance = value;
}

void SteamLobbyBrowser::set_result_count(u32 count) {
    result_count = count;
}

void SteamLobbyBrowser::on_list(LobbyMatchList_t *list, bool) {
    lobbies.clear();
    // Cleared before the interface check, so the early return below still allows another refresh.
    refreshing = 0;
    ISteamMatchmaking *mm = SteamMatchmaking();
    if (!mm) return;
    // The count is the platform's word; the list ends at the first index it has nothing for.
    for (u32 i = 0; i < list->lobbies_matching && i < 0x7FFFFFFF; ++i) {
        LobbyEntry e;
        e.id = mm->GetLobbyByIndex(i32(i));
        if (!e.id) break;
        const char *name = mm->GetLobbyData(e.id, "name");
        if (!name || !name[0]) {
            // Asks for the missing data and shows the id in hex until it arrives, so id 0x1f is
            // listed as "Lobby 1f".
            mm->RequestLobbyData(e.id);
            snprintf(e.name, sizeof e.name, "Lobby %llx", static_cast<unsigned long long>(e.id));
        } else {
            set_name(e, name);
        }
        lobbies.push_back(e);
    }
}

void SteamLobbyBrowser::on_data_update(LobbyDataUpdate_t *update) {
    ISteamMatchmaking *mm = SteamMatchmaking();
    if (!mm) return;
    for (LobbyEntry &e : lobbies) {
        // Updates can concern lobbies outside the list; these match no entry and change nothing.
        if (e.id != update->lobby) continue;
        const char *name = mm->GetLobbyData(e.id, "name");
        // An empty name leaves the entry's present text, placeholder or earlier name, in place.
        if (name && name[0]) set_name(e, name);
        return;
    }
}

} // namespace tarrowen
