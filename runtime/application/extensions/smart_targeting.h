#pragma once

struct lua_State;

namespace tarrowen {

class Application;

// The aim-assist functions of `EngineOptimized`.
namespace smart_targeting {
// For the viewport size; null gives 1280 x 720.
void set_application(const Application *application);
int query(lua_State *L);
int optimized(lua_State *L);
} // namespace smart_targeting

} // namespace tarrowen
