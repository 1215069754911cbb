#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "online/async_function.h"
#include "online/crypto_jobs.h"
#include "support/bounded_allocator.h"
#include "support/captured_log.h"
#include "support/rsa_key_blob_writer.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <string>

namespace tarrowen {
namespace {

using crypto::Bytes;
using test::BoundedAllocator;
using test::CapturedLog;

std::string from_hex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string to_hex(Bytes b) {
    std::string out(2 * size_t(b.size), '\0');
    crypto::bytes_to_hex(b.data, b.size, out.data());
    return out;
}

Bytes bytes_of(const std::string &s) {
    return {reinterpret_cast<u8 *>(const_cast<char *>(s.data())), u32(s.size())};
}

std::string text_of(Bytes b) {
    return std::string(reinterpret_cast<const char *>(b.data), b.size);
}

std::string raw_pbkdf2(const std::string &password, const std::string &salt, int iterations) {
    std::string out(60, '\0');
    PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const u8 *>(salt.data()),
                      int(salt.size()), iterations, EVP_sha256(), 60, reinterpret_cast<u8 *>(out.data()));
    return out;
}

std::string raw_cbc(const EVP_CIPHER *cipher, const std::string &key, const std::string &data) {
    const u8 iv[16] = {};
    std::string out(data.size(), '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const u8 *>(key.data()), iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int n = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<u8 *>(out.data()), &n, reinterpret_cast<const u8 *>(data.data()),
                      int(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

std::string raw_sha256(const std::string &s) {
    std::string out(32, '\0');
    EVP_Digest(s.data(), s.size(), reinterpret_cast<u8 *>(out.data()), nullptr, EVP_sha256(), nullptr);
    return out;
}

struct CryptoTest : testing::Test {
    void SetUp() override { ASSERT_TRUE(crypto::init()); }
    void TearDown() override {
        crypto::shutdown();
        EXPECT_EQ(allocator.live, 0) << "buffers left behind";
    }
    // The operation's output as text, freed again.
    std::string take(Bytes &b) {
        std::string s = text_of(b);
        crypto::free_bytes(allocator, b);
        return s;
    }
    BoundedAllocator allocator;
};

TEST_F(CryptoTest, Sha256KnownAnswers) {
    EXPECT_EQ(crypto::hash_length(), 32u);
    EXPECT_GT(crypto::aes_object_length(), 0u);
    const struct {
        const char *input, *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto &c : cases) {
        Bytes digest;
        ASSERT_TRUE(crypto::hash_password(allocator, bytes_of(c.input), digest));
        EXPECT_EQ(to_hex(digest), c.digest) << c.input;
        take(digest);
    }
}

// With a zero initialisation vector one CBC block is the block cipher itself.
TEST_F(CryptoTest, OneBlockIsTheBlockCipherAndLongerKeysAreCutTo32Bytes) {
    const std::string block = from_hex("6bc1bee22e409f96e93d7e117393172a");
    const std::string key256 = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const struct {
        std::string key;
        const char *cipher_text;
    } cases[] = {
        {from_hex("2b7e151628aed2a6abf7158809cf4f3c"), "3ad77bb40d7a3660a89ecaf32466ef97"},
        {from_hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"), "bd334f1d6e45f25ff712a214571fa5cc"},
        {key256, "f3eed1bdb5d2a03c064b5a7e3db181f8"},
        {key256 + std::string(28, 'x'), "f3eed1bdb5d2a03c064b5a7e3db181f8"}, // a 60-byte derived key
    };
    for (const auto &c : cases) {
        Bytes out;
        ASSERT_TRUE(crypto::one_way_encrypt(allocator, bytes_of(c.key), bytes_of(block), out));
        EXPECT_EQ(to_hex(out), c.cipher_text) << c.key.size();
        take(out);
    }
}

TEST_F(CryptoTest, MultiBlockCbcPbkdf2AndTheChallengeAnswerMatchTheLibrary) {
    std::string data;
    for (int i = 0; i < 80; ++i)
        data.push_back(char(i * 7));
    const std::string key = from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    Bytes out;
    ASSERT_TRUE(crypto::one_way_encrypt(allocator, bytes_of(key), bytes_of(data), out));
    EXPECT_EQ(take(out), raw_cbc(EVP_aes_256_cbc(), key, data));
    ASSERT_TRUE(crypto::one_way_encrypt(allocator, bytes_of(key.substr(0, 16)), bytes_of(data), out));
    EXPECT_EQ(take(out), raw_cbc(EVP_aes_128_cbc(), key.substr(0, 16), data));

    const std::string digest = raw_sha256("password"), salt = "NaCl-and-pepper!";
    // Iteration counts around the rounds between the derivation's shutdown checks; an empty salt.
    for (const int iterations : {1, 2, 1000, 4095, 4096, 4097, 8193})
        for (const std::string &with : {salt, std::string()}) {
            ASSERT_TRUE(crypto::encrypt_password_pbkdf2(allocator, iterations, bytes_of(with),
                                                        bytes_of(digest), out));
            EXPECT_EQ(take(out), raw_pbkdf2(digest, with, iterations)) << iterations;
        }
    const std::string long_password(100, 'p');
    ASSERT_TRUE(crypto::encrypt_password_pbkdf2(allocator, 3, bytes_of(salt), bytes_of(long_password), out));
    EXPECT_EQ(take(out), raw_pbkdf2(long_password, salt, 3)) << "a key longer than the hash's block";

    // As the reservation client and the remote console hand it to the worker.
    auto *job =
        static_cast<crypto::ChallengeJob *>(allocator.allocate(sizeof(crypto::ChallengeJob), 8).pointer);
    *job = {&allocator,
            1000,
            0,
            crypto::copy_bytes(allocator, bytes_of(digest)),
            crypto::copy_bytes(allocator, bytes_of(salt)),
            {},
            crypto::copy_bytes(allocator, bytes_of(data)),
            {}};
    crypto::compute_challenge_result(job);
    EXPECT_EQ(job->success, 1);
    EXPECT_EQ(text_of(job->key), raw_pbkdf2(digest, salt, 1000));
    EXPECT_EQ(text_of(job->result),
              raw_cbc(EVP_aes_256_cbc(), raw_pbkdf2(digest, salt, 1000).substr(0, 32), data));
    crypto::free_challenge_job(job);
}

TEST_F(CryptoTest, DeriveKeyHashesThePasswordTextUpToItsFirstZeroByte) {
    const std::string salt = "0123456789abcdef";
    for (const std::string &password : {std::string("hunter2"), std::string("hunter2\0tail", 12)}) {
        crypto::DeriveKeyJob job(allocator);
        job.iterations = 500;
        job.salt.insert(job.salt.begin(), bytes_of(salt).data, bytes_of(salt).data + salt.size());
        job.password.insert(job.password.begin(), bytes_of(password).data,
                            bytes_of(password).data + password.size());
        crypto::derive_key(&job);
        EXPECT_EQ(job.success, 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(job.result.data()), job.result.size()),
                  raw_pbkdf2(raw_sha256("hunter2"), salt, 500));
    }
}

TEST_F(CryptoTest, FailuresLogTheirMessageLeaveNoOutputAndFreeWhatTheyMade) {
    const std::string key32(32, 'k'), block(16, 'b');
    const struct {
        const char *name;
        bool (*run)(Allocator &, Bytes &out);
        const char *message;
    } cases[] = {
        {"partial block",
         [](Allocator &a, Bytes &out) {
             return crypto::one_way_encrypt(a, bytes_of(std::string(32, 'k')), bytes_of(std::string(17, 'd')),
                                            out);
         },
         "BCryptEncrypt failed with return code 0xc0000206: the data is 17 bytes, not a whole number of "
         "16-byte "
         "blocks"},
        {"key of 20 bytes",
         [](Allocator &a, Bytes &out) {
             return crypto::one_way_encrypt(a, bytes_of(std::string(20, 'k')), bytes_of(std::string(16, 'd')),
                                            out);
         },
         "BCryptGenerateSymmetricKey failed with return code 0xc000000d: the key is 20 bytes, and AES takes "
         "16, 24 "
         "or at least 32"},
        {"empty key",
         [](Allocator &a, Bytes &out) {
             return crypto::one_way_encrypt(a, {nullptr, 0}, bytes_of(std::string(16, 'd')), out);
         },
         "BCryptGenerateSymmetricKey failed with return code 0xc000000d"},
        {"password of 31 bytes",
         [](Allocator &a, Bytes &out) {
             return crypto::encrypt_password_pbkdf2(a, 1, {nullptr, 0}, bytes_of(std::string(31, 'p')), out);
         },
         "BCryptGenerateSymmetricKey failed with return code 0xc000000d"},
        {"no iterations",
         [](Allocator &a, Bytes &out) {
             return crypto::encrypt_password_pbkdf2(a, 0, {nullptr, 0}, bytes_of(std::string(32, 'p')), out);
         },
         "BCryptDeriveKeyPBKDF2 failed with return code 0xc000000d: the iteration count 0 is below 1"},
        {"2^31 iterations read as signed",
         [](Allocator &a, Bytes &out) {
             return crypto::encrypt_password_pbkdf2(a, i32(0x80000000u), {nullptr, 0},
                                                    bytes_of(std::string(32, 'p')), out);
         },
         "BCryptDeriveKeyPBKDF2 failed with return code 0xc000000d"},
    };
    for (const auto &c : cases) {
        CapturedLog log;
        Bytes out = {reinterpret_cast<u8 *>(1), 1};
        EXPECT_FALSE(c.run(allocator, out)) << c.name;
        EXPECT_EQ(out.data, nullptr) << c.name;
        EXPECT_EQ(out.size, 0u) << c.name;
        EXPECT_TRUE(log.contains(std::string("warning: [Crypto] ") + c.message)) << c.name << "\n"
                                                                                 << log.text;
        EXPECT_EQ(allocator.live, 0) << c.name;
    }
    // A challenge whose derivation fails leaves `success` at 0.
    crypto::ChallengeJob job = {&allocator,
                                0,
                                0,
                                crypto::copy_bytes(allocator, bytes_of(key32)),
                                {},
                                {},
                                crypto::copy_bytes(allocator, bytes_of(block)),
                                {}};
    crypto::compute_challenge_result(&job);
    EXPECT_EQ(job.success, 0);
    EXPECT_EQ(job.result.data, nullptr);
    crypto::free_bytes(allocator, job.password);
    crypto::free_bytes(allocator, job.challenge_data);
}

struct RsaKey {
    RsaKey() : key(EVP_RSA_gen(1024)) {}
    ~RsaKey() { EVP_PKEY_free(key); }
    EVP_PKEY *key;
};

TEST_F(CryptoTest, RsaRoundTripsThroughBothBlobsAndRefusesBrokenOnes) {
    RsaKey key;
    ASSERT_NE(key.key, nullptr);
    const std::string public_blob = test::rsa_key_blob(key.key, false);
    const std::string private_blob = test::rsa_key_blob(key.key, true);
    const std::string message = "the session key";
    Bytes cipher_text, plain_text;
    ASSERT_TRUE(crypto::encrypt_data(allocator, bytes_of(public_blob), bytes_of(message), cipher_text));
    EXPECT_EQ(cipher_text.size, 128u);
    ASSERT_TRUE(crypto::decrypt_data(allocator, bytes_of(private_blob), cipher_text, plain_text));
    EXPECT_EQ(take(plain_text), message);

    // The library's own decryption of what we encrypted.
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    std::string raw(128, '\0');
    size_t raw_size = raw.size();
    ASSERT_GT(EVP_PKEY_decrypt(ctx, reinterpret_cast<u8 *>(raw.data()), &raw_size, cipher_text.data,
                               cipher_text.size),
              0);
    EVP_PKEY_CTX_free(ctx);
    EXPECT_EQ(raw.substr(0, raw_size), message);

    std::string other_prime = private_blob;
    other_prime.back() ^= 2; // the primes no longer make the modulus
    std::string long_modulus = public_blob;
    long_modulus[12] = char(129); // a modulus beyond the blob's bytes
    const struct {
        const char *name;
        std::string blob;
        bool private_key;
    } broken[] = {
        {"private blob as public", private_blob, false},
        {"public blob as private", public_blob, true},
        {"header cut short", public_blob.substr(0, 20), false},
        {"modulus cut short", public_blob.substr(0, public_blob.size() - 1), false},
        {"sizes beyond the bytes", long_modulus, false},
        {"primes that do not make the modulus", other_prime, true},
    };
    for (const auto &c : broken) {
        CapturedLog log;
        Bytes out;
        const bool ok = c.private_key
                            ? crypto::decrypt_data(allocator, bytes_of(c.blob), cipher_text, out)
                            : crypto::encrypt_data(allocator, bytes_of(c.blob), bytes_of(message), out);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(out.data, nullptr) << c.name;
        EXPECT_TRUE(log.contains("warning: [Crypto] BCryptImportKeyPair failed with return code 0xc000000d"))
            << c.name;
    }
    {
        CapturedLog log;
        Bytes out;
        EXPECT_FALSE(
            crypto::encrypt_data(allocator, bytes_of(public_blob), bytes_of(std::string(120, 'm')), out));
        EXPECT_TRUE(log.contains("warning: [Crypto] BCryptEncrypt failed with return code 0xc0000001"))
            << log.text;
        std::string wrong = text_of(cipher_text);
        wrong[5] ^= 1;
        EXPECT_FALSE(crypto::decrypt_data(allocator, bytes_of(private_blob), bytes_of(wrong), out));
        EXPECT_TRUE(log.contains("warning: [Crypto] BCryptDecrypt failed with return code 0xc0000001"))
            << log.text;
    }
    take(cipher_text);
}

TEST_F(CryptoTest, RandomBytesFillTheBuffer) {
    u8 a[64] = {}, b[64] = {};
    ASSERT_TRUE(crypto::generate_random(a, sizeof a));
    ASSERT_TRUE(crypto::generate_random(b, sizeof b));
    EXPECT_NE(std::string(reinterpret_cast<char *>(a), 64), std::string(reinterpret_cast<char *>(b), 64));
    EXPECT_TRUE(crypto::generate_random(nullptr, 0));
}

TEST(CryptoUninitialized, PrimitivesRefuseWhileByteStringFunctionsWork) {
    BoundedAllocator allocator;
    crypto::shutdown();
    crypto::shutdown(); // nothing left to close
    CapturedLog log;
    Bytes out;
    u8 buffer[16];
    const std::string key_text(32, 'k'), data_text(16, 'd');
    const Bytes key = bytes_of(key_text), data = bytes_of(data_text);
    EXPECT_FALSE(crypto::hash_password(allocator, data, out));
    EXPECT_FALSE(crypto::encrypt_password_pbkdf2(allocator, 1, data, key, out));
    EXPECT_FALSE(crypto::one_way_encrypt(allocator, key, data, out));
    EXPECT_FALSE(crypto::encrypt_data(allocator, data, data, out));
    EXPECT_FALSE(crypto::decrypt_data(allocator, data, data, out));
    EXPECT_FALSE(crypto::generate_random(buffer, sizeof buffer));
    for (const char *message : {"hash_password failed since crypto is uninitialized",
                                "encrypt_password_pbkdf2 failed since crypto is uninitialized",
                                "encrypt_data failed since crypto is uninitialized",
                                "generate_random failed since crypto is uninitialized"})
        EXPECT_TRUE(log.contains(std::string("warning: [Crypto] ") + message)) << message;
    EXPECT_EQ(allocator.live, 0);

    Bytes copy = crypto::copy_bytes(allocator, data);
    EXPECT_EQ(text_of(copy), std::string(16, 'd'));
    crypto::free_bytes(allocator, copy);
    EXPECT_EQ(crypto::copy_bytes(allocator, {nullptr, 0}).data, nullptr);

    // Shut down twice, the service still starts again.
    ASSERT_TRUE(crypto::init());
    EXPECT_TRUE(crypto::hash_password(allocator, data, out));
    crypto::free_bytes(allocator, out);
    crypto::shutdown();
}

// A derivation on the worker while the service shuts down: shutdown does not free what it uses,
// and one of the largest count (hours of work) gives up, so that the worker can be stopped and the
// game can quit. One that had not yet begun fails as uninitialised.
struct SlowDerivation {
    std::atomic<bool> started{false};
    std::string digest = raw_sha256("password"), salt = "salt";
    Bytes key = {};
    bool success = true;
};

void run_slow_derivation(void *p) {
    SlowDerivation &job = *static_cast<SlowDerivation *>(p);
    job.started = true;
    job.success = crypto::encrypt_password_pbkdf2(memory_globals::default_allocator(), INT32_MAX,
                                                  bytes_of(job.salt), bytes_of(job.digest), job.key);
}

void no_cleanup(void *) {}

TEST(CryptoShutdown, ADerivationStillRunningGivesUp) {
    memory_globals::init();
    ThreadManager threads(memory_globals::default_allocator(), "main");
    SlowDerivation job;
    CapturedLog log;
    {
        AsyncFunction worker(memory_globals::default_allocator(), threads);
        ASSERT_TRUE(crypto::init());
        const u32 id = worker.submit(run_slow_derivation, &job, no_cleanup);
        while (!job.started)
            os::sleep_milliseconds(1);
        crypto::shutdown();
        while (!worker.is_done(id))
            os::sleep_milliseconds(1);
    }
    EXPECT_FALSE(job.success);
    EXPECT_EQ(job.key.data, nullptr);
    EXPECT_FALSE(log.contains("BCryptDeriveKeyPBKDF2 failed")) << log.text;
    // The service starts again and derives as before.
    ASSERT_TRUE(crypto::init());
    Bytes out;
    ASSERT_TRUE(crypto::encrypt_password_pbkdf2(memory_globals::default_allocator(), 5000, bytes_of(job.salt),
                                                bytes_of(job.digest), out));
    EXPECT_EQ(text_of(out), raw_pbkdf2(job.digest, job.salt, 5000));
    crypto::free_bytes(memory_globals::default_allocator(), out);
    crypto::shutdown();
}

TEST(CryptoHex, DigitsOfEitherCaseInPairs) {
    BoundedAllocator allocator;
    Array<u8> bytes(allocator);
    const struct {
        const char *text;
        bool ok;
        const char *bytes;
    } cases[] = {
        {"", true, ""},          {"7a", true, "z"},          {"7A", true, "z"},
        {"616263", true, "abc"}, {"00fF", true, "\x00\xff"}, {"7", false, ""},
        {"7g", false, ""},       {"61 2", false, ""},        {"abc", false, ""},
    };
    for (const auto &c : cases) {
        bytes.clear();
        EXPECT_EQ(crypto::hex_to_bytes(c.text, u32(strlen(c.text)), bytes), c.ok) << c.text;
        const size_t expected = c.ok ? strlen(c.text) / 2 : 0;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                  std::string(c.bytes, expected))
            << c.text;
    }
    const u8 raw[] = {0x00, 0x7a, 0xff, 0x10};
    char hex[8];
    crypto::bytes_to_hex(raw, 4, hex);
    EXPECT_EQ(std::string(hex, 8), "007aff10");
}

} // namespace
} // namespace tarrowen
