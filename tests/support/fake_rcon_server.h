/*
 * Plays the server end of a remote console over a real loopback socket. The constructor picks a
 * free port for the client to connect to; poll then accepts the client and cuts its byte stream
 * into frames. Replies built with frame go out through send_raw, which needs a client that poll
 * has accepted. The login helpers at the end use no server state.
 */
#pragma once
// A remote-console server on 127.0.0.1 for tests, stepped by hand: it accepts one client, reads
// its frames and sends whatever the test writes; and the login answer such a server expects,
// computed with OpenSSL alone.
#include "foundation/types.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

struct Frame {
    u32 id, type;
    std::string body;
};

// The size field counts everything after itself: id, type, body and two closing zero bytes. A body
// of 4 bytes gives size 14 and 18 bytes in total.
inline std::string frame(u32 id, u32 type, const std::string &body) {
    std::string out(12, '\0');
    const u32 header[3] = {u32(body.size() + 10), id, type};
    memcpy(out.data(), header, 12);
    return out + body + std::string(2, '\0');
}

// One listening socket; accepts one client and reads its frames.
struct FakeRConServer {
    FakeRConServer() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        socklen_t n = sizeof a;
        // The address was bound with port 0, which lets the system choose; this reads back the
        // port it chose.
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &n);
        port = ntohs(a.sin_port);
        listen(listener, 4);
    }
    ~FakeRConServer() {
        if (client >= 0) close(client);
        close(listener);
    }
    // Never waits, since both sockets are non-blocking, so a test calls it repeatedly until the
    // expected frame is there.
    void poll() {
        if (client < 0) client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (client < 0) return;
        char b[4096];
        ssize_t got;
        while ((got = recv(client, b, sizeof b, 0)) > 0)
            received.append(b, size_t(got));
        while (received.size() >= 4) {
            u32 size;
            memcpy(&size, received.data(), 4);
            // An incomplete frame stays in received until a later poll brings the rest.
            if (received.size() < size + 4u) break;
            Frame f;
            memcpy(&f.id, received.data() + 4, 4);
            memcpy(&f.type, received.data() + 8, 4);
            f.body = received.substr(12, size - 10);
            frames.push_back(f);
            received.erase(0, size + 4);
        }
    }
    // Sends the bytes unchanged, so a test can also send split or malformed frames. MSG_NOSIGNAL
    // turns a closed connection into a failed assertion instead of a SIGPIPE.
    void send_raw(const std::string &bytes) const {
        ASSERT_GE(client, 0);
        ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // The next poll can accept a new client; frames and leftover bytes of the old one are kept.
    void drop_client() {
        close(client);
        client = -1;
    }
    int listener = -1, client = -1;
    u16 port = 0;
    std::string received;
    std::vector<Frame> frames;
};

inline std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The answer a server expects: AES-256-CBC (zero IV, no padding) of the data under the first 32
// bytes of PBKDF2-HMAC-SHA256(SHA-256(password), salt, iterations, 60).
inline std::string expected_answer(const std::string &password, const std::string &salt, int iterations,
                                   const std::string &data) {
    unsigned char digest[32], key[60];
    SHA256(reinterpret_cast<const unsigned char *>(password.data()), password.size(), digest);
    // The raw digest, not its hex form, serves as the password. AES-256 reads only the first 32 of
    // the 60 key bytes.
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(digest), 32,
                      reinterpret_cast<const unsigned char *>(salt.data()), int(salt.size()), iterations,
                      EVP_sha256(), 60, key);
    unsigned char iv[16] = {}, out[256];
    int n = 0, tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    // Without padding the data must be whole 16-byte blocks, and at most 256 bytes to fit the
    // output. 32 bytes of data give 64 hex digits.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char *>(data.data()), int(data.size()));
    EVP_EncryptFinal_ex(ctx, out + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return hex(std::string(reinterpret_cast<char *>(out), size_t(n + tail)));
}

} // namespace tarrowen::test
