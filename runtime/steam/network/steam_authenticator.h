#pragma once

#include "application/network/transport.h"
#include "steamlo/steam_callbacks.h"

namespace tarrowen {

class SteamTransport;

// Proves that a peer owns the account id it connects from: each side asks the other for a
// session ticket over the direct channel and hands it to the service to validate. Game servers and
// the own id need no proof. Rejection is final.
class SteamAuthenticator : public PacketAuthenticator {
public:
    enum : u32 { MAX_TICKET_SIZE = 1024 };
    enum : u8 { MESSAGE_TICKET_REQUEST = 0, MESSAGE_TICKET = 1 };
    enum InternalState : u32 {
        SEND_REQUEST = 0,
        WAIT_TICKET = 1,
        VALIDATING = 2,
        FAILED_DELAYED = 3, // validation failed before acceptance; an OK may still come
        ACCEPTED_RECENTLY = 4,
        ACCEPTED = 5,
        REJECTED = 6,
    };
    static constexpr float GRACE_SECONDS = 10.0f;

    SteamAuthenticator(SteamTransport &transport, PeerId peer);
    ~SteamAuthenticator() override;
    SteamAuthenticator(const SteamAuthenticator &) = delete;
    SteamAuthenticator &operator=(const SteamAuthenticator &) = delete;

    u32 state() override;
    void update(float dt) override;
    void on_direct_message(const u8 *bytes, u32 size) override;
    void on_validate_result(ValidateAuthTicketResponse_t *response);

    SteamCallback<SteamAuthenticator, ValidateAuthTicketResponse_t> client_validation;
    SteamCallback<SteamAuthenticator, ValidateAuthTicketResponse_t> game_server_validation;
    SteamTransport *transport;
    PeerId peer;
    u32 internal_state;
    u8 session_begun;
    u8 ticket_send_pending;
    HAuthTicket own_ticket;
    float timer;

private:
    bool send_ticket();
};

} // namespace tarrowen
