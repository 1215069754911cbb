#include "application/application/game.h"

#include "application/application/application.h"
#include "foundation/utility/log.h"

namespace tarrowen {

namespace {

// Without a game layer there is no script to end the loop: leave after the first frame.
class StandInGame : public Game {
public:
    explicit StandInGame(Application &application) : application(&application) {}
    void update(float) override {
        logging::log(LOG_INFO, "Application", "No game layer: leaving after the first frame.");
        application->quit = 1;
    }

    Application *application;
};

Game *make_stand_in_game(Allocator &allocator, Application &application) {
    return make_new<StandInGame>(allocator, application);
}

GameFactory current_factory = make_stand_in_game;

} // namespace

void set_default_game_factory(GameFactory factory) {
    current_factory = factory ? factory : make_stand_in_game;
}

GameFactory default_game_factory() {
    return current_factory;
}

} // namespace tarrowen
