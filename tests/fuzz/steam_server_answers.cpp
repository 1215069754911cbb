// What game servers and lobbies answer, as raw bytes: a server's details become a browser entry
// whose texts end inside their fields and never split a character; rule pairs keep one sorted
// value per key; a lobby name cut into its entry stays whole characters.
#include "foundation/memory/memory_globals.h"
#include "steam/network/steam_lobby_browser.h"
#include "steam/network/steam_server_browser.h"

#include <cstring>

using namespace tarrowen;

namespace {

bool ends_inside(const char *text, u32 size) {
    return memchr(text, 0, size) != nullptr;
}

// The text ends on a whole character: its last sequence has all its continuation bytes.
bool ends_on_character(const char *text) {
    const size_t n = strlen(text);
    size_t start = n;
    while (start > 0 && (u8(text[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start == 0) return n == 0;
    const u8 lead = u8(text[start - 1]);
    const size_t tail = n - start;
    if (lead < 0x80) return tail == 0;
    if (lead >= 0xF8) return true; // no sequence starts so; nothing to complete
    return tail == size_t(lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1);
}

// Every lead byte has its continuation bytes and no continuation byte stands alone; only such a
// text is held to ending on a whole character after the cut (a broken one may end broken).
bool well_formed(const char *text, size_t n) {
    for (size_t i = 0; i < n && text[i];) {
        const u8 lead = u8(text[i]);
        const size_t want = lead < 0x80                   ? 0
                            : lead >= 0xF8 || lead < 0xC0 ? 99
                            : lead >= 0xF0                ? 3
                            : lead >= 0xE0                ? 2
                                                          : 1;
        if (want == 99) return false;
        for (size_t k = 1; k <= want; ++k)
            if (i + k >= n || (u8(text[i + k]) & 0xC0) != 0x80) return false;
        i += want + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static bool started = (memory_globals::init(), true);
    (void)started;
    SteamServerDetails details;
    memset(&details, 0, sizeof details);
    memcpy(&details, data, size < sizeof details ? size : sizeof details);
    Allocator &a = memory_globals::default_allocator();
    {
        Array<SteamServerBrowser::FavoriteServer> favorites(a);
        favorites.push_back({details.address.ip, 1, details.address.query_port});
        SteamServerBrowser::ServerEntry e;
        SteamServerBrowser::fill_entry(e, details, 3, favorites);
        if (!ends_inside(e.map, sizeof e.map) ||
            !ends_inside(e.game_description, sizeof e.game_description) ||
            !ends_inside(e.server_name, sizeof e.server_name) ||
            !ends_inside(e.server_string, sizeof e.server_string) || !ends_inside(e.tags, sizeof e.tags) ||
            !e.server_name[0] || !e.favorite)
            __builtin_trap();
        const bool name_ok = well_formed(details.server_name, sizeof details.server_name);
        if (name_ok && (!ends_on_character(e.server_name) || !ends_on_character(e.server_string)))
            __builtin_trap();
        if (well_formed(details.map, sizeof details.map) && !ends_on_character(e.map)) __builtin_trap();
    }
    if (size <= sizeof details) return 0;
    // The rest: zero-separated texts, taken as rule pairs and as lobby names.
    const char *rest = reinterpret_cast<const char *>(data + sizeof details);
    const size_t left = size - sizeof details;
    char *texts = static_cast<char *>(a.allocate_pointer(left + 2, 1));
    memcpy(texts, rest, left);
    texts[left] = texts[left + 1] = 0;
    {
        ServerDataQuery rules(a);
        SteamLobbyBrowser::LobbyEntry entry;
        for (size_t at = 0; at < left;) {
            const char *key = texts + at;
            at += strlen(key) + 1;
            const char *value = texts + (at <= left ? at : left);
            at += strlen(value) + 1;
            rules.RuleResponded(key, value);
            SteamLobbyBrowser::set_name(entry, key);
            if (!ends_inside(entry.name, sizeof entry.name)) __builtin_trap();
            if (well_formed(key, strlen(key)) && !ends_on_character(entry.name)) __builtin_trap();
        }
        for (u32 i = 1; i < rules.rules.size(); ++i)
            if (strcmp(rules.rules[i - 1]->key.c_str(), rules.rules[i]->key.c_str()) >= 0) __builtin_trap();
    }
    a.deallocate(texts);
    return 0;
}
