#include "online/crypto_bytes.h"

#include <cstring>

namespace tarrowen::crypto {

u8 *allocate_bytes(Allocator &a, u32 size) {
    return size ? static_cast<u8 *>(a.allocate(size, 4).pointer) : nullptr;
}

Bytes copy_bytes(Allocator &a, Bytes input) {
    if (!input.size) return {nullptr, 0};
    u8 *copy = allocate_bytes(a, input.size);
    memcpy(copy, input.data, input.size);
    return {copy, input.size};
}

void free_bytes(Allocator &a, Bytes &bytes) {
    if (bytes.data) a.deallocate(bytes.data);
    bytes = {nullptr, 0};
}

static int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hex_to_bytes(const char *text, u32 length, Array<u8> &out) {
    if (length % 2) return false;
    out.resize(length / 2);
    for (u32 i = 0; i < length / 2; ++i) {
        const int high = hex_digit_value(text[2 * i]);
        const int low = hex_digit_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            out.clear();
            return false;
        }
        out[i] = u8(high << 4 | low);
    }
    return true;
}

void bytes_to_hex(const u8 *bytes, u32 size, char *out) {
    static const char digits[] = "0123456789abcdef";
    for (u32 i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
}

} // namespace tarrowen::crypto
