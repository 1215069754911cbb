#pragma once

#include "application/flow/flow_context.h"

namespace tarrowen {

class LuaEnvironment;
class ResourceManager;

namespace flow {

// The Lua environment of the context's world; null without one.
LuaEnvironment *lua_environment(const FlowContext *context);

// The Lua functions a flow owner keeps, in a table made on first use and held by the
// environment's script table reference. `ref_lua_function` stores the value on top of the stack,
// pops it and returns its reference; `push_lua_function` pushes the value of a reference (nil when
// there is none); `unref_lua_function` lets it go.
i32 ref_lua_function(LuaEnvironment &lua, FlowEnvironment &environment);
void push_lua_function(LuaEnvironment &lua, const FlowEnvironment &environment, i32 reference);
void unref_lua_function(LuaEnvironment &lua, const FlowEnvironment &environment, i32 reference);

// Changes whenever "lua" resources are loaded or go, so that functions looked up in them are looked
// up again: the type's change count. 0 without the type.
u32 lua_generation(ResourceManager *resources);

// The context of the `Lua Script` function running now, for the script's callback context queries;
// null outside one.
const FlowContext *callback_context();

// Makes a context current for its lifetime and puts the previous one back at its end, so that a
// nested script node leaves its caller's context in place.
class CallbackContextScope {
public:
    explicit CallbackContextScope(const FlowContext *context);
    ~CallbackContextScope();
    CallbackContextScope(const CallbackContextScope &) = delete;
    CallbackContextScope &operator=(const CallbackContextScope &) = delete;

private:
    const FlowContext *_previous;
};

} // namespace flow
} // namespace tarrowen
