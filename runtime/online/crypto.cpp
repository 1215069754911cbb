#include "online/crypto.h"

#include "foundation/thread/mutex.h"
#include "foundation/utility/log.h"
#include "online/rsa_key_blob.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

namespace tarrowen::crypto {

namespace {

enum : u32 { AES_KEY_KINDS = 3, SHA256_LENGTH = 32 };

// What a key object holds: the keyed cipher context, which keeps its own reference on the cipher.
struct AesKeyObject {
    EVP_CIPHER_CTX *ctx;
};

// The fetched algorithms. A call takes its own reference under the lock, so that `shutdown`
// neither waits for it nor frees what it uses.
struct CryptoState {
    Mutex lock;
    bool initialized = false;
    u32 shutdowns = 0; // a derivation that sees it change gives up
    EVP_MD *sha256 = nullptr;
    EVP_CIPHER *aes[AES_KEY_KINDS] = {}; // 128, 192, 256 bits
    u32 hash_length = 0;
    u32 aes_object_length = 0;
};
CryptoState crypto_state;

const u8 EMPTY_INPUT[1] = {0};

void crypto_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
void crypto_warn(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The library's error queue is per thread and shared with its other users (the HTTP client's
    // TLS reads it): leave nothing behind.
    ERR_clear_error();
    logging::log(LOG_WARNING, "Crypto", text);
}

// "<call> failed with return code <status>", the message the callers know, then what was wrong:
// `why`, or for a failure of the library its own reason.
void crypto_fail(const char *call, u32 status, const char *why = nullptr) {
    if (!why) {
        const char *reason = ERR_reason_error_string(ERR_peek_last_error());
        why = status == STATUS_NO_MEMORY ? "out of memory"
              : reason                   ? reason
                                         : "the cipher library (OpenSSL) gave no reason";
    }
    crypto_warn("%s failed with return code %#08x: %s", call, status, why);
}

// Inputs may be {null, 0}; the library wants a pointer either way.
const u8 *input_bytes(Bytes b) {
    return b.size ? b.data : EMPTY_INPUT;
}

// Starts the context on SHA-256; false while uninitialised. The context holds its own reference
// on the algorithm, taken under the lock, so the hashing itself runs outside it.
bool begin_sha256(EVP_MD_CTX *ctx) {
    ScopedLock lock(crypto_state.lock);
    return crypto_state.initialized && EVP_DigestInit_ex2(ctx, crypto_state.sha256, nullptr);
}

// 0 for key lengths the cipher cannot take.
int aes_kind(u32 key_length) {
    if (key_length == 16) return 1;
    if (key_length == 24) return 2;
    if (key_length >= 32) return 3;
    return 0;
}

// Keys the context for encryption with a zero initialisation vector and no padding; with a null
// context only checks the key. Both AES users share the uninitialised text.
bool generate_aes_key(Bytes key, EVP_CIPHER_CTX *ctx) {
    static const u8 zero_iv[AES_BLOCK_SIZE] = {};
    ScopedLock lock(crypto_state.lock);
    if (!crypto_state.initialized) {
        crypto_warn("encrypt_password_pbkdf2 failed since crypto is uninitialized");
        return false;
    }
    const int kind = aes_kind(key.size);
    if (!kind) {
        char why[96];
        snprintf(why, sizeof why, "the key is %u bytes, and AES takes 16, 24 or at least 32", key.size);
        crypto_fail("BCryptGenerateSymmetricKey", STATUS_INVALID_PARAMETER, why);
        return false;
    }
    // The cipher reads only its own key length: a longer key is cut.
    if (!ctx || (EVP_EncryptInit_ex2(ctx, crypto_state.aes[kind - 1], key.data, zero_iv, nullptr) &&
                 EVP_CIPHER_CTX_set_padding(ctx, 0)))
        return true;
    crypto_fail("BCryptGenerateSymmetricKey", STATUS_UNSUCCESSFUL);
    return false;
}

// The count of shutdowns so far, read under the lock.
u32 shutdowns() {
    ScopedLock lock(crypto_state.lock);
    return crypto_state.shutdowns;
}

enum Pbkdf2Result { PBKDF2_DONE, PBKDF2_FAILED, PBKDF2_ABANDONED };
enum : u32 { PBKDF2_ITERATIONS_BETWEEN_CHECKS = 4096 }; // a few milliseconds

// PBKDF2 (RFC 8018) over HMAC-SHA-256, iteration by iteration rather than in one library call:
// every few thousand iterations it looks whether the service shut down since `started` and then
// gives up, so that the worker thread running a derivation of billions of iterations (hours) can
// be joined at once when the game quits.
Pbkdf2Result pbkdf2_hmac_sha256(Bytes password, Bytes salt, u32 iterations, u32 started, u8 *out, u32 size) {
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX *ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    char digest[] = "SHA2-256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    Pbkdf2Result result = ctx ? PBKDF2_DONE : PBKDF2_FAILED;
    for (u32 block = 1, done = 0; result == PBKDF2_DONE && done < size; ++block) {
        const u8 index[4] = {u8(block >> 24), u8(block >> 16), u8(block >> 8), u8(block)};
        u8 u[SHA256_LENGTH], t[SHA256_LENGTH];
        size_t length = 0;
        bool ok = EVP_MAC_init(ctx, input_bytes(password), password.size, params) &&
                  EVP_MAC_update(ctx, input_bytes(salt), salt.size) && EVP_MAC_update(ctx, index, 4) &&
                  EVP_MAC_final(ctx, u, &length, sizeof u);
        memcpy(t, u, sizeof t);
        for (u32 i = 1; ok && i < iterations; ++i) {
            if (i % PBKDF2_ITERATIONS_BETWEEN_CHECKS == 0 && shutdowns() != started) {
                result = PBKDF2_ABANDONED;
                break;
            }
            // A null key keys the context again with the password.
            ok = EVP_MAC_init(ctx, nullptr, 0, nullptr) && EVP_MAC_update(ctx, u, sizeof u) &&
                 EVP_MAC_final(ctx, u, &length, sizeof u);
            for (u32 k = 0; k < SHA256_LENGTH; ++k)
                t[k] ^= u[k];
        }
        if (!ok && result == PBKDF2_DONE) result = PBKDF2_FAILED;
        const u32 n = size - done < SHA256_LENGTH ? size - done : u32(SHA256_LENGTH);
        memcpy(out + done, t, n);
        done += n;
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    return result;
}

void release_algorithms() {
    EVP_MD_free(crypto_state.sha256);
    crypto_state.sha256 = nullptr;
    for (EVP_CIPHER *&cipher : crypto_state.aes) {
        EVP_CIPHER_free(cipher);
        cipher = nullptr;
    }
}

bool aes_encrypt(EVP_CIPHER_CTX *ctx, Bytes data, u8 *out) {
    bool ok = true;
    u32 done = 0;
    while (ok && done < data.size) {
        // The library counts in int: whole blocks of at most 1 GiB at a time.
        const u32 step = data.size - done < (1u << 30) ? data.size - done : (1u << 30);
        int written = 0;
        ok =
            EVP_EncryptUpdate(ctx, out + done, &written, data.data + done, int(step)) && u32(written) == step;
        done += step;
    }
    int tail = 0;
    return ok && EVP_EncryptFinal_ex(ctx, out + done, &tail) && tail == 0;
}

// The RSA operation both directions share: import, size query, then the operation itself.
bool rsa_operation(Allocator &a, Bytes blob, Bytes data, Bytes &out, bool decrypt) {
    out = {nullptr, 0};
    const char *const name = decrypt ? "BCryptDecrypt" : "BCryptEncrypt";
    if (!is_initialized()) {
        crypto_warn("encrypt_data failed since crypto is uninitialized");
        return false;
    }
    EVP_PKEY *key = import_rsa_key_blob(blob, decrypt);
    if (!key) {
        crypto_fail("BCryptImportKeyPair", STATUS_INVALID_PARAMETER,
                    decrypt ? "the key is no RSA private key blob" : "the key is no RSA public key blob");
        return false;
    }
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    const auto run = decrypt ? EVP_PKEY_decrypt : EVP_PKEY_encrypt;
    size_t size = 0;
    bool ok = ctx && (decrypt ? EVP_PKEY_decrypt_init(ctx) : EVP_PKEY_encrypt_init(ctx)) > 0 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
              run(ctx, nullptr, &size, input_bytes(data), data.size) > 0 && size > 0 && size <= UINT_MAX;
    if (!ok) {
        crypto_fail(decrypt ? "BCryptDecrypt (get size)" : "BCryptEncrypt (get size)", STATUS_UNSUCCESSFUL);
    } else {
        u8 *buffer = allocate_bytes(a, u32(size));
        ok = run(ctx, buffer, &size, input_bytes(data), data.size) > 0;
        if (ok) {
            out = {buffer, u32(size)};
        } else {
            a.deallocate(buffer);
            crypto_fail(name, STATUS_UNSUCCESSFUL);
        }
    }
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

} // namespace

bool init() {
    ScopedLock lock(crypto_state.lock);
    if (crypto_state.initialized) return true;
    static const char *const aes_names[AES_KEY_KINDS] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"};
    bool ok = true;
    crypto_state.sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    ok = crypto_state.sha256 != nullptr;
    for (u32 i = 0; ok && i < AES_KEY_KINDS; ++i) {
        crypto_state.aes[i] = EVP_CIPHER_fetch(nullptr, aes_names[i], nullptr);
        ok = crypto_state.aes[i] != nullptr;
    }
    if (!ok) {
        crypto_fail("BCryptOpenAlgorithmProvider", STATUS_UNSUCCESSFUL,
                    "the cipher library (OpenSSL) has no SHA-256 or AES");
        release_algorithms();
        return false;
    }
    const int digest_length = EVP_MD_get_size(crypto_state.sha256);
    if (digest_length != SHA256_LENGTH) {
        crypto_warn("BCryptGetProperty returned mismatching size %d", digest_length);
        release_algorithms();
        return false;
    }
    crypto_state.hash_length = u32(digest_length);
    crypto_state.aes_object_length = sizeof(AesKeyObject);
    crypto_state.initialized = true;
    return true;
}

void shutdown() {
    ScopedLock lock(crypto_state.lock);
    if (crypto_state.initialized) ++crypto_state.shutdowns;
    crypto_state.initialized = false;
    release_algorithms();
}

bool is_initialized() {
    ScopedLock lock(crypto_state.lock);
    return crypto_state.initialized;
}

u32 hash_length() {
    return crypto_state.hash_length;
}

u32 aes_object_length() {
    return crypto_state.aes_object_length;
}

bool hash_password(Allocator &a, Bytes input, Bytes &out) {
    out = {nullptr, 0};
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx) {
        crypto_fail("BCryptCreateHash", STATUS_NO_MEMORY);
        return false;
    }
    if (!begin_sha256(ctx)) {
        EVP_MD_CTX_free(ctx);
        crypto_warn("hash_password failed since crypto is uninitialized");
        return false;
    }
    u8 *buffer = allocate_bytes(a, SHA256_LENGTH);
    unsigned length = 0;
    const bool hashed = EVP_DigestUpdate(ctx, input_bytes(input), input.size);
    const bool ok = hashed && EVP_DigestFinal_ex(ctx, buffer, &length) && length == SHA256_LENGTH;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        a.deallocate(buffer);
        crypto_fail(hashed ? "BCryptFinishHash" : "BCryptHashData", STATUS_UNSUCCESSFUL);
        return false;
    }
    out = {buffer, SHA256_LENGTH};
    return true;
}

bool encrypt_password_pbkdf2(Allocator &a, i32 iterations, Bytes salt, Bytes password, Bytes &out) {
    out = {nullptr, 0};
    // The password must also make an AES key, as every caller's 32-byte digest does.
    if (!generate_aes_key(password, nullptr)) return false;
    const u32 started = shutdowns();
    if (!is_initialized()) {
        crypto_warn("encrypt_password_pbkdf2 failed since crypto is uninitialized");
        return false;
    }
    Pbkdf2Result result = iterations >= 1 ? PBKDF2_DONE : PBKDF2_FAILED;
    u8 *buffer = nullptr;
    if (result == PBKDF2_DONE) {
        buffer = allocate_bytes(a, DERIVED_KEY_SIZE);
        result = pbkdf2_hmac_sha256(password, salt, u32(iterations), started, buffer, DERIVED_KEY_SIZE);
    }
    // Given up at shutdown: nobody waits for the key any more.
    if (result == PBKDF2_ABANDONED) {
        a.deallocate(buffer);
        return false;
    }
    const bool ok = result == PBKDF2_DONE;
    if (!ok) {
        if (buffer) a.deallocate(buffer);
        if (iterations >= 1) {
            crypto_fail("BCryptDeriveKeyPBKDF2", STATUS_UNSUCCESSFUL);
        } else {
            char why[64];
            snprintf(why, sizeof why, "the iteration count %d is below 1", iterations);
            crypto_fail("BCryptDeriveKeyPBKDF2", STATUS_INVALID_PARAMETER, why);
        }
        return false;
    }
    out = {buffer, DERIVED_KEY_SIZE};
    return true;
}

bool one_way_encrypt(Allocator &a, Bytes key, Bytes data, Bytes &out) {
    out = {nullptr, 0};
    AesKeyObject object = {EVP_CIPHER_CTX_new()};
    if (!object.ctx) {
        crypto_fail("BCryptGenerateSymmetricKey", STATUS_NO_MEMORY);
        return false;
    }
    if (!generate_aes_key(key, object.ctx)) {
        EVP_CIPHER_CTX_free(object.ctx);
        return false;
    }
    // No padding: the size query refuses partial blocks.
    bool ok = data.size % AES_BLOCK_SIZE == 0;
    u8 *buffer = nullptr;
    if (ok && data.size) {
        buffer = allocate_bytes(a, data.size);
        ok = aes_encrypt(object.ctx, data, buffer);
    }
    EVP_CIPHER_CTX_free(object.ctx);
    if (!ok) {
        if (buffer) a.deallocate(buffer);
        if (data.size % AES_BLOCK_SIZE) {
            char why[80];
            snprintf(why, sizeof why, "the data is %u bytes, not a whole number of 16-byte blocks",
                     data.size);
            crypto_fail("BCryptEncrypt", STATUS_INVALID_BUFFER_SIZE, why);
        } else {
            crypto_fail("BCryptEncrypt", STATUS_UNSUCCESSFUL);
        }
        return false;
    }
    out = {buffer, data.size};
    return true;
}

bool encrypt_data(Allocator &a, Bytes public_key_blob, Bytes data, Bytes &out) {
    return rsa_operation(a, public_key_blob, data, out, false);
}

bool decrypt_data(Allocator &a, Bytes private_key_blob, Bytes data, Bytes &out) {
    return rsa_operation(a, private_key_blob, data, out, true);
}

bool generate_random(void *buffer, u32 count) {
    if (!is_initialized()) {
        crypto_warn("generate_random failed since crypto is uninitialized");
        return false;
    }
    u8 *at = static_cast<u8 *>(buffer);
    while (count) {
        const u32 step = count < (1u << 30) ? count : (1u << 30);
        if (RAND_bytes(at, int(step)) != 1) {
            crypto_fail("BCryptGenRandom", STATUS_UNSUCCESSFUL);
            return false;
        }
        at += step;
        count -= step;
    }
    return true;
}

} // namespace tarrowen::crypto
