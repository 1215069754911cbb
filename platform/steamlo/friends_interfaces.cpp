// ISteamFriends, ISteamUtils, ISteamApps and ISteamClient.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstdio>
#include <cstring>

using namespace steamlo;

namespace {

void send_plain(UserContext &user, Request &r) {
    Reply reply;
    user.call(r, reply);
}

void overlay(UserContext &user, u32 kind, const char *text, u32 app, u32 flag) {
    Request r(OP_OVERLAY);
    r.u32_(kind);
    r.text(text, OVERLAY_TEXT_LIMIT);
    r.u32_(app);
    r.u32_(flag);
    send_plain(user, r);
}

} // namespace

const char *ISteamFriends::GetFriendPersonaName(uint64_t steam_id) {
    Reply reply;
    Request r(OP_PERSONA_NAME);
    r.u64_(steam_id);
    const char *name = "";
    if (context->call(r, reply)) {
        name = reply.fields.text(NAME_LIMIT);
        if (!reply.fields.done()) name = "";
    }
    // The text must outlive this call: one slot per id, kept as long as the user. Ids come from
    // peers, so the slots are capped; past the cap the oldest is reused.
    Client &c = *context->client;
    ScopedLock lock(c.mutex);
    PersonaName *slot = nullptr;
    for (PersonaName *n : context->names)
        if (n->id == steam_id) slot = n;
    if (!slot && context->names.size() < MAX_PERSONA_NAMES) {
        slot = make_new<PersonaName>(c.allocator);
        context->names.push_back(slot);
    } else if (!slot) {
        slot = context->names[context->next_name_slot];
        context->next_name_slot = (context->next_name_slot + 1) % MAX_PERSONA_NAMES;
    }
    slot->id = steam_id;
    snprintf(slot->name, sizeof slot->name, "%s", name);
    return slot->name;
}

void ISteamFriends::SetPlayedWith(uint64_t steam_id) {
    Request r(OP_SET_PLAYED_WITH);
    r.u64_(steam_id);
    send_plain(*context, r);
}

bool ISteamFriends::RequestUserInformation(uint64_t steam_id, bool name_only) {
    Reply reply;
    Request r(OP_REQUEST_USER_INFO);
    r.u64_(steam_id);
    r.u8_(name_only);
    if (!context->call(r, reply)) return false;
    const u8 asked = reply.fields.u8_();
    return reply.fields.done() && asked;
}

void ISteamFriends::ActivateGameOverlay(const char *dialog) {
    overlay(*context, OVERLAY_DIALOG, dialog, 0, 0);
}

void ISteamFriends::ActivateGameOverlayToWebPage(const char *url) {
    overlay(*context, OVERLAY_WEB_PAGE, url, 0, 0);
}

void ISteamFriends::ActivateGameOverlayToStore(AppId_t app_id, int32_t flag) {
    overlay(*context, OVERLAY_STORE, "", app_id, u32(flag));
}

AppId_t ISteamUtils::GetAppID() {
    Reply reply;
    Request r(OP_GET_APP_ID);
    if (!context->call(r, reply)) return 0;
    const u32 app = reply.fields.u32_();
    return reply.fields.done() ? app : 0;
}

void ISteamUtils::SetOverlayNotificationPosition(int32_t position) {
    Request r(OP_SET_NOTIFICATION_POSITION);
    r.i32_(position);
    send_plain(*context, r);
}

const char *ISteamApps::GetCurrentGameLanguage() {
    Reply reply;
    Request r(OP_GET_LANGUAGE);
    const char *language = "";
    if (context->call(r, reply)) {
        language = reply.fields.text(LANGUAGE_LIMIT);
        if (!reply.fields.done()) language = "";
    }
    snprintf(context->language, sizeof context->language, "%s", language);
    return context->language;
}

void ISteamClient::SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) {
    context->warning_hook.store(hook, std::memory_order_release);
}

bool ISteamFriends::GetFriendGamePlayed(uint64_t steam_id, FriendGameInfo_t *game) {
    Reply reply;
    Request r(OP_FRIEND_GAME_PLAYED);
    r.u64_(steam_id);
    if (!context->call(r, reply)) return false;
    WireReader &in = reply.fields;
    const bool playing = in.u8_() != 0;
    FriendGameInfo_t g;
    g.game_id = in.u64_();
    g.game_ip = in.u32_();
    g.game_port = in.u16_();
    g.query_port = in.u16_();
    g.lobby = in.u64_();
    if (!in.done() || !playing) return false;
    if (game) *game = g;
    return true;
}

bool ISteamFriends::InviteUserToGame(uint64_t steam_id, const char *connect) {
    Reply reply;
    Request r(OP_INVITE_USER);
    r.u64_(steam_id);
    r.text(connect, OVERLAY_TEXT_LIMIT);
    if (!context->call(r, reply)) return false;
    const u8 sent = reply.fields.u8_();
    return reply.fields.done() && sent;
}

bool ISteamFriends::SetRichPresence(const char *key, const char *value) {
    if (!key) return false;
    Reply reply;
    Request r(OP_SET_RICH_PRESENCE);
    r.text(key, PRESENCE_KEY_LIMIT);
    r.u8_(value != nullptr);
    r.text(value, PRESENCE_VALUE_LIMIT);
    if (!context->call(r, reply)) return false;
    const u8 set = reply.fields.u8_();
    return reply.fields.done() && set;
}

const char *ISteamFriends::GetFriendRichPresence(uint64_t steam_id, const char *key) {
    const char *value = "";
    Reply reply;
    Request r(OP_GET_RICH_PRESENCE);
    r.u64_(steam_id);
    r.text(key, PRESENCE_KEY_LIMIT);
    if (key && context->call(r, reply)) {
        value = reply.fields.text(PRESENCE_VALUE_LIMIT);
        if (!reply.fields.done()) value = "";
    }
    return context->keep_text(value);
}

namespace {

// One request with a u64 and optionally an i32/u32 argument, answering one number.
u64 friend_number(UserContext &user, u16 op, u64 id, bool with_id, i32 a, bool with_a, u32 b, bool with_b,
                  u32 answer_size) {
    Reply reply;
    Request r(op);
    if (with_id) r.u64_(id);
    if (with_a) r.i32_(a);
    if (with_b) r.u32_(b);
    if (!user.call(r, reply)) return 0;
    u64 v = answer_size == 8   ? reply.fields.u64_()
            : answer_size == 4 ? reply.fields.u32_()
                               : reply.fields.u8_();
    return reply.fields.done() ? v : 0;
}

const char *clan_text(UserContext &user, u64 clan, bool tag) {
    Reply reply;
    Request r(OP_CLAN_TEXTS);
    r.u64_(clan);
    const char *name = "", *tag_text = "";
    if (user.call(r, reply)) {
        name = reply.fields.text(NAME_LIMIT);
        tag_text = reply.fields.text(CLAN_TAG_LIMIT);
        if (!reply.fields.done()) name = tag_text = "";
    }
    return user.keep_text(tag ? tag_text : name);
}

} // namespace

int32_t ISteamFriends::GetFriendCount(int32_t flags) {
    return i32(friend_number(*context, OP_FRIEND_COUNT, 0, false, 0, false, u32(flags), true, 4));
}

uint64_t ISteamFriends::GetFriendByIndex(int32_t index, int32_t flags) {
    return friend_number(*context, OP_FRIEND_BY_INDEX, 0, false, index, true, u32(flags), true, 8);
}

int32_t ISteamFriends::GetFriendRelationship(uint64_t steam_id) {
    return i32(friend_number(*context, OP_FRIEND_RELATIONSHIP, steam_id, true, 0, false, 0, false, 4));
}

int32_t ISteamFriends::GetFriendPersonaState(uint64_t steam_id) {
    return i32(friend_number(*context, OP_PERSONA_STATE, steam_id, true, 0, false, 0, false, 4));
}

bool ISteamFriends::HasFriend(uint64_t steam_id, int32_t flags) {
    return friend_number(*context, OP_HAS_FRIEND, steam_id, true, 0, false, u32(flags), true, 1) != 0;
}

int32_t ISteamFriends::GetClanCount() {
    return i32(friend_number(*context, OP_CLAN_COUNT, 0, false, 0, false, 0, false, 4));
}

uint64_t ISteamFriends::GetClanByIndex(int32_t index) {
    return friend_number(*context, OP_CLAN_BY_INDEX, 0, false, index, true, 0, false, 8);
}

const char *ISteamFriends::GetClanName(uint64_t clan) {
    return clan_text(*context, clan, false);
}

const char *ISteamFriends::GetClanTag(uint64_t clan) {
    return clan_text(*context, clan, true);
}

const char *ISteamUtils::GetIPCountry() {
    Reply reply;
    Request r(OP_IP_COUNTRY);
    const char *country = "";
    if (context->call(r, reply)) {
        country = reply.fields.text(COUNTRY_LIMIT);
        if (!reply.fields.done()) country = "";
    }
    return context->keep_text(country);
}

bool ISteamUtils::IsOverlayEnabled() {
    return friend_number(*context, OP_OVERLAY_ENABLED, 0, false, 0, false, 0, false, 1) != 0;
}
