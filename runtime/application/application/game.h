#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class Application;
struct ConfigValue;

// How the application drives the game layer. The base does nothing; `may_close` says yes.
class Game {
public:
    virtual ~Game() {}
    virtual void init(const ConfigValue &settings) {}
    virtual void update(float dt) {}
    virtual void render() {}
    virtual void call_global(const char *name, float number) {}
    virtual void request_close() {}
    virtual bool may_close() { return true; }
    virtual void spare() {}
};

// Makes the game from `allocator`; null when there is no memory.
using GameFactory = Game *(*)(Allocator &allocator, Application &application);

// The factory each new application stores. Process entry sets the game layer's before the engine
// main runs; until then a stand-in game runs one frame and quits.
void set_default_game_factory(GameFactory factory);
GameFactory default_game_factory();

} // namespace tarrowen
