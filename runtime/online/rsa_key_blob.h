#pragma once

#include "online/crypto_bytes.h"

#include <openssl/types.h>

namespace tarrowen::crypto {

// The key blob layout: a 24-byte header of little-endian u32 {magic, bit length, exponent size,
// modulus size, first prime size, second prime size}, then the big-endian exponent and modulus,
// and for a private key the two primes.
enum : u32 {
    RSA_BLOB_HEADER_SIZE = 24,
    RSA_PUBLIC_MAGIC = 0x31415352,  // "RSA1"
    RSA_PRIVATE_MAGIC = 0x32415352, // "RSA2"
    RSA_MAX_MODULUS_BYTES = 2048,   // 16384 bits, the most the library works with
};

// The key a blob describes, or null when its magic, sizes or numbers do not make one. A private
// key's own exponent and CRT values are computed from its primes.
EVP_PKEY *import_rsa_key_blob(Bytes blob, bool private_key);

} // namespace tarrowen::crypto
