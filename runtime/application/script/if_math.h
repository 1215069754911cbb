#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_math {

// Registers `Math`: oriented-box tests, random numbers, fractal noise and a number validity test.
void load(LuaEnvironment &env);

} // namespace script_interface_math
} // namespace tarrowen
