#pragma once

struct lua_State;

namespace tarrowen {

class LuaEnvironment;

// The environment that mod code runs in: the globals without io, os, ffi and the ways back to them
// (debug, package, jit, getfenv, setfenv, load, loadstring, loadfile, module, lua_require), `_G` naming
// the environment itself and a `require` that refuses those modules. Reads fall through to the real
// globals and writes go to them, so a mod still defines what the game calls.
namespace lua_chunk_sandbox {

// Gives the function on top of the stack the restricted environment when the environment's
// `chunk_sandboxed` says so for `path`.
void apply(LuaEnvironment &env, lua_State *L, const char *path);

} // namespace lua_chunk_sandbox
} // namespace tarrowen
