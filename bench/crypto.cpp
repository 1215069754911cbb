// The crypto service against the same steps as bare libcrypto calls: the algorithms fetched once,
// every output allocated from the same allocator. Ours adds the "initialized" check, its own
// reference on the algorithm and the key-length choice.
#include "online/crypto.h"
#include "bench_ratio.h"
#include "malloc_allocator.h"

#include <openssl/evp.h>
#include <string>
#include <vector>

using namespace tarrowen;

namespace {

// Each operation is timed twice on identical input, once through the crypto service and once
// through libcrypto, and both sides allocate and free their output inside the loop. The two
// algorithm handles are empty until main fetches them, so the bare versions may run only between
// the fetch and the free there. main also registers the benchmarks by hand, since the hash and
// cipher ones are repeated for each input size.
bench_support::MallocAllocator allocator;
EVP_MD *sha256;
EVP_CIPHER *aes256;

// Fills the buffer with a repeatable pattern: 7, 138, then 269 - 256 = 13. As 131 is odd, all 256
// byte values occur before the pattern repeats.
std::vector<u8> input(size_t size) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = u8(i * 131 + 7);
    return bytes;
}

// Serves as the cipher key and, in the PBKDF2 pair, as the password. It is const, hence the casts
// where a view wants a mutable pointer.
const std::vector<u8> key = input(32);

void hash_ours(benchmark::State &state, size_t size) {
    std::vector<u8> data = input(size);
    for (auto _ : state) {
        crypto::Bytes out;
        crypto::hash_password(allocator, {data.data(), u32(size)}, out);
        benchmark::DoNotOptimize(out.data[0]);
        crypto::free_bytes(allocator, out);
    }
    state.SetBytesProcessed(i64(state.iterations() * size));
}

void hash_evp(benchmark::State &state, size_t size) {
    std::vector<u8> data = input(size);
    for (auto _ : state) {
        // A SHA-256 digest is 32 bytes long.
        u8 *out = static_cast<u8 *>(allocator.allocate(32, 4).pointer);
        unsigned length = 0;
        EVP_Digest(data.data(), size, out, &length, sha256, nullptr);
        benchmark::DoNotOptimize(out[0]);
        allocator.deallocate(out);
    }
    state.SetBytesProcessed(i64(state.iterations() * size));
}

void encrypt_ours(benchmark::State &state, size_t size) {
    std::vector<u8> data = input(size);
    for (auto _ : state) {
        crypto::Bytes out;
        crypto::one_way_encrypt(allocator, {const_cast<u8 *>(key.data()), 32}, {data.data(), u32(size)}, out);
        benchmark::DoNotOptimize(out.data[0]);
        crypto::free_bytes(allocator, out);
    }
    state.SetBytesProcessed(i64(state.iterations() * size));
}

// The output buffer is exactly as long as the input, which works only with padding off and sizes
// that are multiples of the 16-byte AES block, as 64 and 65536 are. With padding on, 64 bytes
// would become 80 and overrun it. The context is created and freed in each iteration, so its cost
// is part of the time.
void encrypt_evp(benchmark::State &state, size_t size) {
    std::vector<u8> data = input(size);
    const u8 iv[16] = {};
    for (auto _ : state) {
        u8 *out = static_cast<u8 *>(allocator.allocate(size, 4).pointer);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex2(ctx, aes256, key.data(), iv, nullptr);
        // Comes after the init call, because padding is a setting of a context already set up for
        // a cipher.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int written = 0, tail = 0;
        EVP_EncryptUpdate(ctx, out, &written, data.data(), int(size));
        EVP_EncryptFinal_ex(ctx, out + written, &tail);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out[0]);
        allocator.deallocate(out);
    }
    state.SetBytesProcessed(i64(state.iterations() * size));
}

enum { ITERATIONS = 10000 };
const std::vector<u8> salt = input(16);

void pbkdf2_ours(benchmark::State &state) {
    for (auto _ : state) {
        crypto::Bytes out;
        crypto::encrypt_password_pbkdf2(allocator, ITERATIONS, {const_cast<u8 *>(salt.data()), 16},
                                        {const_cast<u8 *>(key.data()), 32}, out);
        benchmark::DoNotOptimize(out.data[0]);
        crypto::free_bytes(allocator, out);
    }
}

void pbkdf2_evp(benchmark::State &state) {
    for (auto _ : state) {
        // 60 bytes need two SHA-256 blocks of 32, and PBKDF2 runs the full iteration count for
        // each, so one call costs 2 * 10000 rounds.
        u8 *out = static_cast<u8 *>(allocator.allocate(60, 4).pointer);
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(key.data()), 32, salt.data(), 16, ITERATIONS, sha256,
                          60, out);
        benchmark::DoNotOptimize(out[0]);
        allocator.deallocate(out);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!crypto::init()) return 1;
    sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    const std::pair<const char *, size_t> sizes[] = {{"64B", 64}, {"64KiB", 65536}};
    for (const auto &[label, size] : sizes) {
        const std::string hash = std::string("hash_password/") + label,
                          encrypt = std::string("one_way_encrypt/") + label;
        // The joined name is a temporary that lives only for this call; the benchmark library
        // keeps its own copy. size is passed on to the function as its second argument.
        benchmark::RegisterBenchmark((hash + "/ours").c_str(), hash_ours, size);
        benchmark::RegisterBenchmark((hash + "/evp").c_str(), hash_evp, size);
        benchmark::RegisterBenchmark((encrypt + "/ours").c_str(), encrypt_ours, size);
        benchmark::RegisterBenchmark((encrypt + "/evp").c_str(), encrypt_evp, size);
    }
    benchmark::RegisterBenchmark("pbkdf2/10000/ours", pbkdf2_ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pbkdf2/10000/evp", pbkdf2_evp)->Unit(benchmark::kMillisecond);
    const int result = bench_ratio::main(argc, argv);
    // The fetched algorithms are released after the last benchmark has used them and before the
    // service shuts down.
    EVP_MD_free(sha256);
    EVP_CIPHER_free(aes256);
    crypto::shutdown();
    return result;
}
