#pragma once

#include "online/crypto.h"

namespace tarrowen::crypto {

// A password challenge answer, run on the asynchronous function worker. The submitter fills
// iterations, password (normally the SHA-256 digest of the password text), salt and challenge
// data, all from `allocator`, which also made the record.
struct ChallengeJob {
    Allocator *allocator;
    u32 iterations;
    u8 success; // 0 until the work succeeded
    Bytes password;
    Bytes salt;
    Bytes key; // the derived key, filled by the work
    Bytes challenge_data;
    Bytes result; // the answer, filled by the work
};

// result = AES-256-CBC (zero initialisation vector, no padding) of the challenge data, keyed with
// the first 32 bytes of PBKDF2-HMAC-SHA256(password, salt, iterations, 60 bytes).
void compute_challenge_result(void *job);
// Frees the five buffers, then the record.
void free_challenge_job(void *job);

// The script's key derivation.
struct DeriveKeyJob {
    explicit DeriveKeyJob(Allocator &a)
        : allocator(&a), salt(a), password(a), result(a), iterations(0), success(0) {}
    Allocator *allocator;
    Array<u8> salt;
    Array<u8> password; // the text; hashed up to its first zero byte
    Array<u8> result;   // the 60 derived bytes
    u32 iterations;
    u8 success; // set once `result` holds the whole key
};

// PBKDF2 of the SHA-256 digest of the password text.
void derive_key(void *job);
void free_derive_key_job(void *job);

} // namespace tarrowen::crypto
