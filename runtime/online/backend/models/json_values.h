#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"

#include <cjson/cJSON.h>

namespace PlayFab::ClientModels {

using StringArray = tarrowen::Array<const char *>;
using StringMap = tarrowen::HashMap<const char *, const char *>;
using IntMap = tarrowen::HashMap<const char *, tarrowen::i32>;

// How one JSON item becomes one member value and back. Every reader checks the item's type before
// it reads a value: the items come from a remote server.

// The item's text; EMPTY_TEXT for null, no item or an item that is no string.
const char *ReadText(const cJSON *item);
// cJSON's integer value: numbers truncated and clamped to the int range, 1 for true, else 0.
tarrowen::i32 ReadInt(const cJSON *item);
double ReadDouble(const cJSON *item);
// True for JSON true and for numbers of 1 or more.
bool ReadBool(const cJSON *item);

// A string item of the form 2019-05-03T10:20:30.456Z, read as UTC seconds (fraction ignored).
// Scanning stops at the first character off the form, the later fields being 0; fields are
// normalised as the calendar conversion does. No string item gives 0; a field too large for the
// calendar, or a failed conversion, gives -1.
void ReadDateTime(const cJSON *item, tarrowen::i64 &time);
// "%Y-%m-%dT%H:%M:%S.000Z" in UTC; null when the time has no calendar date or cJSON cannot allocate.
cJSON *WriteDateTime(tarrowen::i64 time);

// Clears the array, then appends each string element of a JSON array; other elements are skipped.
void ReadStringArray(const cJSON *item, StringArray &array);
// Null for an empty array.
cJSON *WriteStringArray(const StringArray &array);

// Clears the map, then sets each member of a JSON object: a value that is no string counts as the
// empty text, and a repeated name keeps the last value.
void ReadStringMap(const cJSON *item, StringMap &map);
// Null for an empty map; entries whose value is empty are left out.
cJSON *WriteStringMap(const StringMap &map);

// As ReadStringMap with ReadInt's values (null gives 0).
void ReadIntMap(const cJSON *item, IntMap &map);
cJSON *WriteIntMap(const IntMap &map);

// Adds the item under the key, or releases it when cJSON cannot add it; a null item adds nothing.
void add_member(cJSON *object, const char *key, cJSON *item);

// The map emptied, on its own allocator.
template <typename V> void clear_map(tarrowen::HashMap<const char *, V> &map) {
    map = tarrowen::HashMap<const char *, V>(map.entries.allocator());
}

} // namespace PlayFab::ClientModels
