#pragma once

// Compiles a game's source folder into the loose data the engine reads beside its executable:
// settings.ini, the index "exploded_database.db" and one file per resource under data/. Each file
// becomes a resource named by its path without the extension, its type chosen by the extension
// (game_writer.cpp lists them).

#include <filesystem>
#include <string>
#include <vector>

namespace game_data {

struct Resource {
    std::string type, name, bytes;
    std::string stream = {}; // the resource's stream file, when it has one
};

// The game's resources, the packages "boot" and "render" among them; throws a `SourceError` for
// the first source that does not compile.
std::vector<Resource> compile_game(const std::filesystem::path &source);

// Every resource type a game's sources can make, sorted.
std::vector<std::string> written_resource_types();

// Compiles the game and only then writes it to `output`, through a temporary folder there whose
// files replace the old ones, so a failed run leaves the output as it was. Returns 0, or 1 with
// the problem on the standard error after "<tool>: ".
int write_game(const char *tool, const std::filesystem::path &source, const std::filesystem::path &output,
               const std::filesystem::path &settings);

} // namespace game_data
