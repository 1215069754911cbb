#pragma once
// The request path's encoding: every call is a request {u32 size, u16 op, u16 0, fields} answered by
// a reply {u32 size, u32 status, fields}. Fields are little-endian; a text is {u16 length counting
// its terminator, bytes, 0}; a byte string is {u32 length, bytes}. Nothing in a request names its
// caller: the backend's channel does.
#include "foundation/types.h"

namespace steamlo {

using namespace tarrowen;

enum : u32 {
    MAX_REQUEST = 16384, // a lobby data value (8191 bytes) fits with its key
    MAX_REPLY = 16384,
    REQUEST_HEADER = 8,
    REPLY_HEADER = 8,
    MAX_DATAGRAM = 1200,
    MAX_TICKET = 1024,
    NAME_LIMIT = 128,
    LANGUAGE_LIMIT = 32,
    PATH_LIMIT = 512,
    OVERLAY_TEXT_LIMIT = 1024,
    RULE_TEXT_LIMIT = 256,
    WARNING_LIMIT = 256,
    RECORD_LINE_LIMIT = 160,
    EVENT_PAYLOAD = 640,
    LOBBY_KEY_LIMIT = 256,    // lobby data keys, terminator included
    LOBBY_VALUE_LIMIT = 8192, // lobby data values, terminator included
    PRESENCE_KEY_LIMIT = 64,
    PRESENCE_VALUE_LIMIT = 256,
    CONNECT_LIMIT = 256,
    CLAN_TAG_LIMIT = 32,
    COUNTRY_LIMIT = 8,             // a join request's connect text, terminator included
    MAX_LIST_FILTERS = 16,         // key/value filters of one server list request
    MAX_UGC_ITEMS = 256,           // subscriptions read from a user's list
    MAX_REMOTE_NAME = 260,         // bytes of a remote file's name
    REMOTE_NAME_WIRE_LIMIT = 1024, // a remote file's name on the wire: longer ones are the core's to refuse
    MAX_REMOTE_FILE = 100u << 20,  // bytes of one remote file
    REMOTE_CHUNK = 12 * 1024,      // file bytes one request or reply carries
};

enum Status : u32 {
    STATUS_OK = 0,
    STATUS_BAD_REQUEST = 1, // sizes, texts or fields that do not read
    STATUS_UNKNOWN_OP = 2,
    STATUS_NOT_PERMITTED = 3, // a user op without a user, or a hook from a user
    STATUS_NO_SUCH_USER = 4,
    STATUS_FULL = 5,
};

// Writes one request or reply into a fixed buffer; a field that does not fit sets `overflow` and the
// message is not sent.
struct WireWriter {
    WireWriter(u8 *buffer, u32 capacity, u32 header) : data(buffer), capacity(capacity), size(header) {}
    void u8_(u8 v) { raw(&v, 1); }
    void u16_(u16 v) { raw(&v, 2); }
    void u32_(u32 v) { raw(&v, 4); }
    void u64_(u64 v) { raw(&v, 8); }
    void i32_(i32 v) { raw(&v, 4); }
    void f32_(float v) { raw(&v, 4); }
    // Null writes "". A text over `limit` bytes (terminator included) overflows.
    void text(const char *s, u32 limit);
    void bytes(const void *p, u32 n);
    void raw(const void *p, u32 n);
    u8 *data;
    u32 capacity;
    u32 size;
    bool overflow = false;
};

struct Request : WireWriter {
    explicit Request(u16 op) : WireWriter(storage, MAX_REQUEST, REQUEST_HEADER) {
        storage[4] = u8(op);
        storage[5] = u8(op >> 8);
        storage[6] = storage[7] = 0;
    }
    // Writes the size into the header; returns the bytes to send.
    u32 finish();
    alignas(8) u8 storage[MAX_REQUEST];
};

// Reads fields with every length checked against what is left: a read past the end, a text
// without its terminator, with a zero inside or over its limit, or a byte string over its limit
// sets `failed` and gives zeros or empty values from then on.
struct WireReader {
    WireReader(const u8 *p, u32 n) : data(p), size(n) {}
    u8 u8_();
    u16 u16_();
    u32 u32_();
    u64 u64_();
    i32 i32_() { return i32(u32_()); }
    float f32_();
    const char *text(u32 limit);
    // A byte string of at most `limit` bytes; `n` gets its length.
    const u8 *bytes(u32 limit, u32 &n);
    bool raw(void *out, u32 n);
    bool done() const { return !failed && offset == size; }
    const u8 *data;
    u32 size;
    u32 offset = 0;
    bool failed = false;
};

// The op and the fields of a request whose header reads; false for a wrong size or a short header.
bool open_request(const u8 *bytes, u32 size, u16 &op, WireReader &fields);

} // namespace steamlo
