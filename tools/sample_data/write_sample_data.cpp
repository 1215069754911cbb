// Writes a game (the samples folder, or any folder like it) as loose compiled data, the form the
// engine reads beside its executable: game_data/game_writer.cpp lists the source kinds.
//
//   write_sample_data <game folder> <output folder> [settings file]
//
// The settings file (settings.ini of the game folder by default) becomes the game's settings.ini.

#include "foundation/memory/memory_globals.h"
#include "game_data/game_writer.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s <game folder> <output folder> [settings file]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path source = argv[1], output = argv[2];
    tarrowen::memory_globals::init();
    const int status = game_data::write_game("write_sample_data", source, output,
                                             argc == 4 ? argv[3] : source / "settings.ini");
    tarrowen::memory_globals::shutdown();
    return status;
}
