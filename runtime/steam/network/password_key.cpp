/*
 * Turns a password text into hashed key bytes, to be freed with the same allocator.
 */
#include "steam/network/password_key.h"

#include "online/crypto.h"

#include <cstring>

namespace tarrowen {

PasswordKey make_password_key(Allocator &a, const char *text) {
    PasswordKey key = {{nullptr, 0}, 0};
    if (!text || !*text) return key;
    // Set before hashing, so a failed hash still leaves `given` at 1, with null bytes.
    key.given = 1;
    const crypto::Bytes input = {reinterpret_cast<u8 *>(const_cast<char *>(text)), u32(strlen(text))};
    if (!crypto::hash_password(a, input, key.bytes)) key.bytes = {nullptr, 0};
    return key;
}

void free_password_key(Allocator &a, PasswordKey &key) {
    crypto::free_bytes(a, key.bytes);
    key.given = 0;
}

} // namespace tarrowen
