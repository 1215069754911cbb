// Writes a game (the samples folder, or any folder like it) as loose compiled data, the form the
// engine reads beside its executable: game_data/game_writer.cpp lists the source kinds.
//
//   write_sample_data <game folder> <output folder> [settings file]
//
// The settings file (settings.ini of the game folder by default) becomes the game's settings.ini.

#include "foundation/memory/memory_globals.h"
#include "game_data/game_sources.h"
#include "game_data/game_writer.h"
#include "sample_data/navdata_generation.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// A level's generated navigation: one sector through the generator in a folder of its own.
std::string generate_level_navdata(const game_data::NavigationGeneration &level, std::string &error) {
    sample_data::NavGenerationInput input;
    input.sector = "level";
    input.vertices = level.vertices;
    input.faces = level.faces;
    input.entityRadius = level.entity_radius;
    input.entityHeight = level.entity_height;
    input.stepMax = level.step_max;
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ignored) / ("write_sample_data.nav." + std::to_string(getpid()));
    std::filesystem::remove_all(folder, ignored);
    std::string report, bytes;
    if (sample_data::generate_navdata(input, folder.string(), report)) {
        std::ifstream in(folder / "level.NavData", std::ios::binary);
        std::ostringstream data;
        data << in.rdbuf();
        bytes = data.str();
        if (bytes.empty()) error = "it wrote no NavData";
    } else {
        error = report.substr(0, report.find('\n'));
    }
    std::filesystem::remove_all(folder, ignored);
    return bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s <game folder> <output folder> [settings file]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path source = argv[1], output = argv[2];
    game_data::set_navigation_generator(generate_level_navdata);
    tarrowen::memory_globals::init();
    const int status = game_data::write_game("write_sample_data", source, output,
                                             argc == 4 ? argv[3] : source / "settings.ini");
    tarrowen::memory_globals::shutdown();
    return status;
}
