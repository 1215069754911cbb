#pragma once

struct LoggingApi;
struct LuaApi;
struct ResourceManagerApi;

namespace glowkey_plugin {

// The engine tables the plug-in holds, from its set-up hooks until shutdown_game forgets them.
struct EngineTables {
    const LoggingApi *logging;
    const LuaApi *lua;
    const ResourceManagerApi *resource_manager;
};

extern EngineTables tables;

// One information line on the plug-in's channel.
void log_info(const char *text);

} // namespace glowkey_plugin
