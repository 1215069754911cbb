#pragma once

#include "online/crypto_bytes.h"

namespace tarrowen::crypto {

// The status codes the failure messages print, in the platform's numbering.
enum : u32 {
    STATUS_UNSUCCESSFUL = 0xc0000001,
    STATUS_INVALID_PARAMETER = 0xc000000d,
    STATUS_NO_MEMORY = 0xc0000017,
    STATUS_INVALID_BUFFER_SIZE = 0xc0000206,
};

enum : u32 {
    DERIVED_KEY_SIZE = 60,
    AES_BLOCK_SIZE = 16,
    // What callers that take an iteration count from a peer or a server accept; the script's own
    // derivations are not capped.
    MAX_REMOTE_PBKDF2_ITERATIONS = 10000000,
};

// Fetches the algorithms once; logs, shuts down again and returns false on the first failure.
bool init();
// Clears `initialized` first, then lets the algorithms go. Calls still running keep their own
// reference; later calls fail with their "uninitialized" message. A second call does nothing.
void shutdown();
bool is_initialized();
u32 hash_length();
u32 aes_object_length();

// SHA-256 of all input bytes: hash_length() bytes.
bool hash_password(Allocator &a, Bytes input, Bytes &out);
// PBKDF2-HMAC-SHA256, DERIVED_KEY_SIZE bytes. The password must also be usable as an AES key
// (16, 24, 32 or more bytes); iterations below 1 fail.
bool encrypt_password_pbkdf2(Allocator &a, i32 iterations, Bytes salt, Bytes password, Bytes &out);
// AES-CBC with a zero initialisation vector and no padding; the key's length picks AES-128, -192
// or -256 (a longer key is cut to 32 bytes). The data must be whole 16-byte blocks.
bool one_way_encrypt(Allocator &a, Bytes key, Bytes data, Bytes &out);
// RSA with PKCS#1 v1.5 padding; the keys are public ("RSA1") and private ("RSA2") key blobs.
bool encrypt_data(Allocator &a, Bytes public_key_blob, Bytes data, Bytes &out);
bool decrypt_data(Allocator &a, Bytes private_key_blob, Bytes data, Bytes &out);
bool generate_random(void *buffer, u32 count);

} // namespace tarrowen::crypto
