#include "online/backend/models/json_values.h"

#include "online/backend/models/backend_model.h"

#include <climits>
#include <cstdio>
#include <ctime>

namespace PlayFab::ClientModels {

using tarrowen::i32;
using tarrowen::i64;
using tarrowen::u32;
using tarrowen::u64;

const char EMPTY_TEXT[] = "";

const char *ReadText(const cJSON *item) {
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : EMPTY_TEXT;
}

i32 ReadInt(const cJSON *item) {
    if (cJSON_IsNumber(item)) return item->valueint; // cJSON clamps it to the int range
    return cJSON_IsTrue(item) ? 1 : 0;
}

double ReadDouble(const cJSON *item) {
    return cJSON_IsNumber(item) ? item->valuedouble : 0.0;
}

bool ReadBool(const cJSON *item) {
    return ReadInt(item) > 0;
}

namespace {

// One field as the C library's unsigned conversion reads it (leading white space, a sign), or
// false when no digit follows. Values past INT_MAX, negative ones included, saturate there: no
// calendar field holds them.
bool scan_field(const char *&at, u64 &value) {
    const char *p = at;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    u64 v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= u64(INT_MAX)) v = v * 10 + u64(*p - '0');
    value = negative && v != 0 ? u64(INT_MAX) + 1 : v;
    at = p;
    return true;
}

} // namespace

void ReadDateTime(const cJSON *item, i64 &time) {
    time = 0;
    if (!cJSON_IsString(item) || !item->valuestring) return;
    // year - month - day T hour : minute : second . fraction Z
    static const char SEPARATORS[] = "--T::.Z";
    u64 fields[7] = {};
    const char *at = item->valuestring;
    for (u32 i = 0; i < 7; ++i) {
        if (!scan_field(at, fields[i])) break;
        if (*at != SEPARATORS[i]) break;
        ++at;
    }
    for (u32 i = 0; i < 6; ++i) {
        if (fields[i] > u64(INT_MAX)) {
            time = -1;
            return;
        }
    }
    struct tm calendar = {};
    calendar.tm_year = i32(i64(fields[0]) - 1900);
    calendar.tm_mon = i32(i64(fields[1]) - 1);
    calendar.tm_mday = i32(fields[2]);
    calendar.tm_hour = i32(fields[3]);
    calendar.tm_min = i32(fields[4]);
    calendar.tm_sec = i32(fields[5]);
    // UTC by construction: never the machine's time zone.
    time = i64(timegm(&calendar));
}

cJSON *WriteDateTime(i64 time) {
    const time_t t = time_t(time);
    struct tm calendar;
    if (!gmtime_r(&t, &calendar)) return nullptr;
    char text[40];
    if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &calendar) == 0) return nullptr;
    return cJSON_CreateString(text);
}

void ReadStringArray(const cJSON *item, StringArray &array) {
    array.clear();
    if (!cJSON_IsArray(item)) return;
    for (const cJSON *element = item->child; element; element = element->next)
        if (cJSON_IsString(element) && element->valuestring) array.push_back(element->valuestring);
}

cJSON *WriteStringArray(const StringArray &array) {
    if (array.empty()) return nullptr;
    cJSON *out = cJSON_CreateArray();
    if (!out) return nullptr;
    for (const char *text : array) {
        cJSON *element = cJSON_CreateString(text);
        if (element) cJSON_AddItemToArray(out, element);
    }
    return out;
}

void ReadStringMap(const cJSON *item, StringMap &map) {
    clear_map(map);
    if (!cJSON_IsObject(item)) return;
    for (const cJSON *member = item->child; member; member = member->next)
        if (member->string) map[member->string] = ReadText(member);
}

cJSON *WriteStringMap(const StringMap &map) {
    if (map.count == 0) return nullptr;
    cJSON *out = cJSON_CreateObject();
    if (!out) return nullptr;
    for (const auto &entry : map)
        if (entry.value && entry.value[0]) add_member(out, entry.key, cJSON_CreateString(entry.value));
    return out;
}

void ReadIntMap(const cJSON *item, IntMap &map) {
    clear_map(map);
    if (!cJSON_IsObject(item)) return;
    for (const cJSON *member = item->child; member; member = member->next)
        if (member->string) map[member->string] = ReadInt(member);
}

cJSON *WriteIntMap(const IntMap &map) {
    if (map.count == 0) return nullptr;
    cJSON *out = cJSON_CreateObject();
    if (!out) return nullptr;
    for (const auto &entry : map)
        add_member(out, entry.key, cJSON_CreateNumber(double(entry.value)));
    return out;
}

void add_member(cJSON *object, const char *key, cJSON *item) {
    if (item && !cJSON_AddItemToObject(object, key, item)) cJSON_Delete(item);
}

} // namespace PlayFab::ClientModels
