#include "application/flow/flow_record_nodes_check.h"

#include "application/flow/flow_data.h"
#include "application/flow/flow_node_kinds.h"
#include "application/flow/flow_node_shapes.h"

#include <cstddef>
#include <cstring>

namespace tarrowen {
namespace flow {

namespace {

// A field's byte in the node data, and the out lists' first byte.
consteval u64 byte_of(const NodeKind &kind, std::string_view name, u32 nth = 0) {
    return 4ull * flow::word(kind, name, nth);
}
consteval u64 lists_byte(const NodeKind &kind) {
    return 4ull * lists_at(kind);
}

enum : u32 { MAX_SCRIPT_TYPE = 11, MAX_SCRIPT_RECORDS = 32, TYPED_SLOTS = 5 };

const char *OUTSIDE = "has a node outside the data";
const char *SLOT = "has a node slot outside its instance";
const char *TEXT = "has a node text that runs past the data";
const char *SCRIPT_TYPE = "passes a Lua value of an unknown type";

u32 word(const BlockBounds &b, u64 offset) {
    u32 v;
    memcpy(&v, b.base + offset, 4);
    return v;
}

// A value of a script type in an instance slot; a nil is read from nowhere.
bool script_slot(const BlockBounds &b, u32 type, u32 offset) {
    bool known;
    return type == 0 || (type <= MAX_SCRIPT_TYPE && b.slot(offset, size_of_known_type(type, known)));
}

// The five {type, input} slots of the call and code nodes.
const char *typed_slots(const BlockBounds &b, u64 at) {
    for (u32 i = 0; i < TYPED_SLOTS; ++i, at += 8) {
        const u32 type = word(b, at);
        if (type > MAX_SCRIPT_TYPE) return SCRIPT_TYPE;
        if (!script_slot(b, type, word(b, at + 4))) return SLOT;
    }
    return nullptr;
}

// The `Lua Script` node: its function cache, port descriptors, argument and result records and
// event names, within the fixed tables the trigger fills.
const char *lua_script(const BlockBounds &b, u64 data, u64 &lists, u64 &list_count) {
    using R = LuaScriptRecords;
    const u64 records = data + byte_of(kinds::LUA_SCRIPT, "$");
    if (!b.fits(data, lists_byte(kinds::LUA_SCRIPT))) return OUTSIDE;
    const u32 state = word(b, records + offsetof(R, state)), cache = word(b, records + offsetof(R, cache)),
              ports = word(b, records + offsetof(R, port_count));
    if (!b.slot(state, 0) || !b.slot(cache, 8ull * ports) || (ports && cache == NOT_CONNECTED)) return SLOT;
    u64 at = word(b, records + offsetof(R, ports)), end;
    for (u32 p = 0; p < ports; ++p) {
        if (!b.inside(at, 1)) return TEXT;
        const u8 kind = b.base[at];
        if (kind > 2) return "has a Lua port of an unknown kind";
        if (!b.text(at + 1, end) || (kind == 1 && !b.text(end, end))) return TEXT;
        at = end;
    }
    const u32 arguments = word(b, records + offsetof(R, argument_count)),
              results = word(b, records + offsetof(R, result_count)),
              events = word(b, records + offsetof(R, event_count));
    if (arguments > MAX_SCRIPT_RECORDS) return "has more Lua arguments than the node takes";
    if (u64(results) + events > MAX_SCRIPT_RECORDS)
        return "has more Lua results and events than the node takes";
    at = word(b, records + offsetof(R, arguments));
    for (u32 i = 0; i < arguments; ++i) {
        if (!b.fits(at, 8)) return OUTSIDE;
        if (word(b, at) > MAX_SCRIPT_TYPE) return SCRIPT_TYPE;
        if (!script_slot(b, word(b, at), word(b, at + 4))) return SLOT;
        if (!b.text(at + 8, end)) return TEXT;
        at = (end + 3) & ~u64(3);
    }
    at = word(b, records + offsetof(R, results));
    for (u32 i = 0; i < results; ++i) {
        if (!b.inside(at, 8)) return OUTSIDE;
        if (word(b, at) > MAX_SCRIPT_TYPE) return SCRIPT_TYPE;
        if (!script_slot(b, word(b, at), word(b, at + 4))) return SLOT;
        if (!b.text(at + 8, at)) return TEXT;
    }
    at = word(b, records + offsetof(R, events));
    for (u32 i = 0; i < events; ++i)
        if (!b.text(at, at)) return TEXT;
    lists = data + lists_byte(kinds::LUA_SCRIPT);
    list_count = events;
    return nullptr;
}

// `Call Lua Function` (16) and `Lua Code` (18): their texts, state and typed slots.
const char *call_or_code(const BlockBounds &b, u32 type, u64 data, u64 &lists, u64 &list_count) {
    constexpr auto &CALL = kinds::CALL_LUA_FUNCTION, &CODE = kinds::LUA_CODE;
    static_assert(byte_of(CALL, "table") == byte_of(CODE, "code") &&
                  byte_of(CALL, "function") == byte_of(CODE, "chunk") &&
                  byte_of(CALL, "*") == byte_of(CODE, "*") && lists_byte(CALL) == lists_byte(CODE));
    if (!b.fits(data, lists_byte(CALL))) return OUTSIDE;
    u64 end;
    const u32 first = word(b, data + byte_of(CALL, "table")),
              second = word(b, data + byte_of(CALL, "function"));
    if (type == CALL.type) {
        if ((first && !b.text(first, end)) || !b.text(second, end)) return TEXT;
    } else {
        if (!b.text(first, end)) return TEXT;
        if (!b.slot(second, 4)) return SLOT;
    }
    if (const char *f = typed_slots(b, data + byte_of(CALL, "*"))) return f;
    lists = data + lists_byte(CALL);
    list_count = 1;
    return nullptr;
}

// `Play Level Story`: its inputs, the story id and the event times, and one out list per event
// time after the played and stopped lists.
const char *level_story(const BlockBounds &b, u64 data, u64 &lists, u64 &list_count) {
    constexpr auto &K = kinds::PLAY_LEVEL_STORY;
    if (!b.fits(data, lists_byte(K))) return OUTSIDE;
    // Its inputs and the story id: the story index is a constant.
    constexpr NodeShape shape = shape_of(K);
    for (const auto &s : shape.slots)
        if (s[1] && !b.slot(word(b, data + 4ull * s[0]), s[1])) return SLOT;
    // The two words the node leaves to the level: its event count and event times.
    const u32 events = word(b, data + byte_of(K, "_")), times = word(b, data + byte_of(K, "_", 1));
    if (events && (times == NOT_CONNECTED || !b.slot(times, 4ull * events))) return SLOT;
    lists = data + lists_byte(K);
    list_count = 2ull + events;
    return nullptr;
}

} // namespace

bool BlockBounds::slot(u32 offset, u64 bytes) const {
    return offset == NOT_CONNECTED || (offset >= PARENT_LINK_SIZE && offset + bytes <= instance_size);
}

bool BlockBounds::text(u64 offset, u64 &end) const {
    if (offset >= size) return false;
    const void *terminator = memchr(base + offset, 0, size - offset);
    if (!terminator) return false;
    end = u64(static_cast<const u8 *>(terminator) - base) + 1;
    return true;
}

const char *check_record_node(const BlockBounds &b, u32 type, u64 data, bool &handled, u64 &lists,
                              u64 &list_count) {
    handled = true;
    switch (type) {
    case kinds::SCRIPT_CALLBACK.type: {
        constexpr auto &K = kinds::SCRIPT_CALLBACK;
        u64 end;
        if (!b.fits(data, lists_byte(K))) return OUTSIDE;
        if (!b.text(word(b, data + byte_of(K, "method")), end)) return TEXT;
        if (!b.slot(word(b, data + byte_of(K, "unit")), 4)) return SLOT;
        lists = data + lists_byte(K);
        list_count = 1;
        return nullptr;
    }
    case kinds::CALL_LUA_FUNCTION.type:
    case kinds::LUA_CODE.type:
        return call_or_code(b, type, data, lists, list_count);
    case kinds::LUA_SCRIPT.type:
        return lua_script(b, data, lists, list_count);
    case kinds::PLAY_LEVEL_STORY.type:
        return level_story(b, data, lists, list_count);
    default:
        handled = false;
        return nullptr;
    }
}

} // namespace flow
} // namespace tarrowen
