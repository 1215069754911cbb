#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class Application;
class LuaEnvironment;

// A layer built above the application (the online services, the Steam layer): its services and
// script modules. The application library links none of them; the executables register each
// before the engine main runs, and the application and its game call the hooks at their steps.
// Any hook may be null.
struct ApplicationLayer {
    const char *name;
    // At the application's "init steam" step, after the game is made.
    void (*start)(Application &application);
    // Adds the layer's script modules, after the engine's own.
    void (*load_script_modules)(LuaEnvironment &env, Application &application, Allocator &allocator);
    // Each frame, before the script's update.
    void (*update)(float dt);
    // While the game goes, before it closes its Lua state: what the modules started stops.
    void (*shutdown_game)();
    // After the game is gone.
    void (*shutdown)();
    // The platform user's data folder in `out` (the path macro %STEAMUSER%); false without one.
    bool (*user_data_folder)(char *out, u32 size);
    // The voice chat the plug-ins' game table reads.
    u32 (*read_voice_samples)(u32 playing_id, void *out, u32 bytes);
    void *(*voice_lock)();
};

// The registered layers, called in the order of registration (the shutdowns in reverse). Process
// entry registers them once; tests that start games register what they use and clear it.
namespace application_layers {

enum { MAX_LAYERS = 8 };

// Keeps the pointer; the layer outlives its registration. A layer registered twice counts once.
void add(const ApplicationLayer &layer);
// Forgets every layer (tests).
void clear();

void start(Application &application);
void load_script_modules(LuaEnvironment &env, Application &application, Allocator &allocator);
void update(float dt);
void shutdown_game();
void shutdown();

// The first layer's answer that has one; false (and `out` empty) when none does.
bool user_data_folder(char *out, u32 size);
// Zero, and null, when no layer offers voice chat.
u32 read_voice_samples(u32 playing_id, void *out, u32 bytes);
void *voice_lock();

} // namespace application_layers

} // namespace tarrowen
