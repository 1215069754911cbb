#pragma once
// Callbacks and call results. A registration binds to the user current when it is made; that
// user's SteamAPI_RunCallbacks runs it, outside every lock, so it may call the API or unregister.
#include "steamlo/steam_types.h"

class SteamCallbackBase {
public:
    virtual ~SteamCallbackBase() = default;
    virtual void run(void *param) = 0;
    virtual void run_result(void *param, bool io_failure, SteamAPICall_t call) = 0;
    virtual uint32_t param_size() const = 0;
    uint8_t flags = 0; // k_ECallbackFlags*
    int32_t callback_id = 0;
};

void SteamAPI_RegisterCallback(SteamCallbackBase *callback, int32_t id);
void SteamAPI_UnregisterCallback(SteamCallbackBase *callback);
void SteamAPI_RegisterCallResult(SteamCallbackBase *callback, SteamAPICall_t call);
void SteamAPI_UnregisterCallResult(SteamCallbackBase *callback, SteamAPICall_t call);

// Payloads, each with its callback id.
struct GameOverlayActivated_t {
    static constexpr int32_t callback_id = 331;
    uint8_t active;
};
struct GetAuthSessionTicketResponse_t {
    static constexpr int32_t callback_id = 163;
    HAuthTicket ticket;
    int32_t result; // 1: ok
};
struct EncryptedAppTicketResponse_t {
    static constexpr int32_t callback_id = 154;
    int32_t result; // 1: ok, 3 not connected, 25 too often, 29 already pending
};
struct ValidateAuthTicketResponse_t {
    static constexpr int32_t callback_id = 143;
    uint64_t steam_id;
    int32_t response; // 0: ok; see steamlo::AuthResponse for the failing codes
    uint64_t owner_steam_id;
};
struct P2PSessionRequest_t {
    static constexpr int32_t callback_id = 1202;
    uint64_t remote;
};
struct P2PSessionConnectFail_t {
    static constexpr int32_t callback_id = 1203;
    uint64_t remote;
    uint8_t error; // steamlo::P2PError
};

struct GameLobbyJoinRequested_t {
    static constexpr int32_t callback_id = 333;
    uint64_t lobby;
    uint64_t friend_id;
};
struct GameRichPresenceJoinRequested_t {
    static constexpr int32_t callback_id = 337;
    uint64_t friend_id;
    char connect[256];
};
struct LobbyEnter_t {
    static constexpr int32_t callback_id = 504;
    uint64_t lobby;
    uint32_t chat_permissions;
    uint8_t locked;
    uint32_t response;
    enum : uint32_t {
        RESPONSE_ENTERED = 1,
        RESPONSE_NO_SUCH_LOBBY = 2,
        RESPONSE_FULL = 4,
        RESPONSE_ERROR = 5
    };
};
struct LobbyDataUpdate_t {
    static constexpr int32_t callback_id = 505;
    uint64_t lobby;
    uint64_t member; // the lobby's id for its own data
    uint8_t success;
};
struct LobbyMatchList_t {
    static constexpr int32_t callback_id = 510;
    uint32_t lobbies_matching;
};
struct LobbyCreated_t {
    static constexpr int32_t callback_id = 513;
    int32_t result;
    uint64_t lobby;
    enum : int32_t { RESULT_OK = 1, RESULT_FAIL = 2, RESULT_INVALID_PARAM = 8 };
};

namespace steamlo {

// Failing codes of ValidateAuthTicketResponse_t.
enum AuthResponse : int32_t {
    AUTH_OK = 0,
    AUTH_USER_NOT_CONNECTED = 1,
    AUTH_TICKET_CANCELED = 6,
};

// Session errors of P2PSessionConnectFail_t and P2PSessionState_t.
enum P2PError : uint8_t {
    P2P_ERROR_NONE = 0,
    P2P_ERROR_NO_SUCH_USER = 1,
    P2P_ERROR_TIMEOUT = 4,
};

} // namespace steamlo

// A member function bound to one callback id. `game_server` registers with the game-server flag.
template <typename Object, typename Param> class SteamCallback : public SteamCallbackBase {
public:
    using Function = void (Object::*)(Param *);
    SteamCallback(Object *object, Function function, bool game_server = false)
        : object(object), function(function) {
        if (game_server) flags |= k_ECallbackFlagsGameServer;
        SteamAPI_RegisterCallback(this, Param::callback_id);
    }
    ~SteamCallback() override { unregister(); }
    SteamCallback(const SteamCallback &) = delete;
    SteamCallback &operator=(const SteamCallback &) = delete;
    void unregister() {
        if (flags & k_ECallbackFlagsRegistered) SteamAPI_UnregisterCallback(this);
    }
    void run(void *param) override { (object->*function)(static_cast<Param *>(param)); }
    void run_result(void *param, bool, SteamAPICall_t) override { run(param); }
    uint32_t param_size() const override { return sizeof(Param); }

private:
    Object *object;
    Function function;
};

// A member function waiting for the result of one call.
template <typename Object, typename Param> class SteamCallResult : public SteamCallbackBase {
public:
    using Function = void (Object::*)(Param *, bool io_failure);
    SteamCallResult() { callback_id = Param::callback_id; }
    ~SteamCallResult() override { cancel(); }
    SteamCallResult(const SteamCallResult &) = delete;
    SteamCallResult &operator=(const SteamCallResult &) = delete;
    void set(SteamAPICall_t call, Object *object, Function function) {
        cancel();
        this->call = call;
        this->object = object;
        this->function = function;
        if (call) SteamAPI_RegisterCallResult(this, call);
    }
    void cancel() {
        if (call) SteamAPI_UnregisterCallResult(this, call);
        call = 0;
    }
    bool is_active() const { return call != 0; }
    void run(void *param) override { run_result(param, false, call); }
    void run_result(void *param, bool io_failure, SteamAPICall_t) override {
        call = 0; // a result runs once; the registration is gone already
        (object->*function)(static_cast<Param *>(param), io_failure);
    }
    uint32_t param_size() const override { return sizeof(Param); }

private:
    SteamAPICall_t call = 0;
    Object *object = nullptr;
    Function function = nullptr;
};
