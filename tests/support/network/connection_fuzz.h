#pragma once

// What the connection fuzz targets share: a log that drops everything, and a stream walker that
// skips session messages by a length byte and hands connection sections on.

#include "application/network/bit_stream.h"
#include "foundation/utility/log.h"

namespace tarrowen::test {

struct DroppedLog : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
};

// Calls section(type, reader) for every section; a message is [kind][u8 length][bytes].
template <typename Section> void walk_fuzzed_stream(const u8 *bytes, u32 size, Section &&section) {
    BitReader r(bytes, size);
    while (r.remaining() && !r.failed()) {
        const u32 kind = r.read_bits(8);
        if (kind >= 250)
            section(kind, r);
        else
            r.skip_bytes(r.read_bits(8));
    }
}

// Reads every byte a report hands over, so that AddressSanitizer sees a bad range.
inline void read_report(void *, u64, const u8 *bytes, u32 size) {
    volatile u8 sum = 0;
    for (u32 i = 0; i < size; ++i)
        sum = sum + bytes[i];
}

} // namespace tarrowen::test
