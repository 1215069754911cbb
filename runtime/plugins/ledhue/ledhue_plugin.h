#pragma once

struct AllocatorApi;
struct LoggingApi;
struct LuaApi;
struct ThreadApi;
typedef struct EngineAllocator EngineAllocator;

namespace ledhue_plugin {

struct ColorWorker;

// What the plug-in holds between setup_game and shutdown_game.
struct PluginState {
    const AllocatorApi *allocators;
    const LoggingApi *logging;
    const LuaApi *lua;
    const ThreadApi *threads;
    EngineAllocator *allocator; // "CorsairCUE", made once
    ColorWorker *worker;        // every script function does nothing without it
};

extern PluginState state;

// One line on the plug-in's channel, formatted into 512 bytes (longer text is cut).
void log_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ledhue_plugin
