#pragma once
// A dedicated game server for reservation tests: a game-server user at an address with a query
// port and rules, that reads the lobby messages clients send it on channel 0 and answers with
// messages a test scripts. Its password answer is checked with libcrypto directly.
#include "support/steam/steam_world.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <string>
#include <vector>

namespace tarrowen::test {

class FakeDedicatedServer {
public:
    using Bytes = std::vector<u8>;
    struct Message {
        u64 from;
        Bytes bytes;
    };

    FakeDedicatedServer(SteamWorld &world, u32 ip, u16 connection_port, u16 query_port,
                        const char *name = "dedicated")
        : ip(ip), connection_port(connection_port), query_port(query_port),
          user(world.add_game_server(name, ip, connection_port, query_port)) {}

    u64 id() const { return user.id; }

    void accept(u64 client) {
        ScopedSteamUser scope(user);
        SteamNetworking()->AcceptP2PSessionWithUser(client);
    }
    // Everything clients sent on channel 0 since the last call.
    std::vector<Message> receive() {
        ScopedSteamUser scope(user);
        std::vector<Message> out;
        u8 buffer[1200];
        u32 size;
        u64 from;
        while (SteamNetworking()->ReadP2PPacket(buffer, sizeof buffer, &size, &from, 0))
            out.push_back({from, Bytes(buffer, buffer + size)});
        return out;
    }
    // A lobby message: the marker, the type, then `body`.
    static Bytes message(u8 type, const Bytes &body = {}) {
        Bytes m = {0x7F, 0xFF, 0xFF, 0xFF, type};
        m.insert(m.end(), body.begin(), body.end());
        return m;
    }
    void send(u64 to, const Bytes &bytes, EP2PSend type = k_EP2PSendReliable) {
        ScopedSteamUser scope(user);
        EXPECT_TRUE(SteamNetworking()->SendP2PPacket(to, bytes.data(), u32(bytes.size()), type, 0));
    }
    static Bytes challenge(u32 iterations, const Bytes &data, const Bytes &salt) {
        Bytes b = {u8(iterations >> 24), u8(iterations >> 16), u8(iterations >> 8), u8(iterations)};
        b.push_back(u8(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(u8(salt.size()));
        b.insert(b.end(), salt.begin(), salt.end());
        return message(6, b);
    }
    static Bytes join_accepted(const std::string &description, const std::string &name,
                               const std::string &version) {
        Bytes b(256 + 64 + 32, 0);
        memcpy(b.data(), description.data(), std::min<size_t>(description.size(), 256));
        memcpy(b.data() + 256, name.data(), std::min<size_t>(name.size(), 64));
        memcpy(b.data() + 320, version.data(), std::min<size_t>(version.size(), 32));
        return message(3, b);
    }

    // The answer a client knowing `password` must give: AES-256-CBC (zero vector, no padding) of the
    // data under the first 32 bytes of PBKDF2-HMAC-SHA256(SHA-256(password), salt, iterations).
    static Bytes expected_answer(const std::string &password, u32 iterations, const Bytes &data,
                                 const Bytes &salt) {
        u8 digest[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const u8 *>(password.data()), password.size(), digest);
        u8 key[60];
        EXPECT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(digest), sizeof digest, salt.data(),
                                    int(salt.size()), int(iterations), EVP_sha256(), sizeof key, key),
                  1);
        const u8 iv[16] = {};
        EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
        Bytes out(data.size() + 16);
        int n = 0, tail = 0;
        EVP_EncryptInit_ex(c, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(c, 0);
        EVP_EncryptUpdate(c, out.data(), &n, data.data(), int(data.size()));
        EVP_EncryptFinal_ex(c, out.data() + n, &tail);
        EVP_CIPHER_CTX_free(c);
        out.resize(size_t(n + tail));
        return out;
    }

    u32 ip;
    u16 connection_port, query_port;
    steamlo::UserContext &user;
};

} // namespace tarrowen::test
