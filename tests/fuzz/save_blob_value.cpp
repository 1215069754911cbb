// Reads arbitrary bytes as a loaded save: header checks, then the value. Damaged saves must end in
// a result code with nothing pushed, never in a Lua error, a read past the bytes or a crash.
#include "application/script/interface/save_blob_value.h"
#include "application/script/if_matrix4x4.h"
#include "application/script/if_vector3.h"
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "support/bounded_allocator.h"

#include <cstring>
#include <lua.hpp>
#include <vector>

using namespace tarrowen;

namespace {

LuaEnvironment *env = nullptr;
u32 runs = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static test::BoundedAllocator allocator;
    env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
    script_interface_vector3::load(*env);
    script_interface_matrix4x4::load(*env);
    lua_settop(env->L, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input's size, so that a read past it is seen.
    std::vector<u8> blob(data, data + size);
    lua_State *L = env->L;
    LuaStack stack{L, 0, 0};
    const char *error = read_save_blob_value(stack, blob.data(), u32(blob.size()));
    if (lua_gettop(L) != (error ? 0 : 1)) __builtin_trap();
    lua_settop(L, 0);
    env->clear_temp_variables();
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
