#pragma once

// Writes an RSA key in the engine's key blob layout: a 24-byte little-endian header {magic, bit
// length, exponent size, modulus size, prime sizes}, then big-endian exponent, modulus and, for a
// private blob, the two primes.
#include <cstdint>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <string>

namespace tarrowen::test {

inline void append_blob_u32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

inline std::string big_endian(const BIGNUM *n) {
    std::string out(size_t(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

inline std::string rsa_key_blob(EVP_PKEY *key, bool private_blob) {
    BIGNUM *n = nullptr, *e = nullptr, *p = nullptr, *q = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    if (private_blob) {
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR1, &p);
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_FACTOR2, &q);
    }
    const std::string en = big_endian(e), nn = big_endian(n);
    const std::string pn = p ? big_endian(p) : "", qn = q ? big_endian(q) : "";
    std::string out;
    append_blob_u32(out, private_blob ? 0x32415352 : 0x31415352);
    append_blob_u32(out, uint32_t(BN_num_bits(n)));
    append_blob_u32(out, uint32_t(en.size()));
    append_blob_u32(out, uint32_t(nn.size()));
    append_blob_u32(out, uint32_t(pn.size()));
    append_blob_u32(out, uint32_t(qn.size()));
    out += en + nn + pn + qn;
    BN_free(n);
    BN_free(e);
    BN_clear_free(p);
    BN_clear_free(q);
    return out;
}

} // namespace tarrowen::test
