// Unpacks arbitrary leaderboard details by an arbitrary template of up to 64 elements, as entries
// written by another template are read. The reader must stay within the details at hand.
// Input: u8 element count, then {u8 kind, u8 param} per element, then the details.
#include "application/script/lua_environment.h"
#include "application/script/lua_stack.h"
#include "application/script/utility/data_packer.h"
#include "support/bounded_allocator.h"

#include <lua.hpp>
#include <vector>

using namespace tarrowen;
using namespace tarrowen::data_packer;

namespace {

LuaEnvironment *env = nullptr;
test::BoundedAllocator *allocator = nullptr;
u32 runs = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static test::BoundedAllocator a;
    allocator = &a;
    env = make_new<LuaEnvironment>(a, nullptr, a);
    lua_settop(env->L, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    const u32 count = data[0] % (MAX_TEMPLATES + 1);
    if (size < 1 + 2 * size_t(count)) return 0;
    DataTemplate tmpl[MAX_TEMPLATES];
    for (u32 i = 0; i < count; ++i) {
        const u32 kind = data[1 + 2 * i] % 5;
        const u32 param = data[2 + 2 * i];
        tmpl[i] = {kind, kind == KIND_INT || kind == KIND_UINT ? param % 32 + 1
                         : kind == KIND_STRING                 ? param + 2
                                                               : 0};
    }
    // A block of exactly the details' size, so that a read past them is seen.
    const size_t offset = 1 + 2 * size_t(count);
    std::vector<u8> bytes(data + offset, data + size);
    lua_State *L = env->L;
    LuaStack stack{L, 0, 0};
    unpack_data(*allocator, bytes.data(), u32(bytes.size()), tmpl, count, stack);
    if (lua_objlen(L, -1) != count) __builtin_trap();
    lua_settop(L, 0);
    if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
