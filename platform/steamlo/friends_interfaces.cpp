// ISteamFriends, ISteamUtils, ISteamApps and ISteamClient.
#include "steamlo/friend_layouts.h"
#include "steamlo/op_calls.h"
#include "steamlo/user_layouts.h"

#include <cstdio>
#include <cstring>

using namespace steamlo;

namespace {

// The reply's text, or "" when the call failed or the reply does not read; it points into `reply`.
template <typename Answer, typename Op>
const char *reply_text(UserContext &user, const Op &op, Reply &reply) {
    Answer answer;
    return ask_op(user, op, reply, answer) ? answer.value.value : "";
}

} // namespace

const char *ISteamFriends::GetFriendPersonaName(uint64_t steam_id) {
    Reply reply;
    const char *name = reply_text<PersonaNameReply>(*context, PersonaNameRequest{steam_id}, reply);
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
    send_op(*context, SetPlayedWithRequest{steam_id});
}

bool ISteamFriends::RequestUserInformation(uint64_t steam_id, bool name_only) {
    return reply_value<u8>(*context, RequestUserInfoRequest{steam_id, name_only}) != 0;
}

void ISteamFriends::ActivateGameOverlay(const char *dialog) {
    send_op(*context, OverlayRequest{OVERLAY_DIALOG, {dialog}, 0, 0});
}

void ISteamFriends::ActivateGameOverlayToWebPage(const char *url) {
    send_op(*context, OverlayRequest{OVERLAY_WEB_PAGE, {url}, 0, 0});
}

void ISteamFriends::ActivateGameOverlayToStore(AppId_t app_id, int32_t flag) {
    send_op(*context, OverlayRequest{OVERLAY_STORE, {""}, app_id, u32(flag)});
}

AppId_t ISteamUtils::GetAppID() {
    return reply_value<u32>(*context, GetAppIdRequest{});
}

void ISteamUtils::SetOverlayNotificationPosition(int32_t position) {
    send_op(*context, NotificationPositionRequest{position});
}

const char *ISteamApps::GetCurrentGameLanguage() {
    Reply reply;
    const char *language = reply_text<LanguageReply>(*context, GetLanguageRequest{}, reply);
    snprintf(context->language, sizeof context->language, "%s", language);
    return context->language;
}

void ISteamClient::SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) {
    context->warning_hook.store(hook, std::memory_order_release);
}

bool ISteamFriends::GetFriendGamePlayed(uint64_t steam_id, FriendGameInfo_t *game) {
    FriendGameReply answer;
    if (!ask_op(*context, FriendGamePlayedRequest{steam_id}, answer) || !answer.playing) return false;
    const GamePlayed &g = answer.game;
    if (game) *game = {g.game_id, g.ip, g.game_port, g.query_port, g.lobby};
    return true;
}

bool ISteamFriends::InviteUserToGame(uint64_t steam_id, const char *connect) {
    return reply_value<u8>(*context, InviteUserRequest{steam_id, {connect}}) != 0;
}

bool ISteamFriends::SetRichPresence(const char *key, const char *value) {
    if (!key) return false;
    return reply_value<u8>(*context, SetRichPresenceRequest{{key}, value != nullptr, {value}}) != 0;
}

const char *ISteamFriends::GetFriendRichPresence(uint64_t steam_id, const char *key) {
    Reply reply;
    return context->keep_text(
        key ? reply_text<RichPresenceReply>(*context, GetRichPresenceRequest{steam_id, {key}}, reply) : "");
}

namespace {

const char *clan_text(UserContext &user, u64 clan, bool tag) {
    Reply reply;
    ClanTextsReply answer;
    const bool read = ask_op(user, ClanTextsRequest{clan}, reply, answer);
    return user.keep_text(!read ? "" : tag ? answer.tag.value : answer.name.value);
}

} // namespace

int32_t ISteamFriends::GetFriendCount(int32_t flags) {
    return reply_value<i32>(*context, FriendCountRequest{u32(flags)});
}

uint64_t ISteamFriends::GetFriendByIndex(int32_t index, int32_t flags) {
    return reply_value<u64>(*context, FriendByIndexRequest{index, u32(flags)});
}

int32_t ISteamFriends::GetFriendRelationship(uint64_t steam_id) {
    return i32(reply_value<u32>(*context, FriendRelationshipRequest{steam_id}));
}

int32_t ISteamFriends::GetFriendPersonaState(uint64_t steam_id) {
    return i32(reply_value<u32>(*context, PersonaStateRequest{steam_id}));
}

bool ISteamFriends::HasFriend(uint64_t steam_id, int32_t flags) {
    return reply_value<u8>(*context, HasFriendRequest{steam_id, u32(flags)}) != 0;
}

int32_t ISteamFriends::GetClanCount() {
    return reply_value<i32>(*context, ClanCountRequest{});
}

uint64_t ISteamFriends::GetClanByIndex(int32_t index) {
    return reply_value<u64>(*context, ClanByIndexRequest{index});
}

const char *ISteamFriends::GetClanName(uint64_t clan) {
    return clan_text(*context, clan, false);
}

const char *ISteamFriends::GetClanTag(uint64_t clan) {
    return clan_text(*context, clan, true);
}

const char *ISteamUtils::GetIPCountry() {
    Reply reply;
    return context->keep_text(reply_text<CountryReply>(*context, IpCountryRequest{}, reply));
}

bool ISteamUtils::IsOverlayEnabled() {
    return reply_value<u8>(*context, OverlayEnabledRequest{}) != 0;
}
