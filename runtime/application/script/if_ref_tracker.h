#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_ref_tracker {

// Registers `RefTracker`: `RefTracker(name)` makes a named instance (its name cut to 63 bytes
// without splitting a UTF-8 sequence), and making and collecting instances log the number alive on
// channel "RefTracker", so scripts can watch what they leak.
void load(LuaEnvironment &env);

} // namespace script_interface_ref_tracker
} // namespace tarrowen
