#pragma once

namespace tarrowen {

class LuaEnvironment;

namespace script_interface_profiler {

// Registers `Profiler`, whose `start`, `stop`, `event` and `record_statistics` do nothing: scripts
// written against a profiling build run unchanged.
void load(LuaEnvironment &env);

} // namespace script_interface_profiler
} // namespace tarrowen
