#pragma once
// Requests and replies declared as records: a record lists its fields once, in wire order, in a
// `fields` member that hands each to a visitor, and the sender and the receiver both go through
// that list (write_fields, read_fields), so that the two ends cannot drift apart.
#include "steamlo/wire.h"

namespace steamlo {

// A text field of at most LIMIT bytes, terminator included. What read_fields gives points into the
// message it read.
template <u32 LIMIT> struct Text { const char *value = ""; };

struct FieldWriter {
    WireWriter &out;
    void operator()(const u8 &v) { out.u8_(v); }
    void operator()(const u16 &v) { out.u16_(v); }
    void operator()(const u32 &v) { out.u32_(v); }
    void operator()(const u64 &v) { out.u64_(v); }
    void operator()(const i32 &v) { out.i32_(v); }
    void operator()(const float &v) { out.f32_(v); }
    template <u32 LIMIT> void operator()(const Text<LIMIT> &t) { out.text(t.value, LIMIT); }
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
};

// A reply of one value.
template <typename T> struct ValueReply {
    T value{};
    template <typename F> void fields(F &&f) { f(value); }
};

template <typename Record> void write_fields(WireWriter &out, Record record) {
    record.fields(FieldWriter{out});
}

// True when the record's fields read and nothing follows them.
template <typename Record> bool read_fields(WireReader &in, Record &record) {
    record.fields(FieldReader{in});
    return in.done();
}

} // namespace steamlo
