#pragma once

#include "foundation/types.h"

struct lua_State;

// Every coroutine resumed from inside another runs its machine frames on top of the resumer's C
// stack, and LuaJIT sets no bound on that nesting: a script that resumes without end overflows the
// thread's stack and takes the process down. The coroutine library's `resume` and `wrap` count the
// nesting on the calling thread and refuse one level too deep with "C stack overflow", a plain Lua
// error that pcall and the error handler see.
namespace tarrowen::lua_coroutine_depth {

// Deep enough for any sane generator chain; a few hundred bytes of C stack per level.
enum : u32 { MAX_NESTED_RESUMES = 200 };

// Replaces `coroutine.resume` and `coroutine.wrap` of the state's coroutine table.
void install(lua_State *L);

} // namespace tarrowen::lua_coroutine_depth
