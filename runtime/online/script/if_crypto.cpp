#include "online/script/if_crypto.h"

#include "application/script/interface/script_binding.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/log.h"
#include "online/async_function.h"
#include "online/crypto_jobs.h"

#include <cstring>
#include <lua.hpp>

namespace tarrowen {

namespace {

using crypto::Bytes;

enum : u32 { SALT_SIZE = 16, MOST_RANDOM_BYTES = 1 << 20 };

// The derivation takes a signed 32-bit count and fails, as the platform does, below 1. A number
// outside that type would wrap into a count the script never asked for, and the main thread waits
// for the synchronous derivation, whose count stays one that keeps the game's frames going (about
// a tenth of a second): both are refused. Longer derivations belong to the worker.
const lua_Number MOST_ITERATIONS = 2147483647.0;
const lua_Number MOST_SYNC_ITERATIONS = 100000.0;

// Argument 1 as an iteration count up to `most`, read as a number so that no value wraps.
i32 check_iterations(lua_State *L, const char *function, lua_Number most) {
    const lua_Number n = luaL_checknumber(L, 1);
    if (!(n >= -2147483648.0 && n <= most))
        luaL_error(L, "Crypto.%s: %s iterations, expected a count from 1 to %d", function, lua_tostring(L, 1),
                   int(most));
    return i32(n);
}

// A Lua string argument as borrowed bytes.
Bytes check_bytes(lua_State *L, int index) {
    size_t length = 0;
    const char *text = luaL_checklstring(L, index, &length);
    return {reinterpret_cast<u8 *>(const_cast<char *>(text)), u32(length)};
}

void push_bytes(lua_State *L, Bytes b) {
    lua_pushlstring(L, reinterpret_cast<const char *>(b.data), b.size);
}

int make_salt(lua_State *L) {
    u8 salt[SALT_SIZE];
    if (!crypto::generate_random(salt, SALT_SIZE)) return 0;
    push_bytes(L, {salt, SALT_SIZE});
    return 1;
}

int make_random(lua_State *L) {
    // Read as a number, so that no count wraps. Keys, salts and nonces take bytes by the dozen; a
    // count in the millions would hold the main thread for seconds, then run out of memory.
    const lua_Number requested = luaL_checknumber(L, 1);
    if (!(requested >= 0 && requested <= lua_Number(MOST_RANDOM_BYTES)))
        return luaL_error(L, "Crypto.make_random: %s bytes, expected a count from 0 to %d",
                          lua_tostring(L, 1), int(MOST_RANDOM_BYTES));
    u32 count = u32(requested);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    while (count) {
        const u32 step = count < LUAL_BUFFERSIZE ? count : u32(LUAL_BUFFERSIZE);
        char *at = luaL_prepbuffer(&buffer);
        if (!crypto::generate_random(at, step)) return 0;
        luaL_addsize(&buffer, step);
        count -= step;
    }
    luaL_pushresult(&buffer);
    return 1;
}

int hash_sha256(lua_State *L) {
    const Bytes input = check_bytes(L, 1);
    TempAllocator scratch;
    Bytes digest;
    if (!crypto::hash_password(scratch, input, digest)) return 0;
    push_bytes(L, digest);
    return 1;
}

void fill_derive_key_job(crypto::DeriveKeyJob &job, i32 iterations, Bytes salt, Bytes password) {
    job.iterations = u32(iterations);
    job.salt.resize(salt.size);
    if (salt.size) memcpy(job.salt.data(), salt.data, salt.size);
    job.password.resize(password.size);
    if (password.size) memcpy(job.password.data(), password.data, password.size);
}

int derive_key_pbkdf2_sync(lua_State *L) {
    const i32 iterations = check_iterations(L, "derive_key_pbkdf2_sync", MOST_SYNC_ITERATIONS);
    const Bytes salt = check_bytes(L, 2), password = check_bytes(L, 3);
    TempAllocator scratch;
    crypto::DeriveKeyJob job(scratch);
    fill_derive_key_job(job, iterations, salt, password);
    crypto::derive_key(&job);
    if (!job.success) return 0;
    push_bytes(L, {job.result.data(), job.result.size()});
    return 1;
}

int derive_key_pbkdf2_async(lua_State *L) {
    const i32 iterations = check_iterations(L, "derive_key_pbkdf2_async", MOST_ITERATIONS);
    const Bytes salt = check_bytes(L, 2), password = check_bytes(L, 3);
    AsyncFunction *worker = async_function_globals::instance;
    if (!worker) {
        logging::log(LOG_WARNING, "Crypto",
                     "derive_key_pbkdf2_async failed since the asynchronous function worker is not running");
        return 0;
    }
    Allocator &a = memory_globals::default_allocator();
    crypto::DeriveKeyJob *job = make_new<crypto::DeriveKeyJob>(a, a);
    fill_derive_key_job(*job, iterations, salt, password);
    lua_pushinteger(L, lua_Integer(worker->submit(crypto::derive_key, job, crypto::free_derive_key_job)));
    return 1;
}

int one_way_encrypt(lua_State *L) {
    const Bytes key = check_bytes(L, 1), data = check_bytes(L, 2);
    TempAllocator scratch;
    Bytes out;
    if (!crypto::one_way_encrypt(scratch, key, data, out)) return 0;
    push_bytes(L, out);
    return 1;
}

int string_to_hex(lua_State *L) {
    const Bytes input = check_bytes(L, 1);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    // Half a buffer of input at a time: its hex fills the buffer.
    for (u32 done = 0; done < input.size;) {
        const u32 step = input.size - done < LUAL_BUFFERSIZE / 2 ? input.size - done : LUAL_BUFFERSIZE / 2;
        crypto::bytes_to_hex(input.data + done, step, luaL_prepbuffer(&buffer));
        luaL_addsize(&buffer, 2 * step);
        done += step;
    }
    luaL_pushresult(&buffer);
    return 1;
}

int hex_to_string(lua_State *L) {
    const Bytes text = check_bytes(L, 1);
    TempAllocator scratch;
    Array<u8> bytes(scratch);
    if (!crypto::hex_to_bytes(reinterpret_cast<const char *>(text.data), text.size, bytes)) return 0;
    push_bytes(L, {bytes.data(), bytes.size()});
    return 1;
}

// Without a worker nothing is queued: every id reads as done and released.
int is_done(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    AsyncFunction *worker = async_function_globals::instance;
    lua_pushboolean(L, !worker || worker->is_done(id));
    return 1;
}

int result(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    AsyncFunction *worker = async_function_globals::instance;
    if (!worker || !worker->is_done(id)) return 0;
    // Ids are shared with the engine's own jobs, whose records are of other kinds.
    // A closed item waits in the queue for its release: its key is no longer the script's.
    const AsyncFunctionItem *item = worker->find(id);
    if (!item || item->work != crypto::derive_key || item->cancelled) return 0;
    const crypto::DeriveKeyJob &job = *static_cast<const crypto::DeriveKeyJob *>(item->data);
    if (!job.success) return 0;
    push_bytes(L, {const_cast<u8 *>(job.result.data()), job.result.size()});
    return 1;
}

// Only the module's own derivations: a script that cancelled an engine job by its id would free
// it under its submitter.
int close(lua_State *L) {
    const u32 id = u32(luaL_checkinteger(L, 1));
    AsyncFunction *worker = async_function_globals::instance;
    if (!worker) return 0;
    const AsyncFunctionItem *item = worker->find(id);
    if (item && item->work == crypto::derive_key) worker->cancel(id);
    return 0;
}

} // namespace

void load_crypto_api(LuaEnvironment &env) {
    static const ScriptFunction functions[] = {
        {"make_salt", make_salt},
        {"make_random", make_random},
        {"hash_sha256", hash_sha256},
        {"derive_key_pbkdf2_sync", derive_key_pbkdf2_sync},
        {"derive_key_pbkdf2_async", derive_key_pbkdf2_async},
        {"one_way_encrypt", one_way_encrypt},
        {"string_to_hex", string_to_hex},
        {"hex_to_string", hex_to_string},
        {"is_done", is_done},
        {"result", result},
        {"close", close},
    };
    register_functions(env, "Crypto", functions);
}

} // namespace tarrowen
