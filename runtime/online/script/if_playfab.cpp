// The login answers are produced on the backend command thread and wait in the response map, under
// the response lock, until the script takes them. The ticket, the body and the session tokens of an
// answer are never logged.
#include "online/script/if_playfab.h"

#include "application/script/interface/script_binding.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"
#include "online/backend/backend_client.h"
#include "online/backend/backend_login.h"
#include "online/backend/models/login_request_models.h"
#include "online/backend/models/login_result_models.h"
#include "steamlo/steam_entry_points.h"
#include "steamlo/steam_user.h"

#include <lua.hpp>

namespace tarrowen {

namespace {

using PlayFab::ClientModels::LoginResult;
using PlayFab::ClientModels::LoginWithSteamRequest;
using ResponseMap = HashMap<u32, cJSON *>;

const char CHANNEL[] = "PlayFab";
enum : u32 { TICKET_CAPACITY = 1024 };

// Guards the map pointer, its entries and the documents they own.
Mutex response_lock;
ResponseMap *responses = nullptr;
u32 next_request_id = 0;

// Under the response lock. Without a map (the module shut down) the answer is dropped.
void store_answer(void *id_record, cJSON *document) {
    // The record is freed on every path, so a caller must not touch it afterwards. An answer
    // without a document leaves no entry, and the script keeps getting nil for that id.
    const u32 id = *static_cast<u32 *>(id_record);
    if (!responses) {
        if (document) cJSON_Delete(document);
    } else if (document) {
        cJSON *&slot = (*responses)[id];
        if (slot) cJSON_Delete(slot);
        slot = document;
    }
    backend::allocator()->deallocate(id_record);
}

// The lock is taken here, not in store_answer, so that the map cannot be shut down between the
// test and the store. Without a map no JSON is built.
void on_login_success(LoginResult result, void *id_record) {
    ScopedLock l(response_lock);
    store_answer(id_record, responses ? result.WriteJson() : nullptr);
}

void on_login_error(const BackendResponse &response, void *id_record) {
    // Logged first, because store_answer frees the record that holds the id.
    logging::log(LOG_WARNING, CHANNEL,
                 temp_printf("Error with request %u, ErrorCode %u, ErrorMessage %s",
                             *static_cast<u32 *>(id_record), u32(response.errorCode),
                             response.errorMessage ? response.errorMessage : ""));
    ScopedLock l(response_lock);
    store_answer(id_record, responses ? response.WriteJson() : nullptr);
}

int login_with_steam(lua_State *L) {
    BackendClient *client = backend::allocator();
    ISteamUser *user = SteamUser();
    TempAllocator256 scratch;
    u8 *ticket = static_cast<u8 *>(scratch.allocate(TICKET_CAPACITY, 4).pointer);
    u32 size = 0;
    // A missing Steam user or a failed allocation ends as handle 0 and takes the same exit as a
    // refused ticket.
    const HAuthTicket handle =
        user && ticket ? user->GetAuthSessionTicket(ticket, TICKET_CAPACITY, &size) : 0;
    if (handle == 0 || !client) {
        logging::log(LOG_WARNING, CHANNEL, "Failed to retrieve steam AuthSessionTicket");
        return 0;
    }
    if (size > TICKET_CAPACITY) size = TICKET_CAPACITY;
    static const char digits[] = "0123456789abcdef";
    // Two digits a byte and the terminator: a full ticket of 1024 bytes takes 2049 characters, and
    // the byte 0xA7 becomes "a7".
    char *hex = static_cast<char *>(scratch.allocate(2 * size + 1, 4).pointer);
    for (u32 i = 0; i < size; ++i) {
        hex[2 * i] = digits[ticket[i] >> 4];
        hex[2 * i + 1] = digits[ticket[i] & 15];
    }
    hex[2 * size] = 0;

    LoginWithSteamRequest request(*client);
    request.create_account = true;
    request.steam_ticket = hex;
    request.info_request_parameters.get_title_data = true;
    request.info_request_parameters.get_user_data = true;
    request.info_request_parameters.get_user_read_only_data = true;

    // Taken from the backend's allocator, since store_answer returns it there; the callback that
    // gets it ends its life.
    u32 *id_record = static_cast<u32 *>(client->allocate(sizeof(u32), 4).pointer);
    if (!id_record) return 0;
    // Kept in a local because the answer may arrive on the command thread and free the record
    // before this function returns.
    const u32 id = next_request_id++;
    *id_record = id;
    backend_login_with_steam(request, on_login_success, on_login_error, id_record);
    // Goes out signed and is cast back to u32 in get_response_string, so an id of 0xFFFFFFFF
    // travels as -1 and still matches.
    lua_pushinteger(L, lua_Integer(i32(id)));
    return 1;
}

int update(lua_State *) {
    // Does nothing while there is no dispatcher.
    if (BackendDispatcher *dispatcher = backend::dispatcher()) dispatcher->update();
    return 0;
}

// Hands each answer out once: the entry is removed even when printing fails, and a second call for
// the same id gives nil, just as an unanswered or unknown id does.
int get_response_string(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    ScopedLock l(response_lock);
    const u32 at = responses ? responses->find(id) : HASH_MAP_END;
    if (at == HASH_MAP_END) {
        lua_pushnil(L);
        return 1;
    }
    cJSON *document = responses->entries[at].value;
    char *text = document ? cJSON_Print(document) : nullptr;
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    // Lua has its own copy of the text by now, so both the document and the printed string can be
    // freed.
    if (document) cJSON_Delete(document);
    if (text) cJSON_free(text);
    responses->remove(id);
    return 1;
}

} // namespace

void register_playfab_module(LuaEnvironment &env) {
    {
        ScopedLock l(response_lock);
        // A repeated call keeps the map and the answers waiting in it. Without a backend the
        // functions are still registered, but lookups give nil.
        if (!responses && backend::allocator())
            responses = make_new<ResponseMap>(*backend::allocator(), *backend::allocator());
    }
    static const ScriptFunction functions[] = {
        {"login_with_steam", login_with_steam},
        {"get_response_string", get_response_string},
        {"update", update},
    };
    register_functions(env, "PlayFab", functions);
}

// Must run while the backend's allocator still exists, as the map is returned to it. The map holds
// plain pointers, so the documents are deleted first. The null left behind makes late callbacks
// drop their answers and a second call return at once.
void shutdown_playfab_module() {
    ScopedLock l(response_lock);
    if (!responses) return;
    for (auto &entry : *responses)
        if (entry.value) cJSON_Delete(entry.value);
    make_delete(*backend::allocator(), responses);
    responses = nullptr;
}

} // namespace tarrowen
