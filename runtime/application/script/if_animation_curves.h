#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;

namespace script_interface_animation_curves {

// Registers `AnimationCurves`: calling the module looks up a loaded "animation_curves" resource in
// the application's resource manager, and `sample` turns a curve's values into Lua values.
void load(LuaEnvironment &env, Application *application);

} // namespace script_interface_animation_curves
} // namespace tarrowen
