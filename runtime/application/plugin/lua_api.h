/* The engine's script table (`get_engine_api` id 1), as plug-ins see it. Plain C over the LuaJIT
 * headers. Slots 0 to 4 and 125 act on the engine's Lua state; every other slot takes the Lua
 * state it works on. Main thread only. The slots are addressed by index and never move. */
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

/* Plug-ins find a function by its position alone, so a field inserted, removed or moved shifts the
   later slots for plug-ins already built. Slots 0 to 5 are the module helpers, 6 to 111 the Lua
   API, and 112 to 132 the index, math and unit helpers. `get_lua_state`, for example, is slot 125,
   at byte 1000 where pointers take 8 bytes. */
struct LuaApi {
    /* Module tables as the engine makes them: `module` names the table, created on first use. */
    void (*add_module_function)(const char *module, const char *name, lua_CFunction function);
    void (*set_module_bool)(const char *module, const char *key, int value);
    void (*set_module_number)(const char *module, const char *key, double value);
    void (*set_module_string)(const char *module, const char *key, const char *value);
    /* Every call logs `message` as a warning on "Lua", then calls the function. */
    void (*add_deprecated_module_function)(const char *module, const char *name, lua_CFunction function,
                                           const char *message);
    /* Holds slot 5, so that `lua_newstate` stays at slot 6. */
    void (*reserved)(void);

    /* The Lua 5.1 C API of the engine's LuaJIT, in this order. */
    lua_State *(*lua_newstate)(lua_Alloc f, void *ud);
    /* For states made by `lua_newstate` or `luaL_newstate`. A coroutine from `lua_newthread` is
       left to the garbage collector instead. */
    void (*lua_close)(lua_State *L);
    /* The new thread is also pushed on the stack of `L`. It is collected like other values, so
       keep a reference to it for as long as its pointer is in use. */
    lua_State *(*lua_newthread)(lua_State *L);
    lua_CFunction (*lua_atpanic)(lua_State *L, lua_CFunction panicf);
    int (*lua_gettop)(lua_State *L);
    /* The `lua_pop` macro of the Lua headers calls `lua_settop` by name and so bypasses this
       table. Through the table, popping n values is an index of -n - 1: -3 pops two. */
    void (*lua_settop)(lua_State *L, int idx);
    void (*lua_pushvalue)(lua_State *L, int idx);
    void (*lua_remove)(lua_State *L, int idx);
    void (*lua_insert)(lua_State *L, int idx);
    void (*lua_replace)(lua_State *L, int idx);
    int (*lua_checkstack)(lua_State *L, int sz);
    /* Both states must belong to the same Lua universe, as coroutines of one main state do. */
    void (*lua_xmove)(lua_State *from, lua_State *to, int n);
    int (*lua_isnumber)(lua_State *L, int idx);
    int (*lua_isstring)(lua_State *L, int idx);
    int (*lua_iscfunction)(lua_State *L, int idx);
    int (*lua_isuserdata)(lua_State *L, int idx);
    int (*lua_type)(lua_State *L, int idx);
    const char *(*lua_typename)(lua_State *L, int tp);
    int (*lua_equal)(lua_State *L, int idx1, int idx2);
    int (*lua_rawequal)(lua_State *L, int idx1, int idx2);
    int (*lua_lessthan)(lua_State *L, int idx1, int idx2);
    /* Gives 0 for a value that is not convertible, which looks the same as a real 0; ask
       `lua_isnumber` first where that matters. */
    lua_Number (*lua_tonumber)(lua_State *L, int idx);
    lua_Integer (*lua_tointeger)(lua_State *L, int idx);
    int (*lua_toboolean)(lua_State *L, int idx);
    /* Turns a number on the stack into a string in place, so using it on a key during a `lua_next`
       walk breaks the walk. The pointer holds only while Lua still references the string. */
    const char *(*lua_tolstring)(lua_State *L, int idx, size_t *len);
    size_t (*lua_objlen)(lua_State *L, int idx);
    lua_CFunction (*lua_tocfunction)(lua_State *L, int idx);
    void *(*lua_touserdata)(lua_State *L, int idx);
    lua_State *(*lua_tothread)(lua_State *L, int idx);
    const void *(*lua_topointer)(lua_State *L, int idx);
    void (*lua_pushnil)(lua_State *L);
    void (*lua_pushnumber)(lua_State *L, lua_Number n);
    /* The value is stored as a double, so integers beyond 2^53 may be rounded: 9007199254740993
       becomes 9007199254740992. */
    void (*lua_pushinteger)(lua_State *L, lua_Integer n);
    void (*lua_pushlstring)(lua_State *L, const char *s, size_t l);
    void (*lua_pushstring)(lua_State *L, const char *s);
    const char *(*lua_pushvfstring)(lua_State *L, const char *fmt, va_list argp);
    const char *(*lua_pushfstring)(lua_State *L, const char *fmt, ...);
    void (*lua_pushcclosure)(lua_State *L, lua_CFunction fn, int n);
    void (*lua_pushboolean)(lua_State *L, int b);
    void (*lua_pushlightuserdata)(lua_State *L, void *p);
    int (*lua_pushthread)(lua_State *L);
    void (*lua_gettable)(lua_State *L, int idx);
    /* May run an `__index` metamethod, and so may raise an error; `lua_rawget` does not. */
    void (*lua_getfield)(lua_State *L, int idx, const char *k);
    void (*lua_rawget)(lua_State *L, int idx);
    void (*lua_rawgeti)(lua_State *L, int idx, int n);
    void (*lua_createtable)(lua_State *L, int narr, int nrec);
    /* Lua owns the block and frees it once the userdata is unreachable; a plug-in must not free
       it. */
    void *(*lua_newuserdata)(lua_State *L, size_t sz);
    /* Returns 0 and pushes nothing when there is no metatable, so pop only after a nonzero result. */
    int (*lua_getmetatable)(lua_State *L, int objindex);
    void (*lua_getfenv)(lua_State *L, int idx);
    void (*lua_settable)(lua_State *L, int idx);
    void (*lua_setfield)(lua_State *L, int idx, const char *k);
    void (*lua_rawset)(lua_State *L, int idx);
    void (*lua_rawseti)(lua_State *L, int idx, int n);
    int (*lua_setmetatable)(lua_State *L, int objindex);
    int (*lua_setfenv)(lua_State *L, int idx);
    /* Errors pass through to the caller's protected call; without one, Lua calls the panic
       function. Code that runs outside a Lua callback should use `lua_pcall`. */
    void (*lua_call)(lua_State *L, int nargs, int nresults);
    /* On failure the result is nonzero and a single error value replaces the function and its
       arguments, whatever `nresults` asked for. */
    int (*lua_pcall)(lua_State *L, int nargs, int nresults, int errfunc);
    int (*lua_cpcall)(lua_State *L, lua_CFunction func, void *ud);
    int (*lua_load)(lua_State *L, lua_Reader reader, void *dt, const char *chunkname);
    int (*lua_dump)(lua_State *L, lua_Writer writer, void *data);
    int (*lua_yield)(lua_State *L, int nresults);
    int (*lua_resume)(lua_State *L, int narg);
    int (*lua_status)(lua_State *L);
    int (*lua_gc)(lua_State *L, int what, int data);
    /* Does not return; the `int` only lets a C function end with it in a return statement. */
    int (*lua_error)(lua_State *L);
    /* Pops a key and pushes the next key and its value. At the end it returns 0 and pushes
       nothing, so a loop pops the value and leaves the key for the next call. */
    int (*lua_next)(lua_State *L, int idx);
    void (*lua_concat)(lua_State *L, int n);
    int (*lua_getstack)(lua_State *L, int level, lua_Debug *ar);
    int (*lua_getinfo)(lua_State *L, const char *what, lua_Debug *ar);
    const char *(*lua_getlocal)(lua_State *L, const lua_Debug *ar, int n);
    const char *(*lua_setlocal)(lua_State *L, const lua_Debug *ar, int n);
    const char *(*lua_getupvalue)(lua_State *L, int funcindex, int n);
    const char *(*lua_setupvalue)(lua_State *L, int funcindex, int n);
    int (*lua_sethook)(lua_State *L, lua_Hook func, int mask, int count);
    lua_Hook (*lua_gethook)(lua_State *L);
    int (*lua_gethookmask)(lua_State *L);
    int (*lua_gethookcount)(lua_State *L);
    void (*luaL_openlib)(lua_State *L, const char *libname, const luaL_Reg *l, int nup);
    /* With a null `libname` the functions go into the table on top of the stack. */
    void (*luaL_register)(lua_State *L, const char *libname, const luaL_Reg *l);
    int (*luaL_getmetafield)(lua_State *L, int obj, const char *e);
    int (*luaL_callmeta)(lua_State *L, int obj, const char *e);
    int (*luaL_typerror)(lua_State *L, int narg, const char *tname);
    int (*luaL_argerror)(lua_State *L, int numarg, const char *extramsg);
    const char *(*luaL_checklstring)(lua_State *L, int numArg, size_t *l);
    /* The default applies to a missing or nil argument only; another wrong type still raises an
       error. */
    const char *(*luaL_optlstring)(lua_State *L, int numArg, const char *def, size_t *l);
    lua_Number (*luaL_checknumber)(lua_State *L, int numArg);
    lua_Number (*luaL_optnumber)(lua_State *L, int nArg, lua_Number def);
    lua_Integer (*luaL_checkinteger)(lua_State *L, int numArg);
    lua_Integer (*luaL_optinteger)(lua_State *L, int nArg, lua_Integer def);
    void (*luaL_checkstack)(lua_State *L, int sz, const char *msg);
    void (*luaL_checktype)(lua_State *L, int narg, int t);
    void (*luaL_checkany)(lua_State *L, int narg);
    int (*luaL_newmetatable)(lua_State *L, const char *tname);
    void *(*luaL_checkudata)(lua_State *L, int ud, const char *tname);
    void (*luaL_where)(lua_State *L, int lvl);
    int (*luaL_error)(lua_State *L, const char *fmt, ...);
    int (*luaL_checkoption)(lua_State *L, int narg, const char *def, const char *const lst[]);
    /* Pops the value it stores. Pair each reference with `luaL_unref` on the same table, or the
       value is never collected. */
    int (*luaL_ref)(lua_State *L, int t);
    void (*luaL_unref)(lua_State *L, int t, int ref);
    int (*luaL_loadfile)(lua_State *L, const char *filename);
    /* Compiles without running: the chunk, or an error message, is left on the stack for the
       caller to handle. */
    int (*luaL_loadbuffer)(lua_State *L, const char *buff, size_t sz, const char *name);
    int (*luaL_loadstring)(lua_State *L, const char *s);
    lua_State *(*luaL_newstate)(void);
    const char *(*luaL_gsub)(lua_State *L, const char *s, const char *p, const char *r);
    /* Null means success here, with the table pushed; otherwise the result is the part of the name
       that is already taken by another value. */
    const char *(*luaL_findtable)(lua_State *L, int idx, const char *fname, int szhint);
    void (*luaL_openlibs)(lua_State *L);

    /* Element indices: scripts count from 1 (or from the engine's script index offset for the
     * "_with_offset" pair), the engine from 0. An index below the minimum raises a Lua error. */
    uint32_t (*get_index)(lua_State *L, int stack_index);
    /* The inverse of `get_index`: engine index 4 reaches scripts as 5. */
    void (*push_index)(lua_State *L, uint32_t index);
    uint32_t (*get_index_with_offset)(lua_State *L, int stack_index);
    /* The offset takes the place of the 1: with an offset of 0, engine index 4 reaches scripts as
       4. */
    void (*push_index_with_offset)(lua_State *L, int index);

    /* Math values. Pushed values are the engine's temporaries, valid for the frame; boxes are
     * full userdata. Getters raise Lua errors on wrong types and invalid floats. */
    void (*push_vector3)(lua_State *L, const float *xyz);
    void (*push_quaternion)(lua_State *L, const float *xyzw);
    void (*push_matrix4x4)(lua_State *L, const float *m);
    /* Use a box for a vector that scripts keep beyond the frame, since the pushed values above do
       not last. */
    void (*push_vector3_box)(lua_State *L, const float *xyz);
    const float *(*get_vector3)(lua_State *L, int stack_index);
    const float *(*get_vector4)(lua_State *L, int stack_index);
    const float *(*get_matrix4x4)(lua_State *L, int stack_index);
    /* Not const, unlike the three getters above, so a plug-in can write to the boxed vector. */
    float *(*get_vector3_box)(lua_State *L, int stack_index);
    /* The unit of a unit argument, or null when the unit is gone. */
    void *(*get_unit)(lua_State *L, int stack_index);
    /* For code that was not called from Lua. Inside a Lua callback use the state it was given,
       which may be a coroutine with a stack of its own. */
    lua_State *(*get_lua_state)(void);
    /* This test and the math ones below let a plug-in choose by type before a getter raises an
       error. */
    bool (*is_table)(lua_State *L, int stack_index);
    bool (*is_vector2)(lua_State *L, int stack_index);
    bool (*is_vector3)(lua_State *L, int stack_index);
    bool (*is_vector4)(lua_State *L, int stack_index);
    bool (*is_matrix4x4)(lua_State *L, int stack_index);
    void (*pop)(lua_State *L);
    bool (*is_unit)(lua_State *L, int stack_index);
};

#ifdef __cplusplus
}
#endif
