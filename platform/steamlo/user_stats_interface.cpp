// ISteamUserStats: every method one request of the calling user.
#include "steamlo/client.h"
#include "steamlo/ops.h"

#include <cstring>

using namespace steamlo;

namespace {

bool named_call(UserContext *context, u16 op, const char *name, Reply &reply, u8 form = 0, u32 bits = 0) {
    if (!name || strnlen(name, STAT_NAME_LIMIT) >= STAT_NAME_LIMIT) return false;
    Request r(op);
    r.text(name, STAT_NAME_LIMIT);
    r.u8_(form);
    r.u32_(bits);
    return context->call(r, reply);
}

bool answered(Reply &reply, u32 *bits) {
    const u8 ok = reply.fields.u8_();
    const u32 value = reply.fields.u32_();
    if (!reply.fields.done() || !ok) return false;
    if (bits) *bits = value;
    return true;
}

} // namespace

bool ISteamUserStats::RequestCurrentStats() {
    Reply reply;
    Request r(OP_REQUEST_STATS);
    return context->call(r, reply);
}

bool ISteamUserStats::GetStat(const char *name, int32_t *value) {
    Reply reply;
    u32 bits;
    if (!value || !named_call(context, OP_GET_STAT, name, reply, STAT_FORM_INT) || !answered(reply, &bits))
        return false;
    *value = int32_t(bits);
    return true;
}

bool ISteamUserStats::GetStat(const char *name, float *value) {
    Reply reply;
    u32 bits;
    if (!value || !named_call(context, OP_GET_STAT, name, reply, STAT_FORM_FLOAT) || !answered(reply, &bits))
        return false;
    memcpy(value, &bits, sizeof bits);
    return true;
}

bool ISteamUserStats::SetStat(const char *name, int32_t value) {
    Reply reply;
    return named_call(context, OP_SET_STAT, name, reply, STAT_FORM_INT, u32(value)) &&
           answered(reply, nullptr);
}

bool ISteamUserStats::SetStat(const char *name, float value) {
    Reply reply;
    u32 bits;
    memcpy(&bits, &value, sizeof bits);
    return named_call(context, OP_SET_STAT, name, reply, STAT_FORM_FLOAT, bits) && answered(reply, nullptr);
}

bool ISteamUserStats::GetAchievement(const char *name, bool *achieved) {
    Reply reply;
    u32 bits;
    if (!achieved || !named_call(context, OP_GET_ACHIEVEMENT, name, reply) || !answered(reply, &bits))
        return false;
    *achieved = bits != 0;
    return true;
}

bool ISteamUserStats::SetAchievement(const char *name) {
    Reply reply;
    return named_call(context, OP_SET_ACHIEVEMENT, name, reply) && answered(reply, nullptr);
}

bool ISteamUserStats::StoreStats() {
    Reply reply;
    Request r(OP_STORE_STATS);
    return context->call(r, reply) && answered(reply, nullptr);
}

bool ISteamUserStats::ResetAllStats(bool achievements_too) {
    Reply reply;
    Request r(OP_RESET_STATS);
    r.u8_(achievements_too);
    return context->call(r, reply) && answered(reply, nullptr);
}
