// Reads arbitrary bytes as a serialized script value, as saves and cloud data are read back. Damaged
// data must end in a Lua error, never in a read past the bytes, a hang or a crash. The first byte
// chooses whether the rest is a whole blob, header included, or a value stream that gets a valid
// header, so that the value reader itself is reached often.
#include "application/script/if_matrix4x4.h"
#include "application/script/if_script.h"
#include "application/script/if_vector3.h"
#include "application/script/lua_environment.h"
#include "support/bounded_allocator.h"

#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <vector>

using namespace tarrowen;

namespace {

LuaEnvironment *env = nullptr;
int deserialize = LUA_NOREF;
u32 runs = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static test::BoundedAllocator allocator;
    env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
    script_interface_vector3::load(*env);
    script_interface_matrix4x4::load(*env);
    script_interface_script::load(*env);
    lua_State *L = env->L;
    lua_getfield(L, LUA_REGISTRYINDEX, "Script");
    lua_getfield(L, -1, "deserialize");
    deserialize = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    std::vector<u8> blob;
    if (data[0] & 1) {
        blob.assign(data + 1, data + size);
    } else {
        const u32 header[4] = {u32(size - 1), 0, 1, 0};
        blob.resize(sizeof header + size - 1);
        memcpy(blob.data(), header, sizeof header);
        memcpy(blob.data() + sizeof header, data + 1, size - 1);
    }
    // The reader reads the Lua string, a block of its own on the allocator below.
    lua_State *L = env->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, deserialize);
    lua_pushlstring(L, reinterpret_cast<const char *>(blob.data()), blob.size());
    lua_pcall(L, 1, 1, 0);
    lua_settop(L, 0);
    env->clear_temp_variables();
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
