#pragma once
// Requests and replies declared as records: a record lists its fields once, in wire order, in a
// `fields` member that hands each to a visitor, and the sender and the receiver both go through
// that list (write_fields, read_fields), so that the two ends cannot drift apart.
#include "steamlo/wire.h"

#include <type_traits>

namespace steamlo {

// A text field of at most LIMIT bytes, terminator included. What read_fields gives points into the
// message it read.
template <u32 LIMIT> struct Text { const char *value = ""; };

// A byte string of at most LIMIT bytes; what read_fields gives points into the message it read.
template <u32 LIMIT> struct Bytes {
    const void *data = nullptr;
    u32 size = 0;
};

// A counted sequence: u32 count, then that many items (values or records); a count over MAX
// neither writes nor reads.
template <typename T, u32 MAX> struct List {
    u32 count = 0;
    T items[MAX] = {};
};

// A record: its `fields` hands each field to a visitor.
template <typename R>
concept FieldRecord = requires(R &r) {
    r.fields([](auto &) {});
};

struct FieldWriter {
    WireWriter &out;
    void operator()(const u8 &v) { out.u8_(v); }
    void operator()(const u16 &v) { out.u16_(v); }
    void operator()(const u32 &v) { out.u32_(v); }
    void operator()(const u64 &v) { out.u64_(v); }
    void operator()(const i32 &v) { out.i32_(v); }
    void operator()(const float &v) { out.f32_(v); }
    template <u32 LIMIT> void operator()(const Text<LIMIT> &t) { out.text(t.value, LIMIT); }
    template <u32 LIMIT> void operator()(const Bytes<LIMIT> &b) {
        if (b.size > LIMIT)
            out.overflow = true;
        else
            out.bytes(b.data, b.size);
    }
    template <typename T, u32 MAX> void operator()(List<T, MAX> &l) {
        if (l.count > MAX) out.overflow = true;
        out.u32_(l.count);
        for (u32 i = 0; i < l.count && !out.overflow; ++i)
            (*this)(l.items[i]);
    }
    template <FieldRecord R> void operator()(R &r) { r.fields(*this); }
};

struct FieldReader {
    WireReader &in;
    void operator()(u8 &v) { v = in.u8_(); }
    void operator()(u16 &v) { v = in.u16_(); }
    void operator()(u32 &v) { v = in.u32_(); }
    void operator()(u64 &v) { v = in.u64_(); }
    void operator()(i32 &v) { v = in.i32_(); }
    void operator()(float &v) { v = in.f32_(); }
    template <u32 LIMIT> void operator()(Text<LIMIT> &t) { t.value = in.text(LIMIT); }
    template <u32 LIMIT> void operator()(Bytes<LIMIT> &b) { b.data = in.bytes(LIMIT, b.size); }
    template <typename T, u32 MAX> void operator()(List<T, MAX> &l) {
        l.count = in.u32_();
        if (l.count > MAX) {
            in.failed = true;
            l.count = 0;
        }
        for (u32 i = 0; i < l.count && !in.failed; ++i)
            (*this)(l.items[i]);
    }
    template <FieldRecord R> void operator()(R &r) { r.fields(*this); }
};

// A reply of one value.
template <typename T> struct ValueReply {
    T value{};
    template <typename F> void fields(F &&f) { f(value); }
};

// The bytes a record of values, byte strings and records takes on the wire.
struct FieldSizer {
    u32 &size;
    template <typename T>
    requires std::is_arithmetic_v<T>
    void operator()(const T &) { size += sizeof(T); }
    template <u32 LIMIT> void operator()(const Bytes<LIMIT> &b) { size += 4 + b.size; }
    template <FieldRecord R> void operator()(R &r) { r.fields(*this); }
};

template <typename Record> u32 wire_size(Record record) {
    u32 size = 0;
    record.fields(FieldSizer{size});
    return size;
}

// The handle of a call whose answer is posted as a call result.
using CallReply = ValueReply<u64>;

// Ops that carry no fields.
template <u16 OP> struct BareRequest {
    static constexpr u16 op = OP;
    template <typename F> void fields(F &&) {}
};

// Ops that name one Steam id (a user, a remote peer or a clan).
template <u16 OP> struct SteamIdRequest {
    static constexpr u16 op = OP;
    u64 id = 0;
    template <typename F> void fields(F &&f) { f(id); }
};

template <typename Record> void write_fields(WireWriter &out, Record record) {
    record.fields(FieldWriter{out});
}

// Writes `record` again over the bytes it took at `at`: a header whose counts are known once what
// follows it is written.
template <typename Record> void rewrite_fields(WireWriter &out, u32 at, Record record) {
    WireWriter header(out.data, out.capacity, at);
    write_fields(header, record);
}

// True when the record's fields read and nothing follows them.
template <typename Record> bool read_fields(WireReader &in, Record &record) {
    record.fields(FieldReader{in});
    return in.done();
}

// One record of a sequence that goes on after it: true when its fields read.
template <typename Record> bool read_next(WireReader &in, Record &record) {
    record.fields(FieldReader{in});
    return !in.failed;
}

} // namespace steamlo
