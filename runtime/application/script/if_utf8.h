#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_utf8 {

// Registers `Utf8`: character locations, validity and case changes of UTF-8 strings.
void load(LuaEnvironment &env);

} // namespace script_interface_utf8
} // namespace tarrowen
