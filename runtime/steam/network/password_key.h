#pragma once

#include "online/crypto_bytes.h"

namespace tarrowen {

// What a reservation or join answers a server's challenge with: the SHA-256 digest of the
// password text. `given` tells a password that could not be hashed (no key, challenges fail)
// from no password at all (challenges are refused).
struct PasswordKey {
    crypto::Bytes bytes;
    u8 given;
};

// An empty or null text gives no key. The password's own bytes never become the key.
PasswordKey make_password_key(Allocator &a, const char *text);
void free_password_key(Allocator &a, PasswordKey &key);

} // namespace tarrowen
