// An RSA key blob as a server or a file hands it over. Import, as a public or a private key, must
// refuse what does not describe a key; a key that imports must encrypt, and a private one decrypt
// what its public part encrypted, without fault, and every buffer must be given back.
#include "foundation/utility/log.h"
#include "online/crypto.h"
#include "online/rsa_key_blob.h"
#include "support/bounded_allocator.h"

#include <cstring>
#include <openssl/evp.h>
#include <string>

using namespace tarrowen;

namespace {

struct QuietLog : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
};

// Private keys this big take too long to use for each input; their import is still tried.
enum : u32 { LARGEST_USED_MODULUS = 256 };

u32 modulus_size(const u8 *data, size_t size) {
    if (size < crypto::RSA_BLOB_HEADER_SIZE) return 0;
    u32 n;
    memcpy(&n, data + 12, 4);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static const bool initialized = crypto::init();
    if (!initialized) __builtin_trap();
    static QuietLog quiet;
    logging::set_sink(&quiet);
    test::BoundedAllocator allocator(1u << 20);
    const crypto::Bytes blob = {const_cast<u8 *>(data), u32(size)};
    u8 message_bytes[] = "a session key";
    const crypto::Bytes message = {message_bytes, sizeof message_bytes - 1};
    crypto::Bytes cipher_text, plain_text;
    if (crypto::encrypt_data(allocator, blob, message, cipher_text))
        crypto::free_bytes(allocator, cipher_text);

    if (modulus_size(data, size) <= LARGEST_USED_MODULUS) {
        // The private blob's public part, as its owner would hand it out.
        std::string public_blob(reinterpret_cast<const char *>(data), size);
        if (size >= 4) memcpy(public_blob.data(), "RSA1", 4);
        const crypto::Bytes public_key = {reinterpret_cast<u8 *>(public_blob.data()), u32(size)};
        if (crypto::encrypt_data(allocator, public_key, message, cipher_text)) {
            if (crypto::decrypt_data(allocator, blob, cipher_text, plain_text))
                crypto::free_bytes(allocator, plain_text);
            crypto::free_bytes(allocator, cipher_text);
        }
    } else if (EVP_PKEY *key = crypto::import_rsa_key_blob(blob, true)) {
        EVP_PKEY_free(key);
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
