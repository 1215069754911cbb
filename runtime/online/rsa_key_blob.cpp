/*
 * Builds an OpenSSL RSA key from a key blob. The importer checks the header's sizes against each
 * other and against the blob's length before it reads the numbers behind it. For a private key it
 * then derives the values the blob leaves out, which also proves that the primes belong to the
 * modulus. The numbers pass to the key builder as OpenSSL parameters, and the caller owns the key
 * that comes back.
 */
#include "online/rsa_key_blob.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

namespace tarrowen::crypto {

namespace {

// Put together byte by byte, so neither the pointer's alignment nor the machine's byte order
// matters: 00 08 00 00 reads as 2048.
u32 read_blob_u32(const u8 *p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// The numbers of one blob; every pointer owned.
struct RsaNumbers {
    BIGNUM *n = nullptr, *e = nullptr, *p = nullptr, *q = nullptr;
    BIGNUM *d = nullptr, *dmp1 = nullptr, *dmq1 = nullptr, *iqmp = nullptr;
    // Both free functions accept null, so a half-filled record can be dropped at any early return.
    // The private numbers are wiped before their memory goes back.
    ~RsaNumbers() {
        BN_free(n);
        BN_free(e);
        for (BIGNUM *secret : {p, q, d, dmp1, dmq1, iqmp})
            BN_clear_free(secret);
    }
};

// d = e^-1 mod lcm(p - 1, q - 1), then the CRT values. False when the primes do not make n or
// have no such inverses.
bool derive_private_numbers(RsaNumbers &k) {
    // Worked through with p = 11, q = 5, e = 3: p1 = 10, q1 = 4, gcd = 2, lambda = 40 / 2 = 20, d
    // = 7 (21 mod 20 is 1), dmp1 = 7, dmq1 = 3, iqmp = 9 (45 mod 11 is 1).
    BN_CTX *ctx = BN_CTX_new();
    if (!ctx) return false;
    BN_CTX_start(ctx);
    BIGNUM *p1 = BN_CTX_get(ctx), *q1 = BN_CTX_get(ctx), *product = BN_CTX_get(ctx);
    BIGNUM *gcd = BN_CTX_get(ctx), *lambda = BN_CTX_get(ctx);
    // After one failed BN_CTX_get the later ones fail too, so testing the last covers all five. A
    // prime of 1 would make lambda 0.
    bool ok = lambda && BN_cmp(k.p, BN_value_one()) > 0 && BN_cmp(k.q, BN_value_one()) > 0 &&
              BN_mul(product, k.p, k.q, ctx) && BN_cmp(product, k.n) == 0 &&
              BN_sub(p1, k.p, BN_value_one()) && BN_sub(q1, k.q, BN_value_one()) &&
              BN_gcd(gcd, p1, q1, ctx) && BN_mul(product, p1, q1, ctx) &&
              BN_div(lambda, nullptr, product, gcd, ctx);
    if (ok) {
        k.d = BN_mod_inverse(nullptr, k.e, lambda, ctx);
        k.dmp1 = BN_new();
        k.dmq1 = BN_new();
        ok = k.d && k.dmp1 && k.dmq1 && BN_mod(k.dmp1, k.d, p1, ctx) && BN_mod(k.dmq1, k.d, q1, ctx);
    }
    if (ok) {
        k.iqmp = BN_mod_inverse(nullptr, k.q, k.p, ctx);
        ok = k.iqmp != nullptr;
    }
    BN_CTX_end(ctx);
    BN_CTX_free(ctx);
    return ok;
}

EVP_PKEY *make_rsa_key(const RsaNumbers &k, bool private_key) {
    OSSL_PARAM_BLD *build = OSSL_PARAM_BLD_new();
    if (!build) return nullptr;
    bool ok = OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, k.n) &&
              OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, k.e);
    if (private_key) {
        ok = ok && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_D, k.d) &&
             OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_FACTOR1, k.p) &&
             OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_FACTOR2, k.q) &&
             OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_EXPONENT1, k.dmp1) &&
             OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_EXPONENT2, k.dmq1) &&
             OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, k.iqmp);
    }
    // The builder holds only references to the pushed numbers; this call copies them, so the
    // builder can go next.
    OSSL_PARAM *params = ok ? OSSL_PARAM_BLD_to_param(build) : nullptr;
    OSSL_PARAM_BLD_free(build);
    if (!params) return nullptr;
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (ctx && EVP_PKEY_fromdata_init(ctx) > 0)
        EVP_PKEY_fromdata(ctx, &key, private_key ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    return key;
}

} // namespace

EVP_PKEY *import_rsa_key_blob(Bytes blob, bool private_key) {
    if (blob.size < RSA_BLOB_HEADER_SIZE) return nullptr;
    const u8 *at = blob.data;
    const u32 magic = read_blob_u32(at), bits = read_blob_u32(at + 4), exponent_size = read_blob_u32(at + 8),
              modulus_size = read_blob_u32(at + 12), prime1_size = read_blob_u32(at + 16),
              prime2_size = read_blob_u32(at + 20);
    if (magic != (private_key ? RSA_PRIVATE_MAGIC : RSA_PUBLIC_MAGIC)) return nullptr;
    // The sum is 64-bit so that a huge bit length cannot wrap: 2041 to 2048 bits all need 256
    // bytes.
    if (!modulus_size || modulus_size > RSA_MAX_MODULUS_BYTES || (u64(bits) + 7) / 8 != modulus_size)
        return nullptr;
    if (!exponent_size || exponent_size > modulus_size) return nullptr;
    u64 needed = u64(RSA_BLOB_HEADER_SIZE) + exponent_size + modulus_size;
    if (private_key) {
        if (!prime1_size || !prime2_size || prime1_size > modulus_size || prime2_size > modulus_size)
            return nullptr;
        needed += u64(prime1_size) + prime2_size;
    }
    // Bytes beyond the needed ones are ignored.
    if (needed > blob.size) return nullptr;

    RsaNumbers k;
    at += RSA_BLOB_HEADER_SIZE;
    k.e = BN_bin2bn(at, int(exponent_size), nullptr);
    at += exponent_size;
    k.n = BN_bin2bn(at, int(modulus_size), nullptr);
    at += modulus_size;
    if (!k.e || !k.n) return nullptr;
    if (private_key) {
        k.p = BN_bin2bn(at, int(prime1_size), nullptr);
        k.q = BN_bin2bn(at + prime1_size, int(prime2_size), nullptr);
        if (!k.p || !k.q || !derive_private_numbers(k)) return nullptr;
    }
    return make_rsa_key(k, private_key);
}

} // namespace tarrowen::crypto
