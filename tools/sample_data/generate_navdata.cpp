// Generates a game's navigation data from a navigation-generation source: one sector whose
// triangles the source lists, run through the mesh generator into an output folder, which then
// holds "<sector>.NavData", "Generator.DataIndex" and "Generator.GenIO". A game stores the NavData
// as its "navdata" resource (copied to "nav/<name>.navdata" in its source).
//
//   generate_navdata <source.nav_generation> <output folder>
//
// The source, in the settings syntax of the game sources:
//   sector = "arena"
//   vertices = [ x y z  x y z ... ]   (metres, z up)
//   faces = [ a b c  a b c ... ]      (1-based vertex numbers, counter-clockwise from above)
//   entity_radius = 0.4               (optional, as the other parameters below)
//   entity_height = 2
//   step_max = 0.6

#include "foundation/memory/memory_globals.h"
#include "game_data/source_file.h"
#include "sample_data/navdata_generation.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using NavGenerationSource = sample_data::NavGenerationInput;

NavGenerationSource read_source(const game_data::SourceFile &file) {
    using tarrowen::ConfigValue;
    const ConfigValue &root = file.root();
    NavGenerationSource source;
    source.sector = file.text(root, "sector", "the navigation generation", "\"<sector name>\"");
    if (source.sector.empty() || source.sector.find_first_of("/\\:") != std::string::npos)
        file.fail(root.get("sector"), "the sector name must be a plain file name");
    auto numbers = [&](const char *key, const char *form) {
        const ConfigValue &list = root.get(key);
        if (list.type() != ConfigValue::ARRAY)
            file.fail(game_data::SourceFile::place(root, key), std::string("expected ") + key + " = " + form);
        std::vector<float> values;
        for (unsigned i = 0; i < list.size(); ++i) {
            const ConfigValue &v = list.element(i);
            if (v.type() == ConfigValue::INTEGER)
                values.push_back(float(v.to_integer()));
            else if (v.type() == ConfigValue::FLOAT)
                values.push_back(v.to_float());
            else
                file.fail(v,
                          std::string(key) + " holds a value that is not a number (expected " + form + ")");
        }
        return values;
    };
    source.vertices = numbers("vertices", "[ x y z ... ]");
    if (source.vertices.size() % 3 != 0)
        file.fail(root.get("vertices"),
                  "vertices must hold three numbers per vertex (expected [ x y z ... ])");
    const std::vector<float> faces = numbers("faces", "[ a b c ... ]");
    if (faces.size() % 3 != 0)
        file.fail(root.get("faces"),
                  "faces must hold three vertex numbers per face (expected [ a b c ... ])");
    const unsigned vertexCount = unsigned(source.vertices.size() / 3);
    for (unsigned i = 0; i < faces.size(); ++i) {
        const float f = faces[i];
        if (f != std::floor(f) || f < 1 || f > float(vertexCount))
            file.fail(root.get("faces").element(i), "face vertex " + std::to_string(f) +
                                                        " is not a vertex number from 1 to " +
                                                        std::to_string(vertexCount));
        source.faces.push_back(unsigned(f) - 1);
    }
    source.entityRadius =
        file.number_or(root, "entity_radius", "the navigation generation", source.entityRadius);
    source.entityHeight =
        file.number_or(root, "entity_height", "the navigation generation", source.entityHeight);
    source.stepMax = file.number_or(root, "step_max", "the navigation generation", source.stepMax);
    return source;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <source.nav_generation> <output folder>\n", argv[0]);
        return 2;
    }
    NavGenerationSource source;
    tarrowen::memory_globals::init();
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw game_data::SourceError{std::string(argv[1]) + ": cannot be read"};
        std::stringstream text;
        text << in.rdbuf();
        const game_data::SourceFile file(std::filesystem::path(argv[1]).filename().string(), text.str());
        source = read_source(file);
    } catch (const game_data::SourceError &e) {
        tarrowen::memory_globals::shutdown();
        fprintf(stderr, "generate_navdata: %s\n", e.message.c_str());
        return 1;
    }
    tarrowen::memory_globals::shutdown();

    std::string report;
    const bool generated = sample_data::generate_navdata(source, argv[2], report);
    for (size_t at = 0, end; at < report.size(); at = end + 1) {
        end = report.find('\n', at);
        if (end == std::string::npos) end = report.size();
        fprintf(stderr, "generate_navdata: %s\n", report.substr(at, end - at).c_str());
    }
    if (!generated) {
        fprintf(stderr, "generate_navdata: the generation of %s failed\n", argv[1]);
        return 1;
    }
    return 0;
}
