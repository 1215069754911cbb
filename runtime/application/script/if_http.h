#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_http {

// Adds `get_uri` to `Http`: a blocking HTTP GET whose raw response scripts read as text.
void load(LuaEnvironment &env);

} // namespace script_interface_http
} // namespace tarrowen
